// How far the curves of an edge stray from each other and from surfaces.
#pragma once

#include <span>
#include <vector>

#include "qdkernel/geom/surface.h"
#include "qdkernel/topol/course.h"

namespace qk {

// The space that a vertex stands for.
struct Ball {
  Vec3 centre;
  double radius;

  bool Contains(const Vec3& point) const {
    return DistanceSquared(centre, point) <= Square(radius);
  }
};

// Reaches as far as an exact curve's end may lie from the vertex, which must have a point.
Ball BallOf(Vertex vertex);
// Those of the edge's vertices that have points.
std::vector<Ball> BallsOf(Edge edge);
bool AnyContains(std::span<const Ball> balls, const Vec3& point);

struct GapOptions {
  std::span<const Ball> spared;  // what lies in these does not count
  double concern = 0;            // a gap well below this is only estimated, which is quicker
  // Once the gap is known to be above this, the search stops: what is given is then above it too,
  // but may fall short of the whole gap. For callers that only compare the gap with a limit.
  double enough = kInfinity;
};

// The greatest distance of a point of `from` from the other course, or from the whole surface.
double Stray(const Course& from, const Course& to, const GapOptions& options = {});
double Stray(const Course& from, const Surface& to, const GapOptions& options = {});

// The greater of the two courses' strays from each other.
double GapBetween(const Course& a, const Course& b, const GapOptions& options = {});

}  // namespace qk
