// Arc length.
#pragma once

#include "qdkernel/geom/curve.h"

namespace qk {

// The length over `part`, to about ten digits; 0 for an empty part.
double Length(const Curve& curve, Interval part);

// The parameter at arc length `distance` from `from`, backwards if that is negative. Stops at the
// end of `limits`.
double ParameterAtLength(const Curve& curve, double from, double distance, Interval limits);

}  // namespace qk
