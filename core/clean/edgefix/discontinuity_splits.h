// Where to split an edge or fin at the discontinuities of its curve, and over which span of the
// curve to refit the pieces. The edge fixer and the fin fixer share it.
#pragma once

#include <vector>

#include "core/math/interval.h"
#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr::edgefix {

struct SplitPoint {
  double t;
  Vector3 position;
};

struct DiscontinuitySplits {
  Interval span;  // Of the refit; the ends are narrowed by discontinuities at the vertices.
  std::vector<SplitPoint> splits;
};

struct DiscontinuityInput {
  Tag curve;
  Interval interval;  // Of the edge or fin on the curve.
  bool same_sense;    // Whether the curve runs with the edge or fin.
  Tag start, end;     // Its vertices; a null one makes a ring.
  Interval range;     // The curve's own parameter range.
  bool periodic;
  // For a periodic curve and two vertices, the refit spans the interval itself rather than the
  // discontinuities found round it.
  bool span_is_interval;
};

// `parameters` are those of the discontinuities, in the kernel's order. A discontinuity at an end
// of the interval, or at a vertex, narrows the span and splits nothing.
DiscontinuitySplits PlanDiscontinuitySplits(const DiscontinuityInput& input,
                                            std::vector<double> parameters);

}  // namespace qmr::edgefix
