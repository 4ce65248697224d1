// Raising and lowering the degree of a B-spline, and removing knots. Results are clamped, and keep
// the parameters and flags.
#pragma once

#include <optional>

#include "qdkernel/geom/basis/bspline_data.h"

namespace qk {

// Exactly the same curve, at a `degree` that is not below its own.
BCurveData RaisedTo(const BCurveData& curve, int degree);

// The nearest spline of the lower `degree` over the same spans; nothing if it lies farther away
// than `tolerance`.
std::optional<BCurveData> LoweredTo(const BCurveData& curve, int degree, double tolerance);
std::optional<BSurfaceData> LoweredTo(const BSurfaceData& surface, int direction, int degree,
                                      double tolerance);

// The nearest surface on the clamped `knots`, which have the same range; nothing if it lies farther
// away than `tolerance`. The two sides at the ends of `direction` do not move.
std::optional<BSurfaceData> OnFewerKnots(const BSurfaceData& surface, int direction,
                                         const KnotVector& knots, double tolerance);

}  // namespace qk
