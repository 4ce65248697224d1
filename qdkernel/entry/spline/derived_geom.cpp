/*
 * Makes new geometry from what exists: reversed and isoparametric curves, curves on surfaces, spun
 * and swept surfaces, sheet bodies and helices. The calls check tags and intervals with the
 * argument helpers, compute the shape, and wrap it in a new entity whose tag goes to the caller.
 * Where a fit can miss its tolerance, that is settled before the entity is created. Isoparametric
 * calls meet in IsoCurveArg, the two make_spcurves calls in MakeSpCurves and the two spin calls in
 * Spin.
 */
#include "qk/derived_geom.h"

#include "qdkernel/edit/refit/surface_sheet.h"
#include "qdkernel/entry/results.h"
#include "qdkernel/entry/spline/arguments.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/fit/helix.h"
#include "qdkernel/geom/fit/sp_curve_fit.h"
#include "qdkernel/geom/measure/continuity.h"
#include "qdkernel/geom/spline/exact_form.h"
#include "qdkernel/geom/spline/iso_curve.h"
#include "qdkernel/geom/spline/reverse.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"
#include "qdkernel/store/memory.h"
#include "qdkernel/store/session.h"
#include "qdkernel/topol/attachment.h"

using namespace qk;

namespace {

// Accepts a parameter slightly outside the range and works with the confined value.
IsoCurve IsoCurveArg(Tag surf, int direction, double parameter) {
  const Surface& surface = SmoothSurfaceArg(surf);
  const ParameterRange& range = surface.range(direction);
  const double value = range.Confine(FromApi(parameter));
  // The allowed shift grows with the range but not below one unit: for a range of length 50 it is
  // 50 times kLinearResolution, for one of length 0.2 just kLinearResolution.
  Require(std::abs(value - parameter) <= kLinearResolution * std::max(1.0, range.interval.length()),
          QK_ERROR_bad_parameter, surf);
  IsoCurve iso = MakeIsoCurve(surface, direction, value);
  // A null curve means there is no isoparametric curve of any length at this parameter, so callers
  // can use the returned curve without a test.
  Require(iso.curve != nullptr, QK_ERROR_zero_length, surf);
  return iso;
}

void HandBackIsoCurve(Tag surf, int direction, double parameter, QK_CURVE_t* curve) {
  HandBack(CurveEntity::Create(IsoCurveArg(surf, direction, parameter).curve), curve);
}

void HandBackIsoBCurve(Tag bsurf, int direction, double parameter, QK_BCURVE_t* bcurve) {
  // Called only to refuse a surface that is not a B-surface; its result is not needed.
  BSurfaceArg(bsurf);
  HandBackIsoCurve(bsurf, direction, parameter, bcurve);
}

// The stretch of the curve that topology uses, or all of it.
Interval ExtentInUse(CurveEntity curve) {
  // Edges are tried first and fins only if there are no edges. Just the first of them counts, even
  // if several use the curve, and one without a course of its own leads back to the curve's full
  // interval.
  std::optional<Course> course;
  if (const std::vector<Edge> edges = EdgesOn(curve); !edges.empty()) {
    course = OwnCourse(edges.front());
  } else if (const std::vector<Fin> fins = FinsOn(curve); !fins.empty()) {
    course = OwnCourse(fins.front());
  }
  return course ? course->interval : curve.value().interval();
}

// One curve may yield several pieces, handed back in order along the wanted sense.
std::vector<CurveEntity> MakeSpCurves(Tag curve, Interval interval, Tag surf, bool same_sense,
                                      double tolerance) {
  const Curve& source = Arg<CurveEntity>(curve).value();
  // The tolerance is raised to at least kLinearResolution, so 0 is accepted and asks for the
  // tightest fit on offer.
  const std::vector<SpCurveFit> fits = FitSpCurvesWithin(
      source, PartArg(Untrimmed(source).range(), interval), SmoothSurfaceArg(surf),
      std::max(ToleranceArg(tolerance), kLinearResolution));
  Require(!fits.empty(), QK_ERROR_tolerance_not_met, curve);
  std::vector<CurveEntity> made;
  for (const SpCurveFit& fit : fits) {
    made.push_back(CurveEntity::Create(same_sense ? fit.curve : Reversed(*fit.curve)));
  }
  // Reversing each piece is not enough: A, B, C must become reversed C, B, A so that the end of
  // one piece still meets the start of the next.
  if (!same_sense) std::ranges::reverse(made);
  return made;
}

std::vector<SpCurveFit> Project(const Curve& curve, Interval part, const Surface& surface,
                                const QK_CURVE_project_o_t& options) {
  // Without a limit the distance is infinite, so the tests below need no special case.
  const bool limited = options.use_max_distance == QK_project_max_distance_whole;
  const double limit = limited ? ToleranceArg(options.max_distance) : kInfinity;
  const double accuracy = options.have_tolerance ? ToleranceArg(options.tolerance)
                                                 : QK_CURVE_project_o_default().tolerance;
  // Half the limit caps the accuracy, so that the fit's own error does not use up the allowed
  // distance. A limit of 0.1 with a tolerance of 0.2 fits to 0.05; with no limit, 0.2 stands.
  std::vector<SpCurveFit> fits = FitSpCurves(curve, part, surface, std::min(accuracy, limit / 2));
  // One piece too far from the surface discards all pieces of this curve on this surface. That is
  // no error; the pair just adds no projection.
  if (std::ranges::any_of(fits, [&](const SpCurveFit& fit) { return fit.gap > limit; }))
    fits.clear();
  return fits;
}

// Without a part the whole profile is spun.
SurfaceEntity Spin(Tag curve, const QK_AXIS_t& axis, std::optional<Interval> part) {
  const CurvePtr profile = Arg<CurveEntity>(curve).shared();
  // Measured against the profile's own range, so a trimmed curve cannot be spun beyond its bounds,
  // though the projecting and converting calls may go past them.
  if (part) part = PartArg(profile->range(), *part);
  return SurfaceEntity::Create(
      std::make_shared<Spun>(profile, FromApi(axis.location), DirectionArg(axis.axis), part));
}

}  // namespace

