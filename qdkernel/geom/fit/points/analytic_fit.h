// Analytic curves and surfaces through points. Each fit is the best of its class or near it; those
// that take a tolerance give null unless every point is within it.
#pragma once

#include <span>

#include "qdkernel/geom/surface.h"

namespace qk {

// At the centroid of the points: `ref` along their greatest spread and `axis` along their least.
Frame PrincipalFrame(std::span<const Vec3> points);

// The simplest of line, circle and ellipse through points in order. It runs with them.
CurvePtr FitAnalyticCurve(std::span<const Vec3> points, double tolerance);

// A line in space; the direction is a unit vector.
struct Axis {
  Vec3 location, direction;
};

// The axis that the normal lines through the points come nearest to meeting.
Axis AxisOfNormals(std::span<const Vec3> points, std::span<const Vec3> normals);

// The simplest of plane, cylinder, cone, sphere and torus through the points, with an axis that is
// found starting from one of `guesses`. Its seam lies away from the points.
SurfacePtr FitAnalyticSurface(std::span<const Vec3> points, std::span<const Axis> guesses,
                              double tolerance);

// The analytic curve or surface on which all of `part` lies within the tolerance, or null. The
// curve runs with its source; the surface's normal may be on either side.
CurvePtr RecogniseCurve(const Curve& curve, Interval part, double tolerance);
SurfacePtr RecogniseSurface(const Surface& surface, const UvBox& part, double tolerance);

}  // namespace qk
