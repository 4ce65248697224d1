/*
 * Makes new curves from existing ones or from points: B-curve conversions, fitted splines, curves
 * on surfaces, projections, and reversed or trimmed copies. The variants named Whole ask the curve
 * for its interval and pass it on to the conversion proper. Functions that promise one curve
 * gather what the kernel made and delete the surplus when there are several. Some report a
 * rejected result as null with a code of none, so callers must look at both.
 */
#include <algorithm>

#include "core/frame/version.h"
#include "core/kernel/bspline.h"
#include "core/kernel/conventions.h"
#include "core/kernel/curve.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/math/sorting.h"
#include "qk/conversion.h"
#include "qk/curve.h"
#include "qk/curve_forms.h"
#include "qk/fitting.h"
#include "qk/primitives.h"

namespace qmr::ToQKApi::Curve {
namespace {

// ProjectOntoSurf hands these to the kernel as the classes it may return.
constexpr QK_CLASS_t kWelcomeProjections[] = {QK_CLASS_line, QK_CLASS_circle, QK_CLASS_ellipse,
                                              QK_CLASS_bcurve, QK_CLASS_icurve};

using ConversionOptions = QK_CURVE_make_bcurve_2_o_t;

ConversionOptions ConvertingBy(int conversion, int continuity, double tolerance) {
  ConversionOptions options = QK_CURVE_make_bcurve_2_o_default();
  options.tolerance = tolerance;
  options.conversion = conversion;
  options.continuity = continuity;
  return options;
}

// Makes the call to the kernel while it is being constructed and keeps every output. It has no
// destructor, so the new curve belongs to whoever reads bcurve.
struct Conversion {
  Conversion(Tag curve, const Interval& interval, const ConversionOptions& options)
      : code(CallOn(QK_CURVE_make_bcurve_2, curve, interval, &options, &accuracy, &bcurve,
                    &deviation, &level)) {}

