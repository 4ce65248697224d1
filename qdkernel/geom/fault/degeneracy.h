// Where a curve or surface stands still.
#pragma once

#include <vector>

#include "qdkernel/geom/surface.h"

namespace qk {

struct CurveDegeneracy {
  Interval part;  // often a single parameter
  Vec3 position;
};

struct SurfaceDegeneracy {
  UvBox part;
  Vec3 position;
};

// The places and stretches, ascending, where the derivative of a B-curve, or of an SP-curve's 2-D
// curve, vanishes. A curve that is one point gives its whole interval.
std::vector<CurveDegeneracy> FindDegeneracies(const Curve& curve);

// The regions where a partial of a B-surface, or of a surface made from B-geometry, vanishes, and
// the sides that are nearly but not quite one point. Poles are none, and neither are partials that
// merely become parallel on the boundary.
std::vector<SurfaceDegeneracy> FindDegeneracies(const Surface& surface);

// Whether that side of the surface is too short to be a side and too long to be a pole.
bool IsNearlyCollapsed(const Surface& surface, int direction, bool high_end);

}  // namespace qk
