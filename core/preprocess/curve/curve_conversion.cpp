/*
 * Replaces a curve, for the edges and fins that use it, by a B-curve, by a curve without C2
 * discontinuities or by one that meets the representation constraints. Reset clears the state for
 * a new curve, Analyse decides what is wanted and gathers the users, MakeReplacement builds the
 * new curve and ApplyReplacement hands it out. Users that took it move from their lists to done_;
 * the others stay listed. owns_replacement_ tells throughout whether the new curve is still this
 * object's to delete.
 */
#include "core/preprocess/curve/curve_conversion.h"

#include <algorithm>
#include <utility>

#include "core/algo/convert/spline_conversion.h"
#include "core/algo/replace/edge_curve.h"
#include "core/algo/replace/fin_curve.h"
#include "core/frame/protected_frame.h"
#include "core/kernel/conventions.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/math/model/bcurves.h"
#include "core/preprocess/conversion_limits.h"
#include "core/preprocess/failure_registry.h"
#include "qk/curve_forms.h"
#include "qk/fitting.h"

namespace qmr {

namespace {

namespace Curve = ToQKApi::Curve;
namespace Edge = ToQKApi::Edge;
namespace Fin = ToQKApi::Fin;

constexpr double kDefaultDeviation = kLinearResolution;
// Serves both as slack when parameters are compared and as the least tolerance that SetTolerance
// accepts.
constexpr double kParamTolerance = kLinearResolution;
constexpr double kPrecisionPerDeviation = 10.0;

// Keeps back what is in `excluded`, so an edge that has the curve both as its own and as its
// nominal curve is treated once, among edges_.
void AppendMissing(std::vector<Tag>& list, const std::vector<Tag>& more,
                   const std::vector<Tag>& excluded) {
  for (Tag tag : more)
    if (std::find(excluded.begin(), excluded.end(), tag) == excluded.end()) list.push_back(tag);
}

bool FinEdgeIsLaminar(Tag edge) {
  bool laminar = false;
  Edge::HasTypeToken(edge, laminar);
  return laminar;
}

}  // namespace

QIM_CurveConversion::QIM_CurveConversion(Tag curve, Tag edge,
                                         const QMR_GEOM_convert_to_bspline_o_t* spline_conversion,
                                         const QMR_GEOM_ensure_continuity_o_t* ensure_continuity,
                                         const QMR_GEOM_rep_constraints_o_t* constraints) {
  Reset(curve, edge, spline_conversion, ensure_continuity, constraints);
}

QIM_CurveConversion::~QIM_CurveConversion() {
  // An exception that left a destructor would end the program, so it is swallowed here.
  DropExceptions([&] { DeleteOwnedReplacement(); });
}

// replacement_ is null afterwards in either case, so a second call does nothing. A curve that an
// edge or fin has taken is not owned and survives.
void QIM_CurveConversion::DeleteOwnedReplacement() {
  if (owns_replacement_ && replacement_ != kNullTag) ToQKApi::DeleteEntity(replacement_);
  replacement_ = kNullTag;
}

void QIM_CurveConversion::Reset(Tag curve, Tag edge,
                                const QMR_GEOM_convert_to_bspline_o_t* spline_conversion,
                                const QMR_GEOM_ensure_continuity_o_t* ensure_continuity,
                                const QMR_GEOM_rep_constraints_o_t* constraints) {
  // Must come before owns_replacement_ is set again below; otherwise a curve now held by an edge
  // or fin would be deleted with the old job.
  DeleteOwnedReplacement();
  curve_ = curve;
  edge_ = edge;
  owns_replacement_ = true;
  trimmed_copy_ = kNullTag;
  interval_ = {0.0, 0.0};
  range_ = {0.0, 0.0};
  periodic_ = false;
  Curve::AskParamPeriodic(curve, range_, periodic_);
  QK_CLASS_t curve_class = QK_CLASS_null;
  // A curve whose class cannot be asked counts as QK_CLASS_null. It matches none of the class
  // tests, so only curves_to_bcurves can still ask for its conversion.
  class_ = ToQKApi::AskClass(curve, curve_class) == 0 ? curve_class : QK_CLASS_null;
  fins_.clear();
  edges_.clear();
  nominal_edges_.clear();
  done_.clear();
  convert_ = discontinuous_ = exact_ = false;
  level_c2_ = ensure_continuity && ensure_continuity->level == QMR_GEOM_continuity_c2;
  tolerance_ = 0.0;
  angular_tolerance_ = ensure_continuity ? ensure_continuity->angular_tolerance : 0.0;
  deviation_ = kDefaultDeviation;
  spline_conversion_ = spline_conversion;
  ensure_continuity_ = ensure_continuity;
  constraints_ = constraints;
  // Built even without constraints; the places that apply it test constraints_ first.
  constraints_record_ = std::make_unique<RepConstraints>(
      MakeRepConstraints(constraints, level_c2_ ? RepConstraints::kEnsureContinuity
                                                : RepConstraints::kKeepContinuity));
  discontinuity_params_.clear();
}

// Returns 0 also when there is nothing to do; the users are then not gathered.
int QIM_CurveConversion::Analyse() {
  const bool spcurve = class_ == QK_CLASS_spcurve;
  if (!spcurve) {
    convert_ = spline_conversion_ && class_ != QK_CLASS_bcurve && WantsBCurve();
  } else {
    convert_ = spline_conversion_ && IsTrue(spline_conversion_->curves_to_bcurves);
  }
  // Only an SP-curve can be both converted and found discontinuous: its edges then get a B-curve
  // and its fins a smoother SP-curve. For other classes a conversion rules out the search.
  if (spcurve || !convert_) {
    discontinuous_ =
        level_c2_ &&
        Curve::FindDiscontinuities(curve_, QK_continuity_c2, discontinuity_params_) == 0 &&
        !discontinuity_params_.empty();
  }
  if (convert_) {
    tolerance_ = spline_conversion_->tolerance;
    // One tolerance serves both jobs, so the looser wins: 1e-5 for conversion and 1e-4 for
    // continuity give 1e-4.
    if (spcurve && discontinuous_) tolerance_ = std::max(tolerance_, ensure_continuity_->tolerance);
  } else if (discontinuous_) {
    tolerance_ = ensure_continuity_->tolerance;
  } else {
    // Only the options' form of B-curve is left to impose.
    if (!constraints_) return 0;
    const Tag constrained = ApplyRepConstraints(*constraints_record_, curve_);
    // Null means that the constraints could not be met, the same tag that the curve meets them
    // already. Neither leaves anything to replace.
    if (constrained == kNullTag || constrained == curve_) return 0;
    replacement_ = constrained;
    owns_replacement_ = true;
    exact_ = false;
    tolerance_ = constraints_->constraint_tolerance;
  }

  Curve::AskEdges(curve_, edges_);
  std::vector<Tag> nominal;
  Curve::AskEdgesNmnl(curve_, nominal);
  AppendMissing(nominal_edges_, nominal, edges_);
  int code = 0;
  if (spcurve && discontinuous_) code = Curve::AskFins(curve_, fins_);
  if (convert_) {
    // Conversion serves the edges and continuity the fins, so each is dropped for want of users.
    // An SP-curve used by two fins and no edge ends with convert_ false and discontinuous_ true.
    if (edges_.empty() && nominal_edges_.empty()) convert_ = false;
    if (fins_.empty()) discontinuous_ = false;
  }
  FindInterval();
  return code;
}

// Covers the intervals of the users with a single one: edges on [0, 2] and [1, 5] give [0, 5].
// Without users it stays [0, 0].
int QIM_CurveConversion::FindInterval() {
  interval_ = {0.0, 0.0};
  bool asked = false, first = true;
  int answer = 0;
  // The answer is that of the first user asked. A user whose interval cannot be had adds nothing
  // to the cover, so a failed first one leaves the start to the next.
  const auto widen = [&](int code, const Interval& interval) {
    if (!std::exchange(asked, true)) answer = code;
    if (code != 0) return;
    if (std::exchange(first, false)) {
      interval_ = interval;
      return;
    }
    interval_.low = std::min(interval_.low, interval.low);
    interval_.high = std::max(interval_.high, interval.high);
  };
  for (Tag edge : edges_) {
    Interval interval;
    widen(Edge::FindInterval(edge, interval), interval);
  }
  for (Tag edge : nominal_edges_) {
    Interval interval;
    widen(Edge::FindInterval(edge, interval), interval);
  }
  for (Tag fin : fins_) {
    Interval interval;
    widen(Fin::FindInterval(fin, interval), interval);
  }
  // A cover longer than the period would run over the same points twice. With a range of [0,
  // 6.28], users on [1, 5] and [4, 9] cover [1, 9], of length 8, and the interval becomes [0,
  // 6.28].
  if (periodic_ && interval_.Length() > range_.Length()) interval_ = range_;
  return answer;
}

// Makes the same choice as Analyse, but from the flags as they stand after Analyse has dropped
// what has no users.
double QIM_CurveConversion::DefaultTolerance() const {
  if (convert_) {
    return discontinuous_ && ensure_continuity_
               ? std::max(spline_conversion_->tolerance, ensure_continuity_->tolerance)
               : spline_conversion_->tolerance;
  }
  if (discontinuous_) return ensure_continuity_->tolerance;
  return constraints_ ? constraints_->constraint_tolerance : 0.0;
}

void QIM_CurveConversion::SetTolerance(double tolerance) {
  // Zero, negative and NaN values fail the comparison too and fall back to the default.
  tolerance_ = tolerance >= kParamTolerance ? tolerance : DefaultTolerance();
}

// curves_to_bcurves overrules the switches for single classes; without it only icurves and fcurves
// can qualify.
bool QIM_CurveConversion::WantsBCurve() const {
  if (!spline_conversion_ || class_ == QK_CLASS_bcurve) return false;
  if (IsTrue(spline_conversion_->curves_to_bcurves)) return true;
  if (class_ == QK_CLASS_icurve) return IsTrue(spline_conversion_->intersection_curves_to_bcurves);
  if (class_ == QK_CLASS_fcurve) return IsTrue(spline_conversion_->foreign_curves_to_bcurves);
  return false;
}

bool QIM_CurveConversion::AskWork(Tag& curve, Interval& interval, bool& strict_continuity,
                                  double& tolerance) const {
  curve = curve_;
  interval = interval_;
  strict_continuity = level_c2_;
  tolerance = tolerance_;
  return true;
}

// The curve becomes this object's to delete until a user takes it. deviation_ is not touched, so
// an inexact curve given here is applied with the deviation left by Reset or by an earlier fit.
bool QIM_CurveConversion::SetReplacement(Tag curve, bool exact) {
  replacement_ = curve;
  exact_ = exact;
  owns_replacement_ = true;
  return true;
}

// True also when there is nothing to impose. On failure the replacement is deleted, so a curve
// that does not meet the constraints is not handed out.
bool QIM_CurveConversion::ConstrainReplacement() {
  if (replacement_ == kNullTag || !constraints_) return true;
  const Tag constrained = ApplyRepConstraints(*constraints_record_, replacement_);
  if (constrained == kNullTag) {
    ToQKApi::DeleteEntity(replacement_);
    replacement_ = kNullTag;
    return false;
  }
  if (constrained != replacement_) {
    ToQKApi::DeleteEntity(replacement_);
    replacement_ = constrained;
    // The closeness was established for the curve just deleted and says nothing about its
    // successor.
    exact_ = false;
  }
  return true;
}

// Takes the curve afresh from a user, edges before nominal edges before fins, so that a fit starts
// from geometry in use. A later source that answers clears the error of an earlier one; if no
// source has a curve, the answer is QK_ERROR_unsuitable_entity.
int QIM_CurveConversion::FindSourceCurve() {
  curve_ = kNullTag;
  int code = 0;
  if (!edges_.empty()) code = Edge::AskCurve(edges_.front(), curve_);
  if (curve_ == kNullTag && !nominal_edges_.empty())
    code = Edge::AskNmnlCurve(nominal_edges_.front(), curve_);
  if (curve_ == kNullTag && !fins_.empty()) code = Fin::AskCurve(fins_.front(), curve_);
  if (code != 0) return code;
  return curve_ == kNullTag ? QK_ERROR_unsuitable_entity : 0;
}

int QIM_CurveConversion::MakeReplacement(const std::optional<Interval>& given) {
  // Analyse may already have made the replacement from the constraints alone, or SetReplacement
  // may have supplied one.
  if (replacement_ != kNullTag || (!convert_ && !discontinuous_)) return 0;
  if (const int code = FindSourceCurve()) return code;
  const Interval range = given.value_or(interval_);
  const auto fitted = [&](bool rebuild) {
    const int code = MakeFittedCurve(range, rebuild);
    if (code == 0) return 0;
    replacement_ = kNullTag;
    // MakeFittedCurve uses this code when an SP-curve has nothing to rebuild, so it is not
    // recorded as a failure.
    if (code != QK_ERROR_unsuitable_entity)
      RecordPreprocessFailure(edge_, PreprocessFailure::kFittedCurve);
    return code;
  };
  // The B-curve for the edges comes first; ApplyReplacement makes the SP-curve for the fins once
  // the edges are served.
  if (convert_ && discontinuous_) return fitted(false);
  if (convert_ && !level_c2_) {
    Tag bcurve = kNullTag;
    bool exact = false;
    if (SplineConvertCurveGeometry(curve_, range, false, false, tolerance_, bcurve, exact) &&
        bcurve != kNullTag) {
      replacement_ = bcurve;
      exact_ = exact;
      owns_replacement_ = true;
      ConstrainReplacement();
    }
    // Null either because the conversion failed or because ConstrainReplacement deleted its
    // result. The return is still 0, so callers have to look at replacement_ as well.
    if (replacement_ == kNullTag)
      RecordPreprocessFailure(edge_, PreprocessFailure::kConvertedCurve);
    return 0;
  }
  // Here just one of the two flags is set: a conversion at C2 level fits the curve itself, a
  // discontinuity alone asks for a rebuild.
  return fitted(!convert_);
}

int QIM_CurveConversion::SpcurveFitInterval(const Interval& range, Interval& fit_range) const {
  // Set before the checks, so that MakeFittedCurve, which ignores the code, still gets an interval
  // to work with.
  fit_range = range;
  if (class_ != QK_CLASS_spcurve) return QK_ERROR_wrong_geometry;
  if (range.low - range.high > kParamTolerance) return QK_ERROR_bad_value;
  bool periodic = false;
  if (const int code = Curve::IsPeriodic(curve_, periodic)) return code;
  // A part that runs past the base range of a periodic curve is widened to the whole range. With a
  // base of [0, 1], [0.8, 1.3] becomes [0, 1], while [0.2, 0.7] is kept.
  if (periodic &&
      (range_.low - range.low > kParamTolerance || range.high - range_.high > kParamTolerance))
    fit_range = range_;
  return 0;
}

// `rebuild` matters only for an SP-curve: its 2-D curve is then fitted and put back on the same
// surface. Otherwise curve_ itself is fitted.
int QIM_CurveConversion::MakeFittedCurve(const std::optional<Interval>& given, bool rebuild) {
  Interval range = given.value_or(interval_);
  Tag source = curve_;
  Tag surf = kNullTag;
  const bool rebuild_spcurve = class_ == QK_CLASS_spcurve && rebuild;
  if (rebuild_spcurve) {
    QK_SPCURVE_sf_t form;
    if (const int code = QK_SPCURVE_ask(curve_, &form)) return code;
    surf = form.surf;
    int count = 0;
    // A count of zero means there is nothing to smooth. If the count cannot be had, the fit goes
    // ahead.
    if (Curve::CountDiscontinuities(form.curve, QK_continuity_c2, count) == 0 && count == 0)
      return QK_ERROR_unsuitable_entity;
    source = form.curve;
    Interval fit_range;
    SpcurveFitInterval(range, fit_range);
    range = fit_range;
  }
  QK_BCURVE_create_fitted_o_t options = QK_BCURVE_create_fitted_o_default();
  options.source = QK_BCURVE_fit_source_curve;
  options.curve = source;
  options.interval = {range.low, range.high};
  options.tolerance = tolerance_;
  options.angular_tolerance = angular_tolerance_;
  Tag fitted = kNullTag;
  QK_fit_result_t result{QK_BCURVE_fit_failed, 0.0};
  int code = QK_BCURVE_create_fitted(&options, &fitted, &result);
  // The kernel call can succeed although the fit did not. The code is then 0 with a null
  // replacement_, which is why ApplyReplacement tests both.
  if (code != QK_ERROR_none || result.status != QK_BCURVE_fit_ok) fitted = kNullTag;
  Tag made = fitted;
  if (rebuild_spcurve && fitted != kNullTag) {
    made = kNullTag;
    const Tag uv_curve = MakeBCurve2DFromBCurve(fitted);
    // The 2-D curve may be the very entity passed in, which must then be kept.
    if (uv_curve != fitted) ToQKApi::DeleteEntity(fitted);
    if (uv_curve != kNullTag) {
      if (surf != kNullTag) {
        QK_SPCURVE_sf_t form{surf, uv_curve};
        code = ToQKApi::CreateSpcurve(form, made, /*allow_kinks=*/true);
      }
      // A 2-D curve that no SP-curve took would be left over in the session.
      if (code != 0 || made == kNullTag) {
        made = kNullTag;
        ToQKApi::DeleteEntity(uv_curve);
      }
    }
  }
  replacement_ = made;
  if (made != kNullTag) {
    deviation_ = result.deviation;
    // exact_ decides whether edges with fins take the new curve or only a precision. It is set
    // before ConstrainReplacement, which may clear it.
    exact_ = deviation_ <= kExactReplacement;
    owns_replacement_ = true;
    ConstrainReplacement();
  }
  return code;
}

// Serves edges, then nominal edges, then fins. A user that refuses stays in its list and does not
// stop the others, and the return is 0 even so.
int QIM_CurveConversion::ApplyReplacement() {
  if (!HasUsers()) return 0;
  if (replacement_ == kNullTag && (MakeReplacement() != 0 || replacement_ == kNullTag))
    return QK_ERROR_unsuitable_entity;

  Tag reversed = kNullTag;
  // These record which of the two curves found a user; one that found none would be left over in
  // the session and is deleted further down.
  bool reversed_used = false, replacement_used = false;
  // The candidate for a user, which runs with it.
  const auto candidate = [&](bool same_sense, Tag curve) -> Tag {
    if (same_sense) return curve;
    // Made on first need and then shared by later users of the opposite sense.
    if (reversed == kNullTag) Curve::MakeReversed(curve, reversed);
    return reversed;
  };
  const auto took = [&](Tag given) {
    if (given == reversed)
      reversed_used = true;
    else
      replacement_used = true;
  };

  // An edge without fins would keep no geometry at all once tolerant, so it takes the new curve
  // as its own whether exact or not.
  const auto replace_own_curve = [&](Tag edge) {
    Tag curve = kNullTag;
    bool same_sense = true;
    if (Edge::AskOrientedCurve(edge, curve, same_sense) != 0) return false;
    const Tag given = candidate(same_sense, replacement_);
    if (given == kNullTag || !ReplaceEdgeCurve(edge, given, tolerance_,
                                               {.delete_old = true, .precision_flag = level_c2_}))
      return false;
    took(given);
    done_.push_back(edge);
    return true;
  };
  const auto has_fins = [](Tag edge) {
    std::vector<Tag> fins;
    // An edge whose fins cannot be asked counts as having some, so its own curve is not replaced
    // on a guess.
    return Edge::AskFins(edge, fins) != 0 || !fins.empty();
  };
  if (!exact_) {
    std::erase_if(edges_, [&](Tag edge) {
      if (!has_fins(edge)) return replace_own_curve(edge);
      // A deviation of 3e-7 gives a precision of 3e-6; one of 2e-6 would give 2e-5 but is held to
      // a tolerance_ of 1e-5.
      const double precision = std::min(kPrecisionPerDeviation * deviation_, tolerance_);
      if (Edge::SetPrecision(edge, precision, level_c2_) != 0) return false;
      Tag nominal = kNullTag;
      Interval interval;
      bool same_sense = true;
      if (Edge::AskNmnlGeometry(edge, nominal, interval, same_sense) != 0) return false;
      // Without a nominal curve the new precision alone settles the edge and no curve is taken.
      if (nominal != kNullTag) {
        const Tag given = candidate(same_sense, replacement_);
        if (given == kNullTag || !ReplaceEdgeNominalCurve(edge, given, precision, false))
          return false;
        took(given);
      }
      done_.push_back(edge);
      return true;
    });
  } else {
    std::erase_if(edges_, replace_own_curve);
  }
  std::erase_if(nominal_edges_, [&](Tag edge) {
    Tag nominal = kNullTag;
    bool same_sense = true;
    double precision = 0.0;
    if (Edge::AskNmnlCurveAndSense(edge, nominal, same_sense) != 0) return false;
    Edge::AskPrecision(edge, precision);
    // The precision passed on is never tighter than the edge's own: 1e-4 on the edge with a
    // tolerance_ of 1e-5 stays 1e-4.
    const Tag given = candidate(same_sense, replacement_);
    if (given == kNullTag ||
        !ReplaceEdgeNominalCurve(edge, given, std::max(precision, tolerance_), false))
      return false;
    took(given);
    done_.push_back(edge);
    return true;
  });

  if (convert_ && discontinuous_) {
    // The fins need an SP-curve without the discontinuities, not the B-curve.
    if (reversed != kNullTag && !reversed_used) ToQKApi::DeleteEntity(reversed);
    // Has to go now if no user took it, since replacement_ is about to be overwritten.
    if (!replacement_used && owns_replacement_) ToQKApi::DeleteEntity(replacement_);
    // Clearing `reversed` makes `candidate` reverse the new SP-curve instead of handing out the
    // old reversed B-curve.
    reversed = replacement_ = kNullTag;
    reversed_used = replacement_used = false;
    if (MakeFittedCurve(std::nullopt, /*rebuild_spcurve=*/true) != 0) replacement_ = kNullTag;
  }
  if (replacement_ != kNullTag) {
    std::erase_if(fins_, [&](Tag fin) {
      Tag curve = kNullTag, edge = kNullTag;
      bool same_sense = true;
      double precision = 0.0;
      if (Fin::AskOrientedCurve(fin, curve, same_sense) != 0 || Fin::AskEdge(fin, edge) != 0)
        return false;
      Edge::AskPrecision(edge, precision);
      Tag given = candidate(same_sense, replacement_);
      // Kept apart so that `took` compares the tag that was offered, even if `given` is changed by
      // the call.
      const Tag offered = given;
      if (given == kNullTag || !ReplaceFinCurve(fin, given, std::max(precision, tolerance_),
                                                {.optimise_edge = !FinEdgeIsLaminar(edge)}))
        return false;
      took(offered);
      // done_ lists edges, so an edge can appear again for each of its fins that is served.
      done_.push_back(edge);
      return true;
    });
  }
  if (reversed != kNullTag && !reversed_used) ToQKApi::DeleteEntity(reversed);
  // Nothing further is to be handed out in these cases, so an unused curve is deleted and the
  // object returns to its empty state.
  if (!HasUsers() || (convert_ && discontinuous_)) {
    if (!replacement_used && replacement_ != kNullTag && owns_replacement_)
      ToQKApi::DeleteEntity(replacement_);
    replacement_ = kNullTag;
    owns_replacement_ = true;
  } else {
    // Some users are still waiting, so the curve is kept for another attempt. Once a user has it,
    // the destructor must not delete it.
    owns_replacement_ = !replacement_used;
  }
  return 0;
}

}  // namespace qmr
