// Sound curves to stand in for faulty ones. Results are of the curve's kind (a B-curve for any but
// an SP-curve), follow each other in its direction, and lie within the tolerance of it as it does
// of them. There are none where that cannot be had.
#pragma once

#include <span>
#include <vector>

#include "qdkernel/geom/curve.h"

namespace qk {

// Without the standstills at `places`: one curve, or else one between each two.
std::vector<CurvePtr> WithoutDegeneracies(const Curve& curve, std::span<const double> places,
                                          double tolerance);

// Without the `loops`: one curve that passes them by, or else, if it may, pieces parted in the
// middle of each loop.
std::vector<CurvePtr> WithoutLoops(const Curve& curve, std::span<const Interval> loops,
                                   double tolerance, bool may_split);

}  // namespace qk
