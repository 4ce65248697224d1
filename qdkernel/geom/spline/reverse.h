#pragma once

#include "qdkernel/geom/curve.h"

namespace qk {

// A new curve of the same class that runs the other way. Its parameter is a + b - t, where [a, b]
// is the interval of the untrimmed curve. It shares the surfaces of the old one, and nothing else.
CurvePtr Reversed(const Curve& curve);

// The part of Reversed(curve) that covers `part` of the curve.
Interval ReversedPart(const Curve& curve, Interval part);

}  // namespace qk