// Makes a new curve; the given one keeps its sense.
QK_ERROR_code_t QK_CURVE_make_curve_reversed(QK_CURVE_t curve, QK_CURVE_t* reversed) {
  return Entry(__func__, [&] {
    HandBack(CurveEntity::Create(Reversed(Arg<CurveEntity>(curve).value())), reversed);
  });
}

QK_ERROR_code_t QK_BSURF_make_bcurve_u_isoparam(QK_BSURF_t bsurf, double u, QK_BCURVE_t* bcurve) {
  return Entry(__func__, [&] { HandBackIsoBCurve(bsurf, kU, u, bcurve); });
}

QK_ERROR_code_t QK_BSURF_make_bcurve_v_isoparam(QK_BSURF_t bsurf, double v, QK_BCURVE_t* bcurve) {
  return Entry(__func__, [&] { HandBackIsoBCurve(bsurf, kV, v, bcurve); });
}

QK_ERROR_code_t QK_SURF_make_curve_u_isoparam(QK_SURF_t surf, double u, QK_CURVE_t* curve) {
  return Entry(__func__, [&] { HandBackIsoCurve(surf, kU, u, curve); });
}

QK_ERROR_code_t QK_SURF_make_curve_v_isoparam(QK_SURF_t surf, double v, QK_CURVE_t* curve) {
  return Entry(__func__, [&] { HandBackIsoCurve(surf, kV, v, curve); });
}

QK_ERROR_code_t QK_SURF_make_curve_isoparam(QK_SURF_t surf, double parameter, int direction,
                                            const QK_SURF_make_curve_isoparam_o_t* options,
                                            QK_CURVE_t* curve, QK_INTERVAL_t* interval) {
  return Entry(__func__, [&] {
    const int d = UvDirectionArg(direction);
    const IsoCurve iso = IsoCurveArg(surf, d, parameter);
    // The direction names the parameter held fixed, so the curve runs along the other one. 1 - d
    // finds it, which relies on kU and kV being 0 and 1.
    const ParameterRange& range = SmoothSurfaceArg(surf).range(1 - d);
    const Interval part = options && options->have_interval
                              ? PartArg(range, FromApi(options->interval))
                              : range.interval;
    // The curve is handed back whole; a wanted interval affects only the one reported below.
    HandBack(CurveEntity::Create(iso.curve), curve);
    // Converts from the surface's parameters to the curve's: a part [0, 2] with a scale of 3
    // becomes [0, 6].
    HandBackIfWanted(Interval{part.low * iso.scale, part.high * iso.scale}, interval);
  });
}

