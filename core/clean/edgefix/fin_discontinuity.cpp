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
  return edgefix::SplitAndRefit(
      fin, plan, along,
      [&](Tag piece, const Vector3& position, Tag& new_piece) {
        Tag new_vertex = kNullTag;
        const int code = ToQKApi::Fin::ImprintPosition(piece, position, new_vertex, new_piece);
        if (code != QK_ERROR_not_on_curve || !newer) return code;
        return ToQKApi::Fin::ImprintVertex(piece, position, tolerance_, new_vertex, new_piece);
      },
      [&](Tag piece, const Interval& range) {
        return TrimFinSPCurveToInterval(piece, range, tolerance_);
      });
}

}  // namespace qmr
