// How far the geometry of an edge or a vertex is from meeting exactly.
#pragma once

#include "qdkernel/topol/topology.h"

namespace qk {

// The least precision that the kernel chooses for anything tolerant.
inline constexpr double kLeastTolerantPrecision = 5e-8;

// The tolerant precision that safely covers a measured distance.
double PrecisionCovering(double distance);

// The same, but no more than `ceiling` unless the distance itself is.
double PrecisionCovering(double distance, double ceiling);

// The distance that a precision covers: the linear resolution, for an exact one.
inline double ReachOf(double precision) { return std::max(precision, kLinearResolution); }

// The greatest distance between any two of the edge's curves (its own, its nominal one and those of
// its fins), and from any of them to the surface of any of its faces. What lies in the balls of its
// vertices is spared, and whatever is missing is left out, so a bare edge has no gap. A gap well
// below `concern` is only estimated.
double EdgeGap(Edge edge, double concern = 0);

// Whether the edge's precision covers its gap.
inline bool CoversItsGap(Edge edge) {
  return EdgeGap(edge, edge.precision()) <= ReachOf(edge.precision());
}

// The greatest distance from the vertex to the ends there of the edge's curves; 0 without a point.
double EndGap(EdgeEnd end);

// Two edges that follow one another round a face, and miss their common vertex, may cross before
// they reach it. That is no fault only inside the vertex's ball.
struct CornerCrossing {
  Vec3 point;
  // For an edge whose end follows the vertex, its direction away from the vertex; else zero.
  std::array<Vec3, 2> inwards;

  // Whether the edges would still reach as far as the crossing with the vertex there.
  bool PersistsFrom(const Vec3& vertex) const {
    return Dot(point - vertex, inwards[0]) >= 0 && Dot(point - vertex, inwards[1]) >= 0;
  }
};

// Those within `reach` of the vertex, which must have a point, on the curves continued past their
// ends where no bounds are stored.
std::vector<CornerCrossing> CrossingsAt(Vertex vertex, double reach);

}  // namespace qk
