/*
 * Builds spline curves and surfaces from points or from existing geometry, behind the C entry
 * points. An entry point checks its arguments, turns them into kernel values, calls a fitter and
 * compares the deviation with a tolerance before or while handing back a tag. For the point-based
 * spline, ParametersArg gives one parameter per point, SequenceArg thins these out for the fitter,
 * and TrueDeviation then measures the result against the full, unthinned set. A missed tolerance
 * is a status in most of the results here, but an error in QK_BCURVE_create_splinewise, which has
 * no result structure to carry it.
 */
#include "qk/fitting.h"

#include "qdkernel/entry/spline/arguments.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/fit/points/point_fit.h"
#include "qdkernel/geom/fit/points/scattered_fit.h"
#include "qdkernel/geom/fit/spline_fitter.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/spline/degree.h"
#include "qdkernel/geom/spline/knots.h"
#include "qdkernel/geom/spline/rows.h"
#include "qdkernel/store/memory.h"

using namespace qk;

namespace {

// Of the mean step: parameters that are closer belong to one point.
constexpr double kRepeatedParameter = 1e-6;
// Upper bound on the points that are asked for a normal, since each one costs a nearest-point
// search on the surface.
constexpr size_t kNormalVotes = 50;

// The count is checked against `least` before the array is read, so callers can rely on front()
// and back() of what they get.
std::vector<Vec3> FitPointsArg(int count, const QK_VECTOR_t* positions, int least) {
  Require(count >= least, QK_ERROR_too_few_points);
  std::vector<Vec3> points;
  for (const QK_VECTOR_t& position : ArrayArg(count, positions)) {
    points.push_back({position.x, position.y, position.z});
    Require(Box3::Around({}, kSizeLimit).Contains(points.back()), QK_ERROR_bad_position);
  }
  return points;
}

// Gives one parameter per point, and for a periodic curve one more at the end: the parameter at
// which the curve closes on its first point. SequenceArg and TrueDeviation both rely on this
// layout.
std::vector<double> ParametersArg(std::span<const Vec3> points,
                                  const QK_BCURVE_create_spline_2_o_t& options) {
  const Interval range = FromApi(options.range);
  std::vector<double> parameters;
  if (options.n_parameters == 0) {
    parameters = ChordParameters(points, options.periodic);
    const double length = parameters.back();
    Require(length > kLinearResolution, QK_ERROR_coincident_points);
    // Maps chord length linearly onto the range: with a total length of 10 and a range of 0 to 2,
    // a point at chord length 5 gets parameter 1.
    for (double& t : parameters) t = range.At(t / length);
  } else {
    // Callers give no closing parameter, so the count equals that of the points for periodic
    // curves too.
    Require(options.n_parameters == std::ssize(points), QK_ERROR_bad_knots);
    for (const double t : ArrayArg(options.n_parameters, options.parameters)) {
      parameters.push_back(FromApi(t));
    }
    if (options.periodic) {
      // A range that leaves no room for the closing stretch gets one of the mean speed.
      const double pace = (parameters.back() - parameters.front()) / ChordParameters(points).back();
      // With parameters from 0 to 4 over a chord length of 8 the pace is 0.5. If the last point
      // lies 2 away from the first and the range ends at 4 or below, the closing parameter becomes
      // 4 + 0.5 * 2 = 5.
      parameters.push_back(range.high > parameters.back()
                               ? range.high
                               : parameters.back() +
                                     pace * Distance(points.front(), points.back()));
    }
  }
  // Equal neighbours pass here, because SequenceArg merges them. Only a falling sequence or one
  // without any extent is refused.
  Require(std::ranges::is_sorted(parameters) && parameters.back() > parameters.front(),
          QK_ERROR_bad_knots);
  return parameters;
}

// A point that repeats the parameter of another adds nothing to the fit.
PointSequence SequenceArg(std::span<const Vec3> points,
                          const QK_BCURVE_create_spline_2_o_t& options) {
  const std::vector<double> parameters = ParametersArg(points, options);
  // Scales with the span and the number of points: 5 points over 0 to 1 give 1e-6 / 5 = 2e-7.
  const double least =
      kRepeatedParameter * (parameters.back() - parameters.front()) / points.size();
  PointSequence sequence{{points.front()}, {parameters.front()}, options.periodic != 0, {}};
  // The last parameter is left out of the loop. In an open curve it belongs to the last point,
  // which is added below; in a periodic one it is the closing parameter and has no point of its
  // own.
  for (size_t i = 1; i + 1 < parameters.size(); ++i) {
    // Compares with the last parameter that was kept, not with the last one seen, so a run of tiny
    // steps can't creep past the limit. The distance to the end counts as well, since the end
    // parameter is added in any case and must stay clear of its neighbour.
    if (std::min(parameters[i] - sequence.parameters.back(), parameters.back() - parameters[i]) >
        least) {
      sequence.points.push_back(points[i]);
      sequence.parameters.push_back(parameters[i]);
    }
  }
  sequence.parameters.push_back(parameters.back());
  if (options.periodic) {
    // Counted after merging, so enough points on input may still be too few here.
    Require(sequence.points.size() >= kCubic, QK_ERROR_too_few_points);
    Require(!options.derivatives, QK_ERROR_incompatible_ends);
    return sequence;
  }
  sequence.points.push_back(points.back());
  // The pointer decides whether end directions are used. A count of 0 beside a pointer still means
  // two entries, start and then end.
  if (options.derivatives) {
    Require(options.n_derivatives == 0 || options.n_derivatives == 2, QK_ERROR_bad_derivative);
    sequence.end_directions = {FromApi(options.derivatives[0]), FromApi(options.derivatives[1])};
    for (const Vec3& direction : *sequence.end_directions) {
      // A zero vector has no direction to impose on the end.
      Require(NormSquared(direction) > 0, QK_ERROR_bad_derivative);
    }
  }
  return sequence;
}

// The fit's own deviation is one of equal parameters, and leaves out repeated points.
double TrueDeviation(const Curve& curve, std::span<const Vec3> points,
                     std::span<const double> parameters) {
  double deviation = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    // The search starts from the point's own parameter, which keeps it on the right stretch where
    // the curve passes close to itself. A periodic closing parameter is never reached, as the loop
    // runs over the points.
    deviation = std::max(deviation, NearestFrom(curve, points[i], parameters[i]).distance);
  }
  return deviation;
}

