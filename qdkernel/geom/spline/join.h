#pragma once

#include <span>
#include <vector>

#include "qdkernel/geom/basis/bspline_data.h"

namespace qk {

struct JoinedCurve {
  BCurveData data;
  std::vector<double> joints;  // knots whose multiplicity is the degree
  double gap = 0;              // the widest that was closed
};

// One clamped curve over `pieces`, which follow each other end to start, at the highest of their
// degrees. The first keeps its parameters; the others are scaled to carry on at the same speed.
JoinedCurve Join(std::span<const BCurveData> pieces);

}  // namespace qk
