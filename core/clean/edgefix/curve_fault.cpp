// Geometry of the edge whose data the kernel finds invalid, treated by what it is.
#include "core/algo/curve/tolerant_edge_curve.h"
#include "core/algo/replace/edge_curve.h"
#include "core/algo/sampling/deviation.h"
#include "core/algo/surface/surface_queries.h"
#include "core/clean/edgefix/fixer_support.h"
#include "core/clean/edgefix/remove_edge_errors.h"
#include "core/frame/errors.h"
#include "core/kernel/curve.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/math/model/bcurves.h"
#include "core/math/resolution.h"
#include "core/qd/qd_geom.h"
#include "core/qd/self_heal/self_healer.h"
#include "core/simplify/curve/spcurves.h"
#include "core/simplify/geom_simplifier.h"
#include "core/simplify/tolerances.h"
#include "qk/precision.h"

namespace qmr {
namespace {

// The precision that an exact edge on a circle is given first, and the share of the tolerance
// that an SP-curve's refit may use.
inline constexpr double kCirclePrecision = 5e-7;
inline constexpr double kRefitToleranceFraction = 0.333;

// A zero code is not enough: the status must also say that the reset was done.
bool ResetToExact(Tag edge, bool require_reset) {
  int status = QK_reset_done;
  return ToQKApi::Edge::ResetPrecisionWithMethod(edge, status, QK_reset_method_ordinary,
                                                 require_reset) == 0 &&
         status == QK_reset_done;
}

}  // namespace

// Judges an edge after a change. No faults means kRepaired. New ones join report_faults_ and give
// kImproved, unless one is bad geometry: then the outcome is kNotRepaired and fault_ becomes the
// last such fault, so a caller that goes on works on the new fault and not the old.
RepairOutcome RemoveEdgeErrors::FollowUpCheck(Tag edge) {
  std::vector<CheckRecord> faults;
  ToQKApi::Edge::CheckWithOptions(edge, check_options_, faults);
  if (faults.empty()) return RepairOutcome::kRepaired;
  DebugTrace(1, "We created %d new faults so adding them to the list of ones we need to fix\n",
             faults.size());
  RepairOutcome outcome = RepairOutcome::kImproved;
  for (const CheckRecord& fault : faults) {
    report_faults_.push_back(fault);
    if (fault.state == QK_check_bad_geometry) {
      fault_ = fault;
      outcome = RepairOutcome::kNotRepaired;
    }
  }
  return outcome;
}

// Tries the geometry checks first, then the removal of a short edge, and then a fix chosen by the
// class of the entity that fault_ names.
bool RemoveEdgeErrors::FixCurveFault() {
  if (VersionFrom(29, 0) && FixGeometryCheckFaults()) return true;
  bool open = false;
  // The fix ends here if the query fails. An edge reported as open is not offered to
  // RemoveShortEdge.
  if (ToQKApi::Edge::HasFirstTypeToken3650(edge_, open) != 0) return false;
  if (!open && RemoveShortEdge(edge_, kLinearResolution)) return true;

  QK_CLASS_t entity_class = QK_CLASS_null;
  if (ToQKApi::AskClass(fault_.entity_1, entity_class) != 0) return false;
  if (entity_class == QK_CLASS_edge) {
    FixCurveFaultOnEdge();
    return true;  // Whatever it came to: the edge's geometry is as good as it will get.
  }
  if (entity_class == QK_CLASS_trcurve) return FixTrimmedCurveFault();
  return FixCurveByClass();
}

RepairOutcome RemoveEdgeErrors::FixCurveFaultOnEdge() {
  if (!VersionFrom(32, 1, 1)) return RepairOutcome::kUnchanged;
  const Tag edge = fault_.entity_1;
  Tag end = kNullTag;
  // The fix for a reversed curve is tried on an edge that has a vertex at this end, so a ring goes
  // straight to the precision step.
  if (ToQKApi::Edge::AskEndVertex(edge, true, end) == 0 && end)
    FixReversedEdgeCurve(edge, PlainTolerance());
  bool tolerant = false;
  // A tolerant edge has its curve rebuilt. An exact one, or one whose query fails, is given the
  // plain tolerance as its precision.
  if (ToQKApi::Edge::IsTolerantWithFinQuery(edge, tolerant) == 0 && tolerant) {
    RebuildTolerantEdgeCurve(edge, version_, kLinearResolution);
  } else {
    ToQKApi::Edge::SetPrecision(edge, PlainTolerance(), false);
  }
  return FollowUpCheck(edge);
}

// The fault may lie in the basis curve or in the trimming. The basis is checked by itself, and if
// it has faults fault_ is pointed at it for FixCurveByClass. When that does not help, fault_ goes
// back to the trimmed curve before the untrimming, which is also the direct way when the basis has
// no faults.
bool RemoveEdgeErrors::FixTrimmedCurveFault() {
  const Tag trimmed = fault_.entity_1;
  Tag basis = kNullTag;
  Interval range;
  if (ToQKApi::AskTRCurve(trimmed, basis, range) != 0) return false;
  std::vector<CheckRecord> faults;
  QD_Geom(basis).Check(faults);
  if (!faults.empty()) {
    fault_.entity_1 = basis;
    if (FixCurveByClass()) return true;
  }
  fault_.entity_1 = trimmed;
  return UntrimCurveOnTopology();
}

// Works on fault_.entity_1, so a caller must point that at the curve first. A class without a
// case, a trimmed curve among them, gives false.
bool RemoveEdgeErrors::FixCurveByClass() {
  QK_CLASS_t curve_class = 0;
  if (ToQKApi::AskClass(fault_.entity_1, curve_class) != 0) return false;
  switch (curve_class) {
    case QK_CLASS_spcurve:
      return Succeeded(FixSPCurveFault());
    case QK_CLASS_bcurve:
      return Succeeded(HealCurveWithSelfHealer());
    case QK_CLASS_pline:
      return Succeeded(RefreshEdgePrecision());
    case QK_CLASS_icurve: {
      // The faces' intersection may be made again, or the edge made exact on them.
      if (!VersionFrom(31, 0, 10)) return false;
      // A copy is passed because RebuildOrResetEdge takes the edge by reference; edge_ itself is
      // what the queries after it use.
      Tag edge = edge_, curve = kNullTag;
      bool faulty = true;
      // A rebuilt edge is accepted if its curve is now free of bad geometry. faulty starts as
      // true, so an answer that does not come leads on to the precision step below.
      if (RebuildOrResetEdge(edge, 1) && ToQKApi::Edge::AskCurveOrFinCurve(edge_, curve) == 0 &&
          ToQKApi::Geom::HasCheckState(curve, QK_check_bad_geometry, faulty) == 0 && !faulty)
        return true;
      return ToQKApi::Edge::SetPrecision(edge_, PlainTolerance(), false) == 0;
    }
    case QK_CLASS_circle: {
      if (!VersionFrom(34, 0)) return false;
      if (ToQKApi::Edge::SetPrecisionWithRetry(edge_, kCirclePrecision, PlainTolerance(), nullptr,
                                               nullptr, true) != 0)
        return false;
      // The result is not used: with its precision set the edge already counts as fixed, and
      // becoming exact again is a further gain.
      ResetToExact(edge_, true);
      return true;
    }
    default:
      return false;
  }
}

// The reset is tried when the rebuild fails, and either one is a success.
bool RemoveEdgeErrors::RebuildOrResetEdge(Tag& edge, int mode) {
  return RebuildEdgeCurve(edge, tolerance_, mode) || ResetToExact(edge, false);
}

RepairOutcome RemoveEdgeErrors::HealCurveWithSelfHealer() {
  bool analytic = true;
  // Lines, circles and ellipses are left alone. analytic starts as true, and a failed query also
  // ends in kUnchanged.
  if (!VersionFrom(27, 0) ||
      ToQKApi::Curve::IsLineCircleOrEllipse(fault_.entity_1, analytic) != 0 || analytic)
    return RepairOutcome::kUnchanged;
  const SelfHealOptions options{
      .geometry = fault_.entity_1,
      .heal_discontinuity = true,
      .heal_self_int = true,
      .heal_degenerate = true,
      .heal_corrupt = true,
      .force_replace = false,
      .extended_self_int_repair = options_->self_int_repair == QMR_BODY_clean_self_int_extended,
      .angular_tolerance = options_->angular_tolerance,
      .tolerance = PlainTolerance(),
      .version = version_,
      .use_given_fault = true,
      .fault = fault_};
  // The outcome comes from the check of the edge and not from the healer, so it is the same test
  // whether or not a healer could be made.
  if (std::unique_ptr<Self_Heal_Geom> healer = CreateSelfHealer(options)) healer->HealAndApply();
  return FollowUpCheck(edge_);
}

RepairOutcome RemoveEdgeErrors::RefreshEdgePrecision() {
  if (!VersionFrom(32, 1, 1)) return RepairOutcome::kUnchanged;
  bool tolerant = false;
  if (ToQKApi::Edge::IsTolerantWithFinQuery(edge_, tolerant) == 0 && tolerant) {
    BuildEdgeNominalCurve(edge_, version_);
  } else if (ToQKApi::Edge::ClassifyFaceCategories(edge_) != kCategoryFacet) {
    // An edge whose faces are classified as exactly kCategoryFacet keeps its precision and is just
    // checked again.
    ToQKApi::Edge::SetPrecision(edge_, PlainTolerance(), false);
  }
  return FollowUpCheck(edge_);
}

// Five repairs in turn, ending at the first kRepaired. A step that succeeds in part leaves its new
// curve in fault_.entity_1 for the next one to work on.
RepairOutcome RemoveEdgeErrors::FixSPCurveFault() {
  using enum RepairOutcome;
  if (edgefix::ClassOr(fault_.entity_1) != QK_CLASS_spcurve) return kUnchanged;
  const RepairOutcome dropped = DropSPCurvePointsOutsideSurface();
  if (dropped == kRepaired) return kRepaired;
  const RepairOutcome healed = HealSPCurve();
  if (healed == kRepaired) return kRepaired;

  RepairOutcome simplified = kUnchanged;
  {
    // The simplification may use half of the tolerance, while the replacement below is given the
    // whole: with 1e-5, the simpler curve is made to 5e-6 and attached within 1e-5.
    const double half = tolerance_ / 2;
    QIM_GeomSimplifier simplifier(version_);
    SetSimplifyTolerance(half);
    Tag simpler = kNullTag;
    if (!SimplifySPCurveGeometry(simplifier, fault_.entity_1, simpler, half, false, false) ||
        !simpler)
      SimplifySPCurve(fault_.entity_1, simpler, half);
    if (simpler) {
      simplified = ReplaceCurveOnTopology(fault_.entity_1, simpler, tolerance_, true, true, false);
      // ReplaceCurveOnTopology may have deleted the old curve, so the later steps must go on with
      // the new tag. When nothing took the new curve it deleted that one, so there is no cleanup
      // here.
      if (Succeeded(simplified)) fault_.entity_1 = simpler;
    }
  }
  if (simplified == kRepaired) return kRepaired;

  RepairOutcome refit = kNotRepaired;
  const Tag curve = fault_.entity_1;
  Tag uv_curve = kNullTag;
  int corners = 0;
  // The refit is for a parameter-space curve with breaks in its first derivative. If they cannot
  // be counted, it is tried as well.
  if (ToQKApi::AskSPCurveCurve(curve, uv_curve) == 0 &&
      (ToQKApi::Curve::CountDiscontinuities(uv_curve, QK_continuity_c1, corners) != 0 ||
       corners > 0)) {
    Tag made = kNullTag;
    if (RefitSPCurveAsBCurve(curve, made) && made) {
      refit = ReplaceCurveOnTopology(curve, made, tolerance_, true, true, false);
      if (Succeeded(refit)) {
        fault_.entity_1 = made;
        // The curve was attached everywhere, yet it has faults of its own. Lowering the outcome
        // lets RepairEdgesOfSPCurve have its turn.
        if (refit == kRepaired && CountGeomCheckFaults(made) != 0) refit = kImproved;
      }
    }
  }
  if (refit == kRepaired) return kRepaired;

  const RepairOutcome edges = RepairEdgesOfSPCurve();
  if (edges == kRepaired) return kRepaired;
  // The best step decides. std::max compares the enumerators, so their declared order in
  // RepairOutcome matters here.
  return std::max({dropped, healed, simplified, refit, edges});
}

// Fits a B-curve to the SP-curve, makes it two-dimensional and puts it on the same surface. The
// result is handed out after it passes the deviation test; before that, out stays null and what
// was made is deleted.
bool RemoveEdgeErrors::RefitSPCurveAsBCurve(Tag spcurve, Tag& out) {
  out = kNullTag;
  double tolerance = PlainTolerance();
  // The repair tolerance can widen the plain one but not narrow it: 1e-6 against a plain 1e-5
  // leaves 1e-5.
  if (options_->use_repair_tolerance) tolerance = std::max(options_->repair_tolerance, tolerance);
  Tag surf = kNullTag, fitted = kNullTag;
  Interval range;
  if (ToQKApi::AskSPCurveSurf(spcurve, surf) != 0 ||
      ToQKApi::Curve::AskInterval(spcurve, range) != 0 ||
      ToQKApi::Curve::FitBCurveToCurve(spcurve, range, kRefitToleranceFraction * tolerance,
                                       options_->angular_tolerance, false, fitted) != 0 ||
      !fitted)
    return false;
  const Tag uv_curve = MakeBCurve2DFromBCurve(fitted);
  ToQKApi::Geom::DeleteIfOrphan(fitted);
  if (!uv_curve) return false;
  Tag made = kNullTag;
  if (ToQKApi::CreateSpcurveOnSurf(uv_curve, surf, made, true) != 0 || !made) {
    ToQKApi::Geom::DeleteIfOrphan(uv_curve);
    return false;
  }
  // The fit was held to a third of what is allowed here: at 1e-5 it had 3.33e-6, and the rest is
  // room for the change to two dimensions.
  if (SampledDeviationFromGeom(spcurve, range, made, 0) > tolerance) {
    // The SP-curve goes first, because the curve it is built on is no orphan while it exists.
    ToQKApi::Geom::DeleteIfOrphan(made);
    ToQKApi::Geom::DeleteIfOrphan(uv_curve);
    return false;
  }
  out = made;
  return true;
}

RepairOutcome RemoveEdgeErrors::RepairEdgesOfSPCurve() {
  using enum RepairOutcome;
  std::vector<Tag> fins;
  if (ToQKApi::Curve::AskFins(fault_.entity_1, fins) != 0 || fins.empty()) return kUnchanged;
  int repaired = 0, failed = 0;
  for (const Tag fin : fins) {
    Tag edge = kNullTag;
    bool tolerant = false;
    // A fin whose edge is exact, or cannot be asked, counts as failed along with those that could
    // not be rebuilt or reset.
    if (ToQKApi::Fin::AskEdge(fin, edge) == 0 && edge &&
        ToQKApi::Edge::IsTolerantOrFalse(edge, tolerant) == 0 && tolerant &&
        RebuildOrResetEdge(edge, -1)) {
      ++repaired;
    } else {
      ++failed;
    }
  }
  if (repaired == 0) return kNotRepaired;
  // With three fins, two repaired and one failed give kImproved.
  if (failed > 0) return kImproved;
  // There is no curve left to treat, so code that reads fault_ after a full repair must expect a
  // null tag.
  fault_.entity_1 = kNullTag;
  return kRepaired;
}

}  // namespace qmr
