/*
 * Turns curves and surfaces, or parts of them, into B-curves and B-surfaces. The path is the same
 * for both: check the arguments, gather the demands from the options, fit, judge the deviation,
 * and only then create an entity. The two Convert functions return a record whose tag is null if
 * nothing was made; single calls turn that into an error, while array calls pass the records on
 * through ConvertEach. A curve that misses the tolerance is not made, but a surface that misses it
 * is made and marked as such.
 */
#include "qk/conversion.h"

#include "qdkernel/entry/spline/arguments.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/fault/faults.h"
#include "qdkernel/geom/fit/conversion.h"
#include "qdkernel/geom/fit/spline_fitter.h"

using namespace qk;

namespace {

// With g1 and c2 dealt with, c1 is the one token left to accept, so the check comes last.
Continuity LevelArg(int token) {
  if (token == QK_continuity_g1) return Continuity::kG1;
  if (token == QK_continuity_c2) return Continuity::kC2;
  Require(token == QK_continuity_c1, QK_ERROR_bad_option);
  return Continuity::kC1;
}

// Zero stands for no wish. The degree is checked only if it is wanted, so callers may leave it
// unset otherwise.
int WantedDegree(QK_LOGICAL_t have_degree, int degree) {
  Require(!have_degree || (degree >= 1 && degree <= kMaxDegree), QK_ERROR_bad_option);
  return have_degree ? degree : 0;
}

template <class Options>
ConversionDemands DemandsOf(const Options& options, std::array<int, 2> degrees) {
  // Compares the tokens as a range, which relies on QK_convert_keep_exact being the lowest and
  // QK_convert_refit the highest of them.
  Require(options.conversion >= QK_convert_keep_exact && options.conversion <= QK_convert_refit,
          QK_ERROR_bad_option);
  ConversionDemands demands{ToleranceArg(options.tolerance), degrees,
                            options.force_non_rational != 0};
  // Under QK_convert_keep_exact no continuity is demanded, though Convert still reports whether
  // the level is met.
  if (options.conversion != QK_convert_keep_exact)
    demands.continuity = LevelArg(options.continuity);
  demands.refit_splines = options.conversion == QK_convert_refit;
  return demands;
}

int LevelStatus(bool met) { return met ? QK_convert_level_met : QK_convert_level_not_met; }

// A trimmed curve may be converted beyond its bounds.
Interval CurvePartArg(const Curve& curve, const QK_INTERVAL_t& interval) {
  return PartArg(Untrimmed(curve).range(), FromApi(interval));
}

// No curve is made if the tolerance is missed.
QK_CURVE_make_bcurve_r_t Convert(Tag source, const QK_INTERVAL_t& interval,
                                 const QK_CURVE_make_bcurve_2_o_t& options) {
  const Curve& curve = Arg<CurveEntity>(source).value();
  // A curve has one parameter, so the second degree is always 0.
  const auto demands = DemandsOf(options, {WantedDegree(options.have_degree, options.degree), 0});
  const CurveFit fit = ConvertCurve(curve, CurvePartArg(curve, interval), demands);
  // Returned as a record and not refused, so that one curve that misses its tolerance does not end
  // an array call. With tolerance 0.01, a deviation of 0.02 fails, 0.004 is approximate and
  // exactly 0 is exact.
  if (fit.deviation > demands.tolerance) {
    return {QK_convert_curve_failed, kNullTag, fit.deviation, QK_convert_level_not_met};
  }
  const CurveEntity bcurve = CreateBCurve(fit.data);
  return {fit.deviation == 0 ? QK_convert_curve_exact : QK_convert_curve_approximate, bcurve.tag(),
          fit.deviation,
          LevelStatus(FindDiscontinuities(bcurve.value(), LevelArg(options.continuity)).empty())};
}

// True if the part is shorter than the surface's range in at least one direction, by more than
// rounding. On a range of [0, 1] by [0, 1], a part [0, 1] by [0, 0.5] is smaller.
bool IsSmallerThanRange(const Surface& surface, const UvBox& part) {
  return std::ranges::any_of(std::array{kU, kV}, [&](int d) {
    return part[d].length() < surface.range(d).interval.length() - kParameterResolution;
  });
}

template <class Options>
QK_SURF_make_bsurf_r_t Convert(Tag source, const QK_UVBOX_t& box, const Options& options,
                               std::array<int, 2> degrees) {
  // Meshes are refused here, before their ranges are asked for.
  const Surface& surface = SmoothSurfaceArg(source);
  const UvBox part = PartArg(surface, FromApi(box));
  ConversionDemands demands = DemandsOf(options, degrees);
  // A part cut from a B-surface with c1 asked for is converted with no continuity demand and no
  // refit. The level in the result still tells whether the part is c1.
  if (surface.As<BSurface>() && options.continuity == QK_continuity_c1 &&
      IsSmallerThanRange(surface, part)) {
    demands.continuity.reset();
    demands.refit_splines = false;
  }
  // Refitting is for mending; a B-surface that needs none converts exactly.
  if (demands.refit_splines && surface.As<BSurface>()) demands.refit_splines = !IsSound(surface);
  const SurfaceFit fit = ConvertSurface(surface, part, demands);
  // Only unusable data or an infinite deviation counts as failure. With tolerance 0.01, a
  // deviation of 0.02 still yields a surface, marked QK_convert_surf_over_tolerance, so callers
  // must look at the accuracy.
  if (!fit.data.IsWellFormed() || std::isinf(fit.deviation)) {
    return {QK_convert_surf_failed, kNullTag, fit.deviation, QK_convert_level_not_met};
  }
  const SurfaceEntity bsurf = CreateBSurface(fit.data);
  const int accuracy = fit.deviation == 0                   ? QK_convert_surf_exact
                       : fit.deviation <= demands.tolerance ? QK_convert_surf_within_tolerance
                                                            : QK_convert_surf_over_tolerance;
  return {accuracy, bsurf.tag(), fit.deviation,
          LevelStatus(IsContinuous(bsurf.value(), LevelArg(options.continuity)))};
}

// Fills the caller's records only once every conversion has been made.
template <class Result, class ConvertOne>
void ConvertEach(int count, Result* results, QK_LOGICAL_t* all_converted, Tag Result::*product,
                 const ConvertOne& convert) {
  // Called for its check alone, so that a bad results array is refused before any geometry is
  // made.
  ArrayArg(count, results);
  std::vector<Result> made;
  // A refusal in any conversion leaves the loop at once, with the caller's records still
  // untouched.
  for (int i = 0; i < count; ++i) made.push_back(convert(i));
  std::ranges::copy(made, results);
  // Looks through the product member for null tags: tags {7, null, 9} give a count of 1 and so
  // false. With no items the count is 0 and the answer is true.
  HandBackIfWanted(std::ranges::count(made, kNullTag, product) == 0, all_converted);
}

}  // namespace