QK_ERROR_code_t QK_SURF_make_sheet_body(QK_SURF_t surf, QK_UVBOX_t box, QK_BODY_t* body) {
  return Entry(__func__, [&] {
    // Also proves that the tag is a surface, which lets the next line wrap it directly.
    const UvBox part = PartArg(SmoothSurfaceArg(surf), FromApi(box));
    HandBack(MakeSheetOver(SurfaceEntity(surf), part), body);
  });
}

QK_ERROR_code_t QK_CURVE_embed_in_surf_2(QK_CURVE_t curve, QK_SURF_t surf,
                                         const QK_CURVE_embed_in_surf_2_o_t* options,
                                         int* n_spcurves, QK_SPCURVE_t** spcurves) {
  return Entry(__func__, [&] {
    // Taken as a copy, since it may be replaced by a part below and is then moved into the new
    // curve.
    BCurveData data = BCurveArg(curve);
    // The curve's points are read as u and v on the surface, so it must have exactly two
    // dimensions.
    Require(data.dimension == 2, QK_ERROR_wrong_geometry, curve);
    if (options && options->have_interval) {
      const Curve& whole = CurveEntity(curve).value();
      // Dereferenced without a test because BCurveArg has shown the curve to be a B-curve, which
      // has an exact form.
      data = *ExactBCurve(whole, PartArg(whole.range(), FromApi(options->interval)));
    }
    const auto uv_curve = std::make_shared<BCurve>(std::move(data));
    // Kinks are looked for only while the session's continuity check is on;
    // QK_SESSION_set_check_continuity decides that.
    Require(!session.check_continuity || FindDiscontinuities(*uv_curve, Continuity::kG1).empty(),
            QK_ERROR_not_smooth, curve);
    const auto embedded = std::make_shared<SpCurve>(Share(SmoothSurfaceArg(surf)), uv_curve);
    // There is always exactly one curve, handed back as an array to suit the call's signature.
    HandBack(std::array{CurveEntity::Create(embedded)}, n_spcurves, spcurves);
  });
}

QK_ERROR_code_t QK_CURVE_make_spcurves(QK_CURVE_t curve, QK_INTERVAL_t interval, QK_SURF_t surf,
                                       QK_LOGICAL_t, QK_LOGICAL_t same_sense, double tolerance,
                                       int* n_spcurves, QK_SPCURVE_t** spcurves) {
  return Entry(__func__, [&] {
    const Interval given = FromApi(interval);
    // An interval equal to a default one stands for the stretch that topology uses.
    // QK_CURVE_make_spcurves_2 has no such shortcut and takes its interval as given.
    const Interval part = given == Interval{} ? ExtentInUse(Arg<CurveEntity>(curve)) : given;
    HandBack(MakeSpCurves(curve, part, surf, same_sense, tolerance), n_spcurves, spcurves);
  });
}

QK_ERROR_code_t QK_CURVE_make_spcurves_2(QK_CURVE_t curve, QK_INTERVAL_t interval, QK_SURF_t surf,
                                         double tolerance,
                                         const QK_CURVE_make_spcurves_2_o_t* options,
                                         int* n_spcurves, QK_SPCURVE_t** spcurves) {
  return Entry(__func__, [&] {
    // Without options the curves keep the sense of the source.
    const bool same_sense = !options || options->same_sense;
    HandBack(MakeSpCurves(curve, FromApi(interval), surf, same_sense, tolerance), n_spcurves,
             spcurves);
  });
}

QK_ERROR_code_t QK_CURVE_project(int n_curves, const QK_CURVE_t* curves,
                                 const QK_INTERVAL_t* intervals, int n_targets,
                                 const QK_ENTITY_t* targets, const QK_CURVE_project_o_t* options,
                                 QK_CURVE_project_r_t* results, QK_ENTITY_track_r_t* tracking) {
  return Entry(__func__, [&] {
    RequirePointers(results);
    const auto wishes = OptionsOr(options, QK_CURVE_project_o_default());
    // Plain projection is the one function offered, and a direction of projection is refused, not
    // ignored.
    Require(wishes.function == QK_project_function_project && !wishes.have_direction,
            QK_ERROR_bad_option);
    const QK_INTERVAL_t* interval = ArrayArg(n_curves, intervals).data();
    std::vector<QK_CURVE_projection_t> projections;
    Tracking tracks;
    // Results come curve by curve, then target by target: two curves and three targets give the
    // pairs 0-0, 0-1, 0-2, 1-0, 1-1, 1-2, each with any number of projections.
    for (const CurveEntity curve : Args<CurveEntity>(n_curves, curves)) {
      // The interval pointer steps once per curve, so this has to stay outside the loop over the
      // targets.
      const Interval part = PartArg(Untrimmed(curve.value()).range(), FromApi(*interval++));
      for (const Tag target : ArrayArg(n_targets, targets)) {
        for (const SpCurveFit& fit :
             Project(curve.value(), part, SmoothSurfaceArg(target), wishes)) {
          const CurveEntity made = CurveEntity::Create(fit.curve);
          projections.push_back({made.tag(), ToApi(fit.curve->interval()), target});
          // Both the curve and the surface are recorded as origins of the new curve.
          tracks.Derived({curve, Entity(target)}, made);
        }
      }
    }
    HandBack(tracks, tracking);
    HandBack(projections, &results->n_projections, &results->projections);
  });
}

