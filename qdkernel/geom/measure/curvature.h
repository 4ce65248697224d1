#pragma once

#include <optional>

#include "qdkernel/geom/curve.h"

namespace qk {

struct TightestBend {
  double t;
  double radius;  // positive, even at a cusp
};

// The least radius of curvature over `part`; none where the curve is straight. A corner between two
// smooth pieces is no bend, unless the curve folds back there.
std::optional<TightestBend> FindTightestBend(const Curve& curve, Interval part);

}  // namespace qk
