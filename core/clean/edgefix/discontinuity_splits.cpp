/*
 * Plans and carries out the cutting of an edge at the corners of its curve. The planner sorts the
 * corners into cuts inside the edge and limits of the span that the curve is trimmed to; the
 * splitter then imprints the cuts and refits the pieces between them. The plan carries its
 * parameters in ascending order, and the splitter relies on that to give each piece its range.
 */
#include "core/clean/edgefix/discontinuity_splits.h"

#include <algorithm>

#include "core/clean/edgefix/fixer_support.h"
#include "core/kernel/curve.h"
#include "core/kernel/vertex.h"
#include "core/math/periodic.h"

namespace qmr::edgefix {
namespace {

// A discontinuity this close to a vertex's ball is at the vertex.
inline constexpr double kNearVertex = 5e-9;

bool IsNear(Tag vertex, const Vector3& position) {
  bool near = false;
  return ToQKApi::Vertex::IsNearPosition(vertex, position, near, kNearVertex) == 0 && near;
}

}  // namespace

// The parameters must come in ascending order, since the first and the last are taken as the ends
// of the span.
DiscontinuitySplits PlanDiscontinuitySplits(const DiscontinuityInput& input,
                                            std::vector<double> parameters) {
  DiscontinuitySplits plan{input.range, {}};
  Interval interval = input.interval;
  Tag start = input.start, end = input.end;
  const bool ring = !start || !end;

  if (input.periodic) {
    const double period = input.range.Length();
    if (parameters.size() == 1) {
      // One corner of a closed curve is met by a second half a period on, so that the pieces are
      // two.
      const double opposite = parameters.front() + 0.5 * period;
      // On a range of 0 to 1, a corner at 0.3 gets 0.8 after it, and one at 0.7 gets 0.2 before
      // it, which keeps the order.
      if (opposite <= input.range.high) {
        parameters.push_back(opposite);
      } else {
        parameters.insert(parameters.begin(), opposite - period);
      }
    }
    ShiftIntervalIntoPeriod(input.range.low, input.range.high, interval.low, interval.high);
    std::vector<double> tripled;
    // An interval may run over the seam, so the corners are repeated a period down and up. For a
    // ring on 0 to 1 with corners 0.2 and 0.7, the cuts are those two and the span becomes -0.3 to
    // 1.2.
    for (const double shift : {-period, 0.0, period}) {
      for (const double t : parameters) tripled.push_back(t + shift);
    }
    parameters = std::move(tripled);
    plan.span = input.span_is_interval && !ring ? interval
                                                : Interval(parameters.front(), parameters.back());
  }
  // From here start is the vertex at the low parameter.
  if (!input.same_sense && start != end) std::swap(start, end);

  for (const double t : parameters) {
    // Corners beyond the edge narrow the span: with a range of 0 to 10, an interval of 2 to 5 and
    // corners 1, 3 and 7, the span is 1 to 7 and the cut 3.
    if (t - interval.low < kParameterResolution) {
      plan.span.low = std::max(plan.span.low, t);
      continue;
    }
    if (interval.high - t < kParameterResolution) {
      plan.span.high = std::min(plan.span.high, t);
      continue;
    }
    Vector3 position;
    if (ToQKApi::Curve::Eval(input.curve, t, position) != 0) continue;
    if (ring) {
      plan.splits.push_back({t, position});
      continue;
    }
    const bool near_start = IsNear(start, position), near_end = IsNear(end, position);
    // Decides when the corner is near both vertices; a tie goes to the end.
    const bool nearer_start = interval.high - t > t - interval.low;
    if (!near_start && !near_end) {
      plan.splits.push_back({t, position});
    } else if (near_start && (!near_end || nearer_start)) {
      plan.span.low = std::max(plan.span.low, t);
    } else {
      plan.span.high = std::min(plan.span.high, t);
    }
  }
  return plan;
}

RepairOutcome SplitAndRefit(
    Tag entity, const DiscontinuitySplits& plan, bool along,
    const std::function<int(Tag piece, const Vector3& position, Tag& new_piece)>& imprint,
    const std::function<bool(Tag piece, const Interval& range)>& refit) {
  struct Piece {
    Tag entity;
    double high;
  };
  std::vector<Piece> pieces;
  bool all_done = true;
  double low = plan.span.low;
  Tag current = entity;
  for (const SplitPoint& split : plan.splits) {
    Tag new_piece = kNullTag;
    if (imprint(current, split.position, new_piece) != 0) {
      // The piece then runs on across this corner, so the outcome can be kImproved at best.
      all_done = false;
    } else if (!new_piece) {
      low = split.t;  // A ring only gained its vertex.
    } else if (along) {
      pieces.push_back({current, split.t});
      current = new_piece;
    } else {
      // Against the edge, the new piece has the lower parameters and the current one is cut
      // further. The list thus ascends in both cases.
      pieces.push_back({new_piece, split.t});
    }
  }
  pieces.push_back({current, plan.span.high});

  bool any_refit = false;
  for (const Piece& piece : pieces) {
    const bool refitted = refit(piece.entity, {low, piece.high});
    any_refit = any_refit || refitted;
    all_done = all_done && refitted;
    // Moves on even after a failed refit: cuts at 3 and 4 in a span of 1 to 7 give 1 to 3, 3 to 4
    // and 4 to 7.
    low = piece.high;
  }
  if (!any_refit) return RepairOutcome::kUnchanged;
  return all_done ? RepairOutcome::kRepaired : RepairOutcome::kImproved;
}

}  // namespace qmr::edgefix
