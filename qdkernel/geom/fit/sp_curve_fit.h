// SP-curves that trace a space curve on a surface.
#pragma once

#include <optional>
#include <vector>

#include "qdkernel/geom/curves/sp_curve.h"

namespace qk {

struct SpCurveFit {
  SpCurvePtr curve;
  double gap = 0;        // the greatest distance of the source from the surface
  double deviation = 0;  // the greatest distance between the source and `curve`
};

// One SP-curve within `tolerance` of the nearest points of `part` of `curve` on `surface`, however
// far off those are: compare `deviation` with what is acceptable. It runs with the curve, and its
// interval is `part`; between the ends the parameters need not agree.
//
// It is exact on a plane, and a straight segment wherever the trace is straight in (u, v). It runs
// on across the seam of a periodic surface, and may start or end at a pole; one that passes through
// a pole swerves round it within the tolerance. `start_near` chooses the period in which it starts,
// and the side for a curve along the seam of a closed surface; without it, its middle lies in the
// base range. Nothing where the nearest points jump, where the 2-D curve would stray beyond the
// parameters of the trace (as a cubic led by a pole's free parameter can, winding round the pole),
// where the nearest points race round a centre of curvature beyond what the trace can follow, and
// on a mesh.
std::optional<SpCurveFit> FitSpCurve(const Curve& curve, Interval part, const Surface& surface,
                                     double tolerance,
                                     std::optional<Vec2> start_near = std::nullopt);

// The same in pieces, in order, parted where the curve passes through a pole or crosses the seam of
// a surface that is closed but not periodic. Empty on failure.
std::vector<SpCurveFit> FitSpCurves(const Curve& curve, Interval part, const Surface& surface,
                                    double tolerance);

// Those pieces, fitted closely enough to deviate from the curve by no more than `deviation`. Empty
// where the curve is too far from the surface for that.
std::vector<SpCurveFit> FitSpCurvesWithin(const Curve& curve, Interval part, const Surface& surface,
                                          double deviation);

}  // namespace qk