  int accuracy = QK_convert_curve_approximate;
  Tag bcurve = kNullTag;
  double deviation = 0;
  int level = QK_convert_level_met;
  // Must stay the last member. Members are initialised in order of declaration, and the
  // initialiser of this one makes the call that writes the others; if it came earlier, their
  // defaults would overwrite the answers and the new curve's tag would be lost.
  int code;
};

// Takes the curve that is the only one; otherwise deletes them all.
bool TakeOnly(const std::vector<Tag>& curves, Tag& only) {
  // Unless there is exactly one curve, the output keeps its old value, so a caller that wants null
  // must set it beforehand.
  if (curves.size() == 1) only = curves.front();
  if (curves.size() > 1) DeleteEntitiesRaw(Count(curves), curves.data());
  return curves.size() == 1;
}

int Project(Tag curve, const Interval& interval, Tag target, const QKProjectOptions& options,
            std::vector<Tag>& curves) {
  KernelResult<QK_CURVE_project_r_t, QK_CURVE_project_r_f> results;
  KernelResult<QK_ENTITY_track_r_t, QK_ENTITY_track_r_f> tracking;
  const int code =
      QK_CURVE_project(1, &curve, AsKernel(&interval), 1, &target, &options, &results, &tracking);
  // Projections are appended before anyone looks at the code, and the tracking is asked for but
  // not passed on. What becomes of the curves is up to the caller.
  for (const auto& projection : ArrayOf(results.n_projections, results.projections))
    curves.push_back(projection.curve);
  return code;
}

}  // namespace

int MakeBCurveReportExact(Tag curve, const Interval& interval, bool force_cubic,
                          bool force_non_rational, double tolerance, Tag& bcurve, bool& exact) {
  bcurve = kNullTag;
  return AskFlag(exact, QK_CURVE_make_bcurve, curve, interval, force_cubic, force_non_rational,
                 tolerance, &bcurve);
}

int MakeBCurveWithFlags(Tag curve, const Interval& interval, bool force_cubic,
                        bool force_non_rational, double tolerance, Tag& bcurve) {
  // Asked for because the call below needs somewhere to put it, then dropped.
  bool exact;
  return MakeBCurveReportExact(curve, interval, force_cubic, force_non_rational, tolerance, bcurve,
                               exact);
}

int MakeBCurve(Tag curve, const Interval& interval, double tolerance, Tag& bcurve) {
  return MakeBCurveWithFlags(curve, interval, false, false, tolerance, bcurve);
}

int MakeBCurveWhole(Tag curve, double tolerance, Tag& bcurve) {
  bcurve = kNullTag;
  Interval whole;
  if (int code = AskInterval(curve, whole)) return code;
  return MakeBCurve(curve, whole, tolerance, bcurve);
}

// Always refits, to C2 continuity. The curve is handed back whatever deviation or level the kernel
// reports; MakeBCurve2Accepted is the one that judges them.
int MakeBCurve2(Tag curve, const Interval& interval, double tolerance, Tag& bcurve) {
  const Conversion made(curve, interval,
                        ConvertingBy(QK_convert_refit, QK_continuity_c2, tolerance));
  bcurve = made.bcurve;
  return made.code;
}

int MakeBCurve2Whole(Tag curve, double tolerance, bool refit, Tag& bcurve) {
  bcurve = kNullTag;
  Interval whole;
  if (int code = AskInterval(curve, whole)) return code;
  // Without refit the kernel is asked to keep exact forms. The continuity is C1 here, against C2
  // in MakeBCurve2.
  const Conversion made(
      curve, whole,
      ConvertingBy(refit ? QK_convert_refit : QK_convert_keep_exact, QK_continuity_c1, tolerance));
  bcurve = made.bcurve;
  return made.code;
}

int MakeBCurve2Accepted(Tag curve, double tolerance, Tag& bcurve) {
  bcurve = kNullTag;
  QK_CLASS_t curve_class;
  AskClass(curve, curve_class);
  // Starts as true so that curves of other classes, and B-curves that cannot be queried, are not
  // forced to be non-rational.
  bool may_be_rational = true;
  const bool known =
      curve_class != QK_CLASS_bcurve || IsBCurveRational(curve, may_be_rational) == QK_ERROR_none;
  Interval whole;
  if (int code = AskInterval(curve, whole)) return code;

  ConversionOptions options = ConvertingBy(QK_convert_refit, QK_continuity_g1, tolerance);
  // A B-curve known to be non-rational must not come back rational; other curves are free to.
  options.force_non_rational = !may_be_rational;
  const Conversion made(curve, whole, options);
  // The result is handed over only when the level was met and the deviation is within tolerance. A
  // deviation of 0.002 against a tolerance of 0.001 leaves bcurve null, though the code may be
  // none.
  if (made.code == QK_ERROR_none && known && made.level == QK_convert_level_met &&
      made.deviation <= tolerance)
    bcurve = made.bcurve;
  return made.code;
}

int MakeBCurveArray(std::span<const Tag> curves, std::span<const Interval> intervals,
                    std::vector<Tag>& bcurves, std::vector<int>& accuracies, double tolerance,
                    bool have_degree, int degree, bool have_continuity, int continuity,
                    bool force_non_rational, bool reserved, int update) {
  // The kernel reads one interval per curve; a short list would have it read past the end.
  if (intervals.size() < curves.size()) return QK_ERROR_bad_value;
  QK_CURVE_make_bcurve_array_o_t options = QK_CURVE_make_bcurve_array_o_default();
  options.tolerance = tolerance;
  options.have_degree = have_degree;
  // The degree and continuity arguments are ignored unless their flags are set. Asking for a
  // continuity also switches the conversion to refitting.
  if (have_degree) options.degree = degree;
  if (have_continuity) {
    options.conversion = QK_convert_refit;
    options.continuity = continuity;
  }
  options.force_non_rational = force_non_rational;
  options.reserved_1 = reserved;
  options.update = update;

  // One slot for each curve, which the kernel fills by index.
  std::vector<QK_CURVE_make_bcurve_r_t> results(curves.size());
  QK_LOGICAL_t all_converted;
  if (int code =
          QK_CURVE_make_bcurve_array(Count(curves), curves.data(), AsKernel(intervals.data()),
                                     &options, results.data(), &all_converted)) {
    return code;
  }
  // Results are appended in the order of the curves, and only after success, so both lists grow by
  // the number of curves. all_converted is not passed on; a caller has to judge each entry by its
  // tag and accuracy.
  for (const QK_CURVE_make_bcurve_r_t& result : results) {
    bcurves.push_back(result.bcurve);
    accuracies.push_back(result.accuracy);
  }
  return QK_ERROR_none;
}

// Covers the curve's whole interval. The range and exactness that the kernel reports are dropped,
// and bcurve is not written when the interval cannot be read.
int MakeApprox(Tag curve, double tolerance, Tag& bcurve) {
  Interval whole;
  if (int code = AskInterval(curve, whole)) return code;
  QK_CURVE_make_approx_o_t options = QK_CURVE_make_approx_o_default();
  options.tolerance = tolerance;
  QK_INTERVAL_t range;
  QK_LOGICAL_t exact;
  return QK_CURVE_make_approx(curve, whole, &options, &bcurve, &range, &exact);
}

int FitBCurveToCurve(Tag curve, const Interval& interval, double tolerance,
                     double angular_tolerance, bool reserved, Tag& bcurve) {
  QK_BCURVE_create_fitted_o_t options = QK_BCURVE_create_fitted_o_default();
  options.curve = curve;
  options.interval = interval;
  options.tolerance = tolerance;
  options.angular_tolerance = angular_tolerance;
  options.reserved_1 = reserved;
  Tag fitted = kNullTag;
  QK_fit_result_t result;
  const int code = AskValue(result, QK_BCURVE_create_fitted, &options, &fitted);
  // The kernel tells of a poor fit through the status, not the code, so a caller can get
  // QK_ERROR_none with a null curve.
  bcurve = result.status == QK_BCURVE_fit_ok ? fitted : kNullTag;
  return code;
}

int MakeCurveOverInterval(Tag, const Interval&, Tag& result) {
  result = kNullTag;
  return QK_ERROR_none;
}

int CreateSplineThroughPoints(std::span<const Vector3> points, std::span<const double> parameters,
                              bool periodic, double tolerance, double max_deviation, Tag& bcurve,
                              const Vector3* end_derivatives) {
  bcurve = kNullTag;
  // The range is taken from the ends of the parameters and the end derivatives from the ends of
  // the points, so an empty list has nothing to read.
  if (points.empty() || parameters.empty()) return QK_ERROR_too_few_points;
  // Pairs the parameters with the points by position, so there should be no more parameters than
  // points.
  const std::vector<int> positions = IndexRange(parameters.size());
  // Order 1 asks for first derivatives at the first and last point: with five points the indices
  // are 0 and 4. Hence end_derivatives must point to two vectors, the start's first.
  const int orders[] = {1, 1}, ends[] = {0, Count(points) - 1};

  QK_BCURVE_create_spline_2_o_t options = QK_BCURVE_create_spline_2_o_default();
  options.range = {parameters.front(), parameters.back()};
  // A periodic curve also needs parameter room for the stretch from the last point back to the
  // first, and gets the length of that chord. Parameters 0 to 9 with end points 2 apart give a
  // range of 0 to 11. Where BehaviourFrom(28, 1) does not hold, the range ends at the last
  // parameter.
  if (periodic && BehaviourFrom(28, 1))
    options.range.high += VectorDistance(points.front(), points.back());
  options.n_parameters = Count(parameters);
  options.parameters = parameters.data();
  options.parameter_indices = positions.data();
  options.have_tolerance = true;
  options.tolerance = tolerance;
  options.periodic = periodic;
  // A periodic curve has no ends, so derivatives given for one are ignored.
  if (end_derivatives && !periodic) {
    options.derivatives = AsKernel(end_derivatives);
    options.derivative_orders = orders;
    options.derivative_indices = ends;
  }

  KernelResult<QK_BCURVE_spline_r_t, QK_BCURVE_spline_r_f> results;
  if (int code =
          QK_BCURVE_create_spline_2(Count(points), AsKernel(points.data()), &options, &results))
    return code;
  const std::span splines = ArrayOf(results.n_splines, results.splines);
  // max_deviation can only loosen the test, as the larger of the two counts. With a tolerance of
  // 0.00001 and a max_deviation of 0.001, a deviation of 0.0004 passes.
  if (splines.size() == 1 && results.status == QK_spline_ok &&
      splines[0].deviation <= std::max(tolerance, max_deviation)) {
    bcurve = splines[0].bcurve;
    return QK_ERROR_none;
  }
  // Rejected splines are already entities in the kernel and would stay behind as orphans.
  for (const QK_BCURVE_spline_t& spline : splines) Geom::DeleteSingle(spline.bcurve);
  return QK_ERROR_no_single_curve;
}

// Adds to the list and accepts any number of curves, always with the same sense; MakeSingleSpcurve
// lets the caller choose the sense.
int MakeSpcurves(Tag curve, const Interval& interval, Tag surf, double tolerance,
                 std::vector<Tag>& spcurves) {
  return AppendList(spcurves, QK_CURVE_make_spcurves, curve, interval, surf, false, true,
                    tolerance);
}

int MakeSingleSpcurve(Tag curve, const Interval& interval, Tag surf, bool same_sense,
                      double tolerance, Tag& spcurve) {
  std::vector<Tag> made;
  if (int code = AskList(made, QK_CURVE_make_spcurves, curve, interval, surf, false, same_sense,
                         tolerance))
    return code;
  // None and several both fail here, and several have been deleted by then.
  return TakeOnly(made, spcurve) ? QK_ERROR_none : kFailed;
}

int MakeSingleSpcurveWhole(Tag curve, Tag surf, bool same_sense, double tolerance, Tag& spcurve) {
  Interval whole;
  if (int code = AskInterval(curve, whole)) return code;
  return MakeSingleSpcurve(curve, whole, surf, same_sense, tolerance, spcurve);
}

int MakeSingleSpcurve2(Tag curve, double tolerance, Tag surf, Tag& spcurve,
                       const Interval* interval) {
  spcurve = kNullTag;
  Interval whole;
  // A null interval means the whole curve, and the curve is asked only in that case.
  if (int code = interval ? 0 : AskInterval(curve, whole)) return code;
  const QK_CURVE_make_spcurves_2_o_t options = QK_CURVE_make_spcurves_2_o_default();
  std::vector<Tag> made;
  if (int code = AskList(made, QK_CURVE_make_spcurves_2, curve, interval ? *interval : whole, surf,
                         tolerance, &options))
    return code;
  // Reports none or several as an unsuitable entity, where MakeSingleSpcurve returns kFailed.
  return TakeOnly(made, spcurve) ? QK_ERROR_none : QMR_ERROR_unsuitable_entity;
}

int ProjectWithOptions(Tag curve, const Interval& interval, Tag target,
                       const QKProjectOptions& options, Tag& projected) {
  std::vector<Tag> curves;
  projected = kNullTag;
  // None or several leaves projected null while the code is still the kernel's, possibly none.
  // ProjectOntoSurf turns the same case into QK_ERROR_no_single_curve.
  const int code = Project(curve, interval, target, options, curves);
  // The caller hears of no piece when there are several, so none may stay behind without an owner.
  TakeOnly(curves, projected);
  return code;
}

int ProjectOntoSurf(Tag curve, const Interval& interval, Tag surf, bool exactly, Tag& projected) {
  projected = kNullTag;
  QKProjectOptions options = QK_CURVE_project_o_default();
  options.classes = kWelcomeProjections;
  options.n_classes = Count(kWelcomeProjections);
  // When an exact projection is wanted, no tolerance is offered; otherwise the one in the default
  // options applies.
  options.have_tolerance = !exactly;
  std::vector<Tag> curves;
  if (int code = Project(curve, interval, surf, options, curves)) return code;
  if (curves.size() != 1) {
    Geom::DeleteAll(curves);
    return QK_ERROR_no_single_curve;
  }
  projected = curves.front();
  return QK_ERROR_none;
}

int MakeWireBody(Tag curve, const Interval& interval, Tag& body) {
  return AskValue(body, QK_CURVE_make_wire_body, curve, interval);
}

int MakeReversed(Tag curve, Tag& reversed) {
  return AskValue(reversed, QK_CURVE_make_curve_reversed, curve);
}

int MakeTrimmedCopy(Tag curve, const Interval& interval, Tag& trimmed) {
  trimmed = kNullTag;
  Tag copy = kNullTag;
  // The trimming is done on a copy, so the caller's curve gains no dependent and can still be
  // deleted on its own.
  if (int code = CopyEntity(curve, copy)) return code;
  double ends[2] = {0, 0};
  // CRTRCU takes its ends in another parametrisation, so both are converted first. A failure in
  // the first conversion skips the second and the trim.
  QK_ERROR_code_t failure = QK_CURVE_convert_parm_to_ki(copy, interval.low, &ends[0]);
  if (failure == QK_ERROR_none)
    failure = QK_CURVE_convert_parm_to_ki(copy, interval.high, &ends[1]);
  // The converted ends may come out in falling order, and are put in rising order for the trim: 5
  // and 2 become 2 and 5.
  if (ends[0] > ends[1]) std::swap(ends[0], ends[1]);
  if (failure == QK_ERROR_none) CRTRCU(&copy, &ends[0], &ends[1], &trimmed, &failure);
  // A null curve counts as a failure even when the code is none. The copy is of no use then and is
  // deleted; on success it stays, as the trimmed curve is made from it.
  if (failure != QK_ERROR_none || trimmed == kNullTag) {
    trimmed = kNullTag;
    DeleteEntity(copy);
    return failure != QK_ERROR_none ? failure : QK_ERROR_no_geometry_made;
  }
  return QK_ERROR_none;
}

int Reverse(Tag& curve) {
  Tag reversed;
  // The reversed curve must exist before the old one goes, so on failure the caller's tag is
  // unchanged and still alive.
  if (int code = MakeReversed(curve, reversed)) return code;
  // The caller's tag is switched to the new curve first, and the outcome of deleting the old one
  // is ignored.
  DeleteEntity(std::exchange(curve, reversed));
  return QK_ERROR_none;
}

}  // namespace qmr::ToQKApi::Curve
