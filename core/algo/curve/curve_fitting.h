// New B-curves through points and along other curves. Each output is cleared first; a curve that
// comes back is the caller's.
#pragma once

#include <span>

#include "core/kernel/geom_guard.h"
#include "core/math/interval.h"
#include "core/math/tag.h"

namespace qmr {

// A spline within the tolerance of every point, in whatever order they come. From 28.1.0 it is also
// closed when the ends of the ordered points nearly meet. With `end_derivatives`, of which there
// are two, it starts at the end nearer the first point.
bool FitCurveToPointCloud(std::span<const Vector3> points, bool closed, double tolerance,
                          Tag& curve, int version, double* deviation = nullptr,
                          const Vector3* end_derivatives = nullptr);

// A spline within the tolerance of samples of the curve, and of the extra points. From 31.1.0 it is
// sure to run with the curve.
bool FitBCurveToCurve(Tag curve, const Interval& range, double tolerance, Tag& bcurve, int version,
                      std::span<const Vector3> extra_points = {});
bool FitBCurveToWholeCurve(Tag curve, double tolerance, Tag& bcurve, int version,
                           std::span<const Vector3> extra_points = {});

// A spline half way between two curves, which runs with the first. It keeps to the tolerance or,
// where that is more, to a little over half their distance.
bool BuildMidCurveOfTwoCurves(Tag curve_a, const Interval& range_a, Tag curve_b,
                              const Interval& range_b, bool closed, double tolerance, Tag& curve,
                              double& deviation, int version);

// An SP-curve that follows n points of a cubic Bezier curve, projected onto the surface.
bool FitSPCurveToBezier(Tag surf, std::span<const Vector3, 4> control, double tolerance,
                        int version, Tag& spcurve, int n);

// One faultless SP-curve within the tolerance of the curve, made by way of a B-curve.
bool FitBCurveForSPCurve(Tag curve, const Interval& range, Tag surf, double tolerance,
                         Tag& spcurve);

// The chords of pieces of curve that meet end to start, as one B-curve; null on failure.
Tag MakePolylineBCurve(std::span<const Tag> curves, std::span<const Interval> ranges);

// A copy of a 2-D B-curve in the plane z = 0. True, with no copy, for one that is in space already.
bool LiftBCurveTo3D(Tag bcurve, Tag& lifted);

// Exchanges a new curve for its reverse. False, with neither left, when there is none.
bool ReverseHeldCurve(GeomTagGuard& curve);

}  // namespace qmr
