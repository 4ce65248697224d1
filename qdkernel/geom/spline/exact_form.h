// The B-spline forms that represent other geometry exactly. Each is clamped, runs as its source
// does and has the part asked for as its range. B-geometry keeps every parameter; an angle is kept
// at the knots only.
#pragma once

#include <optional>

#include "qdkernel/geom/basis/bspline_data.h"
#include "qdkernel/geom/surface.h"

namespace qk {

// For lines, conics, B-curves, polylines, and SP-curves that lie on a plane or along an iso-line.
std::optional<BCurveData> ExactBCurve(const Curve& curve, Interval part);

// For analytic surfaces, B-surfaces, and swept and spun surfaces whose profile has an exact form.
std::optional<BSurfaceData> ExactBSurface(const Surface& surface, const UvBox& part);

}  // namespace qk