QK_ERROR_code_t QK_CURVE_make_bcurve(QK_CURVE_t curve, QK_INTERVAL_t interval,
                                     QK_LOGICAL_t force_cubic, QK_LOGICAL_t force_non_rational,
                                     double tolerance, QK_BCURVE_t* bcurve, QK_LOGICAL_t* exact) {
  return Entry(__func__, [&] {
    RequirePointers(bcurve);
    const Curve& source = Arg<CurveEntity>(curve).value();
    // Goes straight to ConvertCurve with no continuity demand; force_cubic becomes a wished
    // degree, and without it the degree is left open.
    const CurveFit fit = ConvertCurve(
        source, CurvePartArg(source, interval),
        {ToleranceArg(tolerance), {force_cubic ? kCubic : 0}, force_non_rational != 0});
    // Stands before CreateBCurve, so that a missed tolerance leaves no orphan curve behind.
    Require(fit.deviation <= tolerance, QK_ERROR_tolerance_not_met, curve);
    HandBack(CreateBCurve(fit.data), bcurve);
    HandBackIfWanted(fit.deviation == 0, exact);
  });
}

QK_ERROR_code_t QK_CURVE_make_bcurve_2(QK_CURVE_t curve, QK_INTERVAL_t interval,
                                       const QK_CURVE_make_bcurve_2_o_t* options, int* accuracy,
                                       QK_BCURVE_t* bcurve, double* deviation, int* level) {
  return Entry(__func__, [&] {
    RequirePointers(bcurve);
    const auto result =
        Convert(curve, interval, OptionsOr(options, QK_CURVE_make_bcurve_2_o_default()));
    // Convert reports a missed tolerance as a null tag; a call for a single curve turns it into an
    // error.
    Require(result.bcurve != kNullTag, QK_ERROR_tolerance_not_met, curve);
    *bcurve = result.bcurve;
    HandBackIfWanted(result.accuracy, accuracy);
    HandBackIfWanted(result.deviation, deviation);
    HandBackIfWanted(result.level, level);
  });
}

