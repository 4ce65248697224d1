// A fin whose own curve is not smooth enough: its edge is split at the discontinuities that lie
// inside the fin, and each piece gets a smooth refit of its SP-curve.
#include "core/algo/replace/fin_curve.h"
#include "core/clean/edgefix/discontinuity_splits.h"
#include "core/clean/edgefix/remove_edge_errors.h"
#include "core/kernel/curve.h"
#include "core/kernel/fin.h"
#include "qk/errors.h"

namespace qmr {

RepairOutcome RemoveEdgeErrors::FixFinCurveDiscontinuity(Tag fin, int level) {
  using enum RepairOutcome;
  // From 34.0.4 the fin's sense on its edge counts, and a position off the edge is imprinted
  // within the tolerance.
  const bool newer = VersionFrom(34, 0, 4);

  edgefix::DiscontinuityInput input{.same_sense = true, .span_is_interval = newer};
  input.curve = kNullTag;
  if (ToQKApi::Fin::AskGeometryWithInterval(fin, input.curve, input.interval, input.same_sense) !=
      0)
    return kKernelError;
  if (!input.curve) return kNotRepaired;
  bool positive = true;
  if (ToQKApi::Fin::IsPositive(fin, positive) != 0) {
    if (newer) return kKernelError;
    positive = true;
  }
  std::vector<double> parameters;
  if (ToQKApi::Curve::FindDiscontinuities(input.curve, level, parameters) != 0) return kKernelError;
  if (parameters.empty()) return kUnchanged;
  input.start = input.end = kNullTag;
  if (ToQKApi::Fin::AskVertexPair(fin, input.start, input.end) != 0 ||
      ToQKApi::Curve::AskParamPeriodic(input.curve, input.range, input.periodic) != 0)
    return kKernelError;
  const edgefix::DiscontinuitySplits plan =
      edgefix::PlanDiscontinuitySplits(input, std::move(parameters));

  if (plan.splits.empty())
    return TrimFinSPCurveToInterval(fin, plan.span, tolerance_) ? kRepaired : kUnchanged;

  const bool along = newer ? positive == input.same_sense : input.same_sense;
  struct Piece {
    Tag fin;
    double high;
  };
  std::vector<Piece> pieces;
  bool all_done = true;
  double low = plan.span.low;
  Tag current = fin;
  for (const edgefix::SplitPoint& split : plan.splits) {
    Tag new_vertex = kNullTag, new_fin = kNullTag;
    int code = ToQKApi::Fin::ImprintPosition(current, split.position, new_vertex, new_fin);
    if (code == QK_ERROR_not_on_curve && newer)
      code = ToQKApi::Fin::ImprintVertex(current, split.position, tolerance_, new_vertex, new_fin);
    if (code != 0) {
      all_done = false;
    } else if (!new_fin) {
      low = split.t;  // A ring edge only gained its vertex.
    } else if (along) {
      pieces.push_back({current, split.t});
      current = new_fin;
    } else {
      pieces.push_back({new_fin, split.t});
    }
  }
  pieces.push_back({current, plan.span.high});

  bool any_refit = false;
  for (const Piece& piece : pieces) {
    const bool refit = TrimFinSPCurveToInterval(piece.fin, {low, piece.high}, tolerance_);
    any_refit = any_refit || refit;
    all_done = all_done && refit;
    low = piece.high;
  }
  if (!any_refit) return kUnchanged;
  return all_done ? kRepaired : kImproved;
}

}  // namespace qmr
