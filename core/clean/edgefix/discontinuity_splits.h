// Where to split an edge or fin at the discontinuities of its curve, and over which span of the
// curve to refit the pieces. The edge fixer and the fin fixer share it.
#pragma once

#include <functional>
#include <vector>

#include "core/clean/edgefix/remove_edge_errors.h"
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

// Splits an edge or fin at the plan's points, and refits each piece over its stretch of the span.
// With `along` the piece before a split keeps the entity's tag, else the piece after it. A split
// that finds a vertex there only moves the start of the next stretch. kUnchanged when no refit
// succeeds; kRepaired when every split and refit does, else kImproved. Nothing is undone.
RepairOutcome SplitAndRefit(
    Tag entity, const DiscontinuitySplits& plan, bool along,
    const std::function<int(Tag piece, const Vector3& position, Tag& new_piece)>& imprint,
    const std::function<bool(Tag piece, const Interval& range)>& refit);

}  // namespace qmr::edgefix