// Lets a sample of the points vote on whether the surface faces the way of the given normals. The
// dot products are summed, so a few stray normals are outvoted by the rest.
bool AgreesWithNormals(const BSurfaceData& data, std::span<const Vec3> points,
                       const QK_VECTOR_t* normals) {
  const BSurface surface(data);
  double agreement = 0;
  // Up to 49 points are all visited. With 1000 the step is 1000 / 50 + 1 = 21, which visits 48.
  for (size_t i = 0; i < points.size(); i += points.size() / kNormalVotes + 1) {
    agreement += Dot(surface.Normal(Nearest(surface, points[i]).uv), FromApi(normals[i]));
  }
  // A tie counts as agreement, so the surface is then left as it was fitted.
  return agreement >= 0;
}

}  // namespace

QK_ERROR_code_t QK_BCURVE_create_splinewise(const QK_BCURVE_splinewise_sf_t* form,
                                            QK_BCURVE_t* bcurve) {
  return Entry(__func__, [&] {
    RequirePointers(form, bcurve);
    Require(form->degree >= kCubic && form->degree <= kMaxDegree, QK_ERROR_bad_value);
    Require(form->start_condition == QK_splinewise_end_free &&
                form->end_condition == QK_splinewise_end_free,
            QK_ERROR_bad_end_condition);
    const std::vector<Vec3> points = FitPointsArg(form->n_positions, form->positions, 2);
    // Only neighbours are compared, so a curve may return to an earlier point, for instance to end
    // where it began.
    const auto coincide = [](const Vec3& a, const Vec3& b) {
      return Distance(a, b) <= kLinearResolution;
    };
    Require(std::ranges::adjacent_find(points, coincide) == points.end(),
            QK_ERROR_coincident_points);

    // A tolerance of 0 asks for a curve through the points; the next check allows no more than the
    // linear resolution.
    const std::optional<CurveFit> fit = FitPoints({points, ChordParameters(points), false, {}}, 0);
    Require(fit && fit->deviation <= kLinearResolution, QK_ERROR_repeated_knots);
    // The degree is raised after the check, which is sound because raising it keeps the shape.
    HandBack(CreateBCurve(Rescaled(RaisedTo(fit->data, form->degree), {0, 1})), bcurve);
  });
}