QK_ERROR_code_t QK_CURVE_make_bcurve_array(int n_curves, const QK_CURVE_t* curves,
                                           const QK_INTERVAL_t* intervals,
                                           const QK_CURVE_make_bcurve_array_o_t* options,
                                           QK_CURVE_make_bcurve_r_t* results,
                                           QK_LOGICAL_t* all_converted) {
  return Entry(__func__, [&] {
    const auto sources = ArrayArg(n_curves, curves);
    const auto parts = ArrayArg(n_curves, intervals);
    const auto wishes = OptionsOr(options, QK_CURVE_make_bcurve_array_o_default());
    // The options are read once and apply to all curves, while each curve has its own interval at
    // the same index.
    ConvertEach(n_curves, results, all_converted, &QK_CURVE_make_bcurve_r_t::bcurve,
                [&](int i) { return Convert(sources[i], parts[i], wishes); });
  });
}

QK_ERROR_code_t QK_CURVE_make_approx(QK_CURVE_t curve, QK_INTERVAL_t interval,
                                     const QK_CURVE_make_approx_o_t* options, QK_BCURVE_t* bcurve,
                                     QK_INTERVAL_t* range, QK_LOGICAL_t* exact) {
  return Entry(__func__, [&] {
    RequirePointers(bcurve);
    const Curve& source = Arg<CurveEntity>(curve).value();
    const Interval part = CurvePartArg(source, interval);
    const double tolerance =
        ToleranceArg(OptionsOr(options, QK_CURVE_make_approx_o_default()).tolerance);
    // Uses a different fitter from the other curve calls and takes only the tolerance from the
    // options.
    const CurveFit fit = FitRegularCurve(source, part, tolerance);
    Require(fit.deviation <= tolerance, QK_ERROR_tolerance_not_met, curve);
    HandBack(CreateBCurve(fit.data), bcurve);
    // The part as PartArg left it, which may be slightly shorter than the interval the caller
    // gave.
    HandBackIfWanted(part, range);
    // Counts as exact up to kExactPrecision, where QK_CURVE_make_bcurve asks for a deviation of
    // exactly 0.
    HandBackIfWanted(fit.deviation <= kExactPrecision, exact);
  });
}

QK_ERROR_code_t QK_SURF_make_bsurf_2(QK_SURF_t surf, QK_UVBOX_t box,
                                     const QK_SURF_make_bsurf_2_o_t* options, int* accuracy,
                                     QK_BSURF_t* bsurf, double* deviation, int* level) {
  return Entry(__func__, [&] {
    // The accuracy is required along with the surface, as it is what tells the caller that the
    // tolerance was missed.
    RequirePointers(accuracy, bsurf);
    const auto wishes = OptionsOr(options, QK_SURF_make_bsurf_2_o_default());
    // force_cubic takes the place of have_degree, so the result is kCubic in both directions or
    // has no wished degree in either.
    const int degree = WantedDegree(wishes.force_cubic, kCubic);
    const QK_SURF_make_bsurf_r_t result = Convert(surf, box, wishes, {degree, degree});
    Require(result.bsurf != kNullTag, QK_ERROR_no_geometry_made, surf);
    *accuracy = result.accuracy;
    *bsurf = result.bsurf;
    HandBackIfWanted(result.deviation, deviation);
    HandBackIfWanted(result.level, level);
  });
}

QK_ERROR_code_t QK_SURF_make_bsurf_array(int n_surfs, const QK_SURF_t* surfs,
                                         const QK_UVBOX_t* boxes,
                                         const QK_SURF_make_bsurf_array_o_t* options,
                                         QK_SURF_make_bsurf_r_t* results,
                                         QK_LOGICAL_t* all_converted) {
  return Entry(__func__, [&] {
    const auto sources = ArrayArg(n_surfs, surfs);
    const auto parts = ArrayArg(n_surfs, boxes);
    const auto wishes = OptionsOr(options, QK_SURF_make_bsurf_array_o_default());
    // Here u and v may ask for different degrees, or only one of them for any. Both are checked
    // before the first surface is converted.
    const std::array degrees{WantedDegree(wishes.u.have_degree, wishes.u.degree),
                             WantedDegree(wishes.v.have_degree, wishes.v.degree)};
    ConvertEach(n_surfs, results, all_converted, &QK_SURF_make_bsurf_r_t::bsurf,
                [&](int i) { return Convert(sources[i], parts[i], wishes, degrees); });
  });
}
