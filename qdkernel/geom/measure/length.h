// Arc length.
#pragma once

#include "qdkernel/geom/curve.h"

namespace qk {

// The length over `part`, to about ten digits; 0 for an empty part.
double Length(const Curve& curve, Interval part);

// The parameter at arc length `distance` from `from`, backwards if that is negative. Stops at the
// end of `limits`.
double ParameterAtLength(const Curve& curve, double from, double distance, Interval limits);

// `count` >= 2 parameters, equally spaced by length, from one end of `part` to the other.
std::vector<double> EqualLengthParameters(const Curve& curve, Interval part, int count);

}  // namespace qk
