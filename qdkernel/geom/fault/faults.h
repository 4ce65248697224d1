// What is wrong with a curve or surface in itself, whatever topology uses it.
#pragma once

#include <vector>

#include "qdkernel/geom/geometry.h"

namespace qk {

struct GeometryFault {
  int state;  // a QK_check_ token
  // The value at fault: the one examined, or for close knots the B-geometry under it.
  const Geometry* culprit;
  // In model space; for close knots, x is the knot, and for a profile along the sweep its
  // parameter.
  Vec3 position;

  // Whether it only says more about the QK_check_bad_geometry before it.
  bool is_detail() const;
};

enum class Scrutiny {
  kData,   // invalid data and close knots
  kShape,  // also, unless the data is beyond sense, degeneracies and self-intersections
};

// The faults, gravest first: QK_check_bad_geometry once, its details, close knots, degeneracies,
// self-intersections. Tangent breaks are no faults here (measure/continuity.h finds them), and a
// trimmed curve answers for its bounds alone: examine its basis too. Remembered with the value, and
// free for analytic classes.
std::vector<GeometryFault> FaultsOf(const Geometry& geometry, Scrutiny scrutiny);

// The same, but with the tangent breaks of an SP-curve as invalid data: the verdict on geometry
// that is looked at by itself.
std::vector<GeometryFault> FaultsAndKinksOf(const Geometry& geometry, Scrutiny scrutiny);

// Lets `copy`, a value equal to `original` on equal dependents, take over the degeneracies and
// self-intersections found on `original` so far, which are slow to find again.
void ShareShapeFaults(const Geometry& original, const Geometry& copy);

inline bool IsSound(const Geometry& geometry) {
  return FaultsOf(geometry, Scrutiny::kShape).empty();
}

}  // namespace qk
