// An exact edge whose curve is not smooth enough: its vertices are put on the curve, the curve is
// healed or simplified, and last the edge is split at the corners of its B-curve.
#include "core/algo/edge/small_faces.h"
#include "core/algo/replace/edge_curve.h"
#include "core/algo/replace/geometry_checks.h"
#include "core/clean/edgefix/discontinuity_splits.h"
#include "core/clean/edgefix/fixer_support.h"
#include "core/clean/edgefix/remove_edge_errors.h"
#include "core/frame/errors.h"
#include "core/frame/protected_frame.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/geom.h"
#include "core/simplify/geom_simplify.h"
#include "qmr/simplify.h"

namespace qmr {
namespace {

// The curve runs with the edge: a reversed copy in its place where it does not.
Tag WithSense(Tag curve, bool same_sense) {
  // The curve is handed over here. Where the senses differ it is deleted if nothing else uses it,
  // so a caller must go on with the returned tag, which can be null when no copy was made.
  if (same_sense) return curve;
  Tag reversed = kNullTag;
  ToQKApi::Curve::MakeReversed(curve, reversed);
  ToQKApi::Geom::DeleteIfOrphan(curve);
  return reversed;
}

// The nested simplification of a B-curve: a simpler curve and whether it runs as the original.
Tag SimplifyBCurve(Tag curve, double tolerance, bool& same_sense) {
  // Every field zero: the SP-curve steps of the simplification are not wanted on a B-curve.
  const QMR_SPCURVE_simplify_o_t spcurves{};
  const QMR_GEOM_simplify_o_t options{2, kLatestVersion, &spcurves, tolerance};
  Tag simplified = kNullTag;
  QK_LOGICAL_t sense = QK_LOGICAL_true;
  try {
    QIM_GeomSimplify operation(/*nested=*/true);
    if (operation.SetArguments(curve, &options) != 0 || operation.Execute() != 0) return kNullTag;
    operation.ReturnResults(&simplified, &sense);
  } catch (const CQDErrorException&) {
    // This error passes to the caller. Of the rest, those that RethrowIfJumpOrClientException does
    // not throw again count as no simplification, and the fix goes on.
    throw;
  } catch (...) {
    RethrowIfJumpOrClientException();
    return kNullTag;
  }
  same_sense = sense != QK_LOGICAL_false;
  // The input coming back as its own result counts as none, which spares the caller from attaching
  // or deleting the curve that the edge already has.
  return simplified == curve ? kNullTag : simplified;
}

}  // namespace

// The steps run until one gives kRepaired. A partial gain does not stop them, but it is remembered
// and makes the final answer true.
bool RemoveEdgeErrors::FixCurveDiscontinuity() {
  bool tolerant = true;
  if (!options_->remove_discontinuity || ToQKApi::Edge::IsTolerant(edge_, tolerant) != 0 ||
      tolerant)
    return false;

  // The vertices first, which the refits are to end at.
  bool vertices_on_curve = false;
  Tag first = kNullTag, second = kNullTag;
  // A check that cannot run leaves vertices_on_curve false, and the split below is then skipped. A
  // check that runs and names no vertex counts as success.
  if (FindVertexOffCurveFaults(edge_, first, second)) {
    vertices_on_curve = true;
    if (first) {
      const CheckRecord saved = fault_;
      // FixVertexNotOnCurve takes no arguments, so fault_ is set to name the vertex for it. The
      // saved record must be back before HealEdgeCurve, which reads its edge from fault_.
      fault_ = {QK_check_vertex_off_curve, edge_, first, saved.position};
      vertices_on_curve = FixVertexNotOnCurve();
      if (second) {
        fault_.entity_2 = second;
        // The call stands before the && so that the second vertex is treated even when the first
        // could not be.
        vertices_on_curve = FixVertexNotOnCurve() && vertices_on_curve;
      }
      fault_ = saved;
    }
  }

  const RepairOutcome healed = HealEdgeCurve();
  if (healed == RepairOutcome::kRepaired) return true;

  Tag curve = kNullTag;
  bool same_sense = true;
  // Asked afresh, since HealEdgeCurve may have put another curve on the edge.
  if (ToQKApi::Edge::AskOrientedCurve(fault_.entity_1, curve, same_sense) == 0 && curve &&
      edgefix::ClassOr(curve) == QK_CLASS_bcurve) {
    bool simplified_sense = true;
    Tag simplified = SimplifyBCurve(curve, PlainTolerance(), simplified_sense);
    if (simplified) {
      ScopedGeometryChecksOff checks_off;
      // One flag relates the new curve to the old, the other the old curve to the edge. If both
      // are false the two reversals cancel and the curve is used as it is; if just one is false it
      // must be reversed.
      simplified = WithSense(simplified, simplified_sense == same_sense);
      if (simplified && AttachEdgeCurveUnchecked(edge_, simplified, tolerance_, true) == 0)
        return true;
      if (simplified) ToQKApi::Geom::DeleteIfOrphan(simplified);
    }
  }

  RepairOutcome split = RepairOutcome::kFailed;
  if (vertices_on_curve) {
    split = SplitEdgeAtDiscontinuities();
    if (split == RepairOutcome::kRepaired) return true;
  }
  return healed == RepairOutcome::kImproved || split == RepairOutcome::kImproved;
}

// The first two vertices named are enough, as an edge has no more than two. If the check fails,
// the outputs are left as they were.
bool RemoveEdgeErrors::FindVertexOffCurveFaults(Tag edge, Tag& first, Tag& second) {
  // Only the vertices' fit to the curve matters here.
  QKEdgeCheckOptions options = QK_EDGE_check_o_default();
  options.geom = QK_check_geom_no;
  options.continuity = QK_check_continuity_no;
  SetVersionedEdgeCheckOptions(options);
  std::vector<CheckRecord> faults;
  if (ToQKApi::Edge::CheckWithOptions(edge, options, faults) != 0) return false;
  first = second = kNullTag;
  for (const CheckRecord& fault : faults) {
    if (fault.state != QK_check_vertex_off_curve) continue;
    if (!first) {
      first = fault.entity_2;
    } else {
      second = fault.entity_2;
      break;
    }
  }
  return true;
}

RepairOutcome RemoveEdgeErrors::HealEdgeCurve() {
  using enum RepairOutcome;
  if (!options_->remove_discontinuity) return kFailed;
  Tag curve = kNullTag;
  bool same_sense = true;
  ToQKApi::Edge::AskOrientedCurve(fault_.entity_1, curve, same_sense);
  // Curves of other classes are not healed. From 33.1.1 an exact edge on one has its precision set
  // instead, and the success of that is the outcome.
  if (edgefix::ClassOr(curve) != QK_CLASS_bcurve) {
    if (!VersionFrom(33, 1, 1)) return kNotRepaired;
    bool tolerant = true;
    if (ToQKApi::Edge::IsTolerant(fault_.entity_1, tolerant) != 0 || tolerant) return kNotRepaired;
    return SetEdgePrecisionWithSmallFaceRemoval(fault_.entity_1, 0.0, tolerance_, version_, true)
               ? kRepaired
               : kNotRepaired;
  }

  Tag healed = FirstHealedCurve(curve);
  if (!healed) return kFailed;
  ScopedGeometryChecksOff checks_off;
  healed = WithSense(healed, same_sense);
  if (!healed || AttachEdgeCurveUnchecked(edge_, healed, tolerance_, true) != 0) {
    if (healed) ToQKApi::Geom::DeleteIfOrphan(healed);
    return kNotRepaired;
  }
  int corners = 0;
  ToQKApi::CountBCurveG1Discontinuities(healed, corners);
  // Corners left on the attached curve, say two, make this kImproved, so that
  // FixCurveDiscontinuity still tries to simplify and split.
  return corners == 0 ? kRepaired : kImproved;
}

// PlanDiscontinuitySplits decides where to cut and SplitAndRefit does it. The edge is not changed
// before the plan is complete, so the early returns leave it as it was.
RepairOutcome RemoveEdgeErrors::SplitEdgeAtDiscontinuities() {
  using enum RepairOutcome;
  if (!options_->remove_discontinuity) return kFailed;
  const Tag edge = fault_.entity_1;
  Tag curve = kNullTag;
  bool same_sense = true;
  if (ToQKApi::Edge::AskOrientedCurve(edge, curve, same_sense) != 0) return kKernelError;
  if (!curve) return kNotRepaired;
  QK_CLASS_t curve_class = QK_CLASS_null;
  if (ToQKApi::AskClass(curve, curve_class) != 0) return kKernelError;
  if (curve_class != QK_CLASS_bcurve) return kNotRepaired;

  std::vector<double> corners;
  if (ToQKApi::FindBCurveG1Discontinuities(curve, corners) != 0) return kKernelError;
  if (corners.empty()) return kUnchanged;

  edgefix::DiscontinuityInput input{.curve = curve, .same_sense = same_sense};
  // A vertex that stays null tells the planner that the edge is a ring.
  input.start = input.end = kNullTag;
  input.span_is_interval = false;
  if (ToQKApi::Edge::FindInterval(edge, input.interval) != 0 ||
      ToQKApi::Edge::AskVertexPair(edge, input.start, input.end) != 0 ||
      ToQKApi::Curve::AskParamPeriodic(curve, input.range, input.periodic) != 0)
    return kKernelError;
  const edgefix::DiscontinuitySplits plan =
      edgefix::PlanDiscontinuitySplits(input, std::move(corners));

  // With no corner inside the edge there is nothing to cut. Trimming the B-curve to the span is
  // then enough to drop corners beyond the ends or at the vertices.
  if (plan.splits.empty())
    return TrimEdgeBCurveToInterval(edge, plan.span, tolerance_) ? kRepaired : kUnchanged;

  // The sense tells SplitAndRefit which side of a cut keeps the old tag: the lower parameters if
  // the curve runs with the edge, the higher ones if not.
  return edgefix::SplitAndRefit(
      edge, plan, same_sense,
      [](Tag piece, const Vector3& position, Tag& new_piece) {
        Tag new_vertex = kNullTag;
        return ToQKApi::Edge::ImprintPosition(piece, position, new_vertex, new_piece);
      },
      [&](Tag piece, const Interval& range) {
        return TrimEdgeBCurveToInterval(piece, range, tolerance_);
      });
}

}  // namespace qmr