QK_ERROR_code_t QK_BCURVE_create_spline_2(int n_positions, const QK_VECTOR_t* positions,
                                          const QK_BCURVE_create_spline_2_o_t* options,
                                          QK_BCURVE_spline_r_t* results) {
  return Entry(__func__, [&] {
    RequirePointers(results);
    const auto wishes = OptionsOr(options, QK_BCURVE_create_spline_2_o_default());
    const std::vector<Vec3> points = FitPointsArg(n_positions, positions, 2);
    const double tolerance = wishes.have_tolerance ? ToleranceArg(wishes.tolerance) : 0;
    std::vector<QK_BCURVE_spline_t> splines;
    if (const auto fit = FitPoints(SequenceArg(points, wishes), tolerance)) {
      // The parameters are worked out again because the sequence holds only the merged ones, while
      // the measurement needs one for each given point.
      const double deviation =
          TrueDeviation(BCurve(fit->data), points, ParametersArg(points, wishes));
      // Without a wanted tolerance the limit is the linear resolution, not 0, which rounding alone
      // would exceed.
      if (deviation <= std::max(tolerance, kLinearResolution)) {
        splines.push_back({CreateBCurve(fit->data).tag(), deviation});
      }
    }
    // Holds one spline or none. A failed fit still returns an empty array and a status rather than
    // an error.
    HandBack(splines, &results->n_splines, &results->splines);
    results->status = splines.empty() ? QK_spline_failed : QK_spline_ok;
  });
}

QK_ERROR_code_t QK_BCURVE_spline_r_f(QK_BCURVE_spline_r_t* results) {
  return Entry(__func__, [&] {
    Release(Pointee(results).splines);
    results->n_splines = 0;
  });
}

QK_ERROR_code_t QK_BCURVE_create_fitted(const QK_BCURVE_create_fitted_o_t* options,
                                        QK_BCURVE_t* bcurve, QK_fit_result_t* result) {
  return Entry(__func__, [&] {
    RequirePointers(options, bcurve, result);
    Require(options->source == QK_BCURVE_fit_source_curve, QK_ERROR_bad_option);
    const Curve& curve = Arg<CurveEntity>(options->curve).value();
    // The interval is checked against the range of the untrimmed curve, so it may reach beyond the
    // trimmed part.
    const Interval part = PartArg(Untrimmed(curve).range(), FromApi(options->interval));
    const CurveFit fit = FitSmoothCurve(curve, part, ToleranceArg(options->tolerance));
    // On a miss no curve is created and the tag is null, but the deviation is still reported, so a
    // caller can choose a looser tolerance.
    const bool met = fit.deviation <= options->tolerance;
    *bcurve = met ? CreateBCurve(fit.data).tag() : kNullTag;
    *result = {met ? QK_BCURVE_fit_ok : QK_BCURVE_fit_failed, fit.deviation};
  });
}

QK_ERROR_code_t QK_BSURF_create_fitted(const QK_BSURF_create_fitted_o_t* options, QK_BSURF_t* bsurf,
                                       QK_fit_result_t* result) {
  return Entry(__func__, [&] {
    RequirePointers(options, bsurf, result);
    Require(options->source == QK_BSURF_fit_source_surf, QK_ERROR_bad_option);
    const Surface& surface = SmoothSurfaceArg(options->surf);
    const UvBox part =
        PartArg(surface, {FromApi(options->u_interval), FromApi(options->v_interval)});
    const SurfaceFit fit = FitSmoothSurface(surface, part, ToleranceArg(options->tolerance));
    const bool met = fit.deviation <= options->tolerance;
    *bsurf = met ? CreateBSurface(fit.data).tag() : kNullTag;
    *result = {met ? QK_BSURF_fit_ok : QK_BSURF_fit_failed, fit.deviation};
  });
}

QK_ERROR_code_t QK_BSURF_create_constrained(const QK_BSURF_create_constrained_o_t* options,
                                            QK_BSURF_t* bsurf, QK_fit_result_t* result) {
  return Entry(__func__, [&] {
    RequirePointers(options, bsurf, result);
    const std::vector<Vec3> points = FitPointsArg(options->n_positions, options->positions, 3);
    std::vector<Vec2> uvs;
    // The parameters are optional: a null pointer gives a count of 0 and leaves `uvs` empty.
    for (const QK_UV_t& uv : ArrayArg(options->uvs ? options->n_positions : 0, options->uvs)) {
      uvs.push_back(FromApi(uv));
    }
    const Surface* base = options->base_surf ? &SmoothSurfaceArg(options->base_surf) : nullptr;
    std::optional<SurfaceFit> fit =
        FitScatteredPoints(points, base, uvs, ToleranceArg(options->tolerance));
    Require(fit.has_value(), QK_ERROR_no_surface_made);
    if (options->normals && !AgreesWithNormals(fit->data, points, options->normals)) {
      // Running the rows backwards in u flips the sign of the u derivative and with it the normal.
      // The shape is unchanged, so the deviation still holds.
      fit->data = MapRows(fit->data, kU, [](const BCurveData& row) { return Reversed(row); });
    }
    // Unlike in QK_BSURF_create_fitted, the surface is handed back even when the tolerance is
    // missed; the status tells the two cases apart.
    HandBack(CreateBSurface(fit->data), bsurf);
    *result = {fit->deviation <= options->tolerance ? QK_constrained_ok : QK_constrained_missed,
               fit->deviation};
  });
}