QK_ERROR_code_t QK_CURVE_project_r_f(QK_CURVE_project_r_t* results) {
  return Entry(__func__, [&] {
    Release(Pointee(results).projections);
    // The count is cleared along with the array, so that the record reads as empty.
    results->n_projections = 0;
  });
}

QK_ERROR_code_t QK_CURVE_spin(QK_CURVE_t curve, const QK_AXIS_t* axis, QK_SURF_t* surf) {
  return Entry(__func__, [&] { HandBack(Spin(curve, Pointee(axis), std::nullopt), surf); });
}

QK_ERROR_code_t QK_CURVE_spin_2(QK_CURVE_t curve, const QK_AXIS_t* axis,
                                const QK_CURVE_spin_2_o_t* options, QK_SURF_t* surf) {
  return Entry(__func__, [&] {
    const auto wishes = OptionsOr(options, QK_CURVE_spin_2_o_default());
    // Simplifying is refused outright, so a caller who asks for it learns that it did not happen.
    Require(!wishes.simplify, QK_ERROR_bad_option);
    const auto part = wishes.have_interval ? std::optional(FromApi(wishes.interval)) : std::nullopt;
    HandBack(Spin(curve, Pointee(axis), part), surf);
  });
}

QK_ERROR_code_t QK_CURVE_sweep(QK_CURVE_t curve, QK_VECTOR_t direction, QK_SURF_t* surf) {
  return Entry(__func__, [&] {
    const CurvePtr profile = Arg<CurveEntity>(curve).shared();
    // The swept surface is built on the curve's shared geometry, not on its tag.
    HandBack(SurfaceEntity::Create(std::make_shared<Swept>(profile, DirectionArg(direction))),
             surf);
  });
}

QK_ERROR_code_t QK_POINT_make_helical_curve(QK_POINT_t point, const QK_AXIS_t* axis, int hand,
                                            QK_INTERVAL_t turns, double pitch, double spiral_pitch,
                                            double tolerance, QK_CURVE_t* curve,
                                            QK_INTERVAL_t* interval) {
  return Entry(__func__, [&] {
    // Must precede the uses of axis below, which dereference it directly.
    RequirePointers(axis, curve);
    Require(hand == QK_hand_left || hand == QK_hand_right, QK_ERROR_bad_value);
    Require(FromApi(turns).length() > kParameterResolution, QK_ERROR_empty_interval);
    const Vec3 start = Arg<PointEntity>(point).position(), direction = DirectionArg(axis->axis);
    // The part of the offset at right angles to the axis. With the axis along z through the origin
    // and the point (3, 4, 5), it is (3, 4, 0): the radius is 5, the helix is centred at (0, 0, 5)
    // and starts towards (0.6, 0.8, 0).
    const Vec3 radial = Rejection(start - FromApi(axis->location), direction);
    // A point on the axis has no radius and no starting direction, and normalising the offset
    // below would fail.
    Require(Norm(radial) > kLinearResolution, QK_ERROR_bad_value, point);
    const Helix helix{{start - radial, direction, Normalised(radial)},
                      Norm(radial),
                      FromApi(pitch),
                      FromApi(spiral_pitch),
                      hand == QK_hand_right};
    const CurveFit fit = FitHelix(helix, FromApi(turns), ToleranceArg(tolerance));
    // Checked before the curve is created, so a missed tolerance leaves nothing behind.
    Require(fit.deviation <= tolerance, QK_ERROR_tolerance_not_met);
    HandBack(CreateBCurve(fit.data), curve);
    HandBackIfWanted(turns, interval);
  });
}
