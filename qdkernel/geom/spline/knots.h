// Changes of a B-spline's knots that keep its shape. They work on homogeneous vertices, so weights
// of any sign do, and apply to surfaces through MapRows (rows.h).
#pragma once

#include "qdkernel/geom/basis/bspline_data.h"

namespace qk {

// The polar form of the polynomial of `span`, at as many arguments as the degree.
Vec4 Blossom(const BCurveData& curve, int span, std::span<const double> arguments);

// The homogeneous point at `t`. Does not wrap.
Vec4 HomogeneousAt(const BCurveData& curve, double t);

// The same curve on `knots`, which have its degree and, inside their range, all its knots.
BCurveData Refined(const BCurveData& curve, const KnotVector& knots);

// With one more knot at `t`, strictly inside the range. Periodic data stays periodic.
BCurveData WithKnot(const BCurveData& curve, double t);

// With clamped ends and the same flags.
BCurveData Clamped(const BCurveData& curve);

// The clamped curve over `part`, with the same parameters. `part` may cross the seam of a periodic
// curve; past the end of another, the end span continues. Knots within `slack` of an end, or within
// rounding of it, leave no span behind. Only a whole range or period keeps the flags.
BCurveData Cut(const BCurveData& curve, Interval part, double slack = 0);

// With the parameter mapped linearly so that the range becomes `range`.
BCurveData Rescaled(BCurveData curve, Interval range);

// With the parameter negated, without rounding.
BCurveData Mirrored(BCurveData curve);

// Running the other way: on the same range [a, b], its parameter is a + b - t.
BCurveData Reversed(BCurveData curve);

// Continues the clamped `curve` by the clamped `next`, of the same degree, whose parameters are
// shifted to follow on. The ends meet half-way, at a knot whose multiplicity is the degree.
void Append(BCurveData& curve, const BCurveData& next);

}  // namespace qk
