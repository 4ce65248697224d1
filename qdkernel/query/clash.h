// How whole faces and bodies lie against each other.
#pragma once

#include <optional>
#include <vector>

#include "qdkernel/query/mass.h"
#include "qdkernel/topol/topology.h"

namespace qk {

struct FaceCoincidence {
  std::optional<Vec3>
      stray;             // a point of either that is too far from the other; none: they coincide
  bool opposed = false;  // their normals, if they do
};

// Whether each face lies within the tolerance of the other, and its boundary, seams apart, within
// that of the other's boundary.
FaceCoincidence CompareFaces(Face first, Face second, double tolerance);

// The QK_clash_ token of two bodies, each one connected set of faces; none when they are apart. A
// closed sheet has an inside, as a solid has.
std::optional<int> ClassifyClash(Body target, Body tool);
// The same, with the cone volumes of faces that were measured already.
std::optional<int> ClassifyClash(Body target, Body tool, ConeVolumes& cones);

}  // namespace qk
