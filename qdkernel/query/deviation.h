// How far apart two curves run where they run side by side.
#pragma once

#include <array>
#include <vector>

#include "qdkernel/geom/curve.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// Two points that face each other, one on each curve.
struct FacingPair {
  std::array<double, 2> t;
  std::array<Vec3, 2> position;
  double distance;
};

// A stretch over which the shorter curve has the longer squarely beside it.
struct Overlap {
  // In order along the first curve: both ends, the widest place, and enough more to follow bends.
  std::vector<FacingPair> pairs;

  const FacingPair& widest() const;
  // What it covers of the first (0) or the second (1) curve.
  Interval On(int curve) const;
};

// The overlaps of two edges' geometry, at any distance, in order along the first. Edges that share
// both their vertices overlap wholly or not at all; what lies within the ball of a shared vertex is
// no overlap. Refuses an edge without geometry.
std::vector<Overlap> FindOverlaps(Edge first, Edge second);

// The greatest angle between the normals of the faces of a two-fin edge.
double GreatestCreaseAngle(Edge edge);

}  // namespace qk
