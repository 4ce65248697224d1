/*
 * Creates points and curves from the records of the public interface, and reads those records
 * back. A create call checks the record's fields and then makes a new entity, while an ask call
 * first makes sure that the tag has exactly the class asked about. Checked directions and frames
 * may be normalised on the way in, so a record read back can differ from the one given. Both ways
 * to make a trimmed curve meet in CreateTrimmed, which keeps their rules the same.
 */
#include "qk/curve_forms.h"

#include "qdkernel/entry/geom/arguments.h"
#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/polyline.h"
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/measure/continuity.h"
#include "qdkernel/store/session.h"

using namespace qk;

namespace {

void CreateTrimmed(QK_CURVE_t basis_tag, QK_INTERVAL_t interval, QK_TRCURVE_t* trcurve) {
  const Curve& basis = CurveArg(basis_tag);
  // Checked against the basis's own range, not an untrimmed one, so trimming a trimmed curve is
  // held to the inner trim and its small overrun.
  const Interval bounds = IntervalArg(basis.range(), interval);
  // IntervalArg allows many periods, but a trimmed curve may cover its basis once at most. With a
  // period of 1, 0.5 to 1.5 passes and 0 to 2 is refused; the slack absorbs rounding in a full
  // turn.
  Require(!basis.periodic() || bounds.length() <= basis.period() + kParameterResolution,
          QK_ERROR_bad_parameter);
  HandBackNew<TrimmedCurve>(trcurve, Share(basis), bounds);
}

}  // namespace

QK_ERROR_code_t QK_POINT_create(const QK_POINT_sf_t* form, QK_POINT_t* point) {
  // The point is made before HandBack tests the output pointer. If that is null, the undo scope of
  // Entry takes the point away again.
  return Entry(__func__,
               [&] { HandBack(PointEntity::Create(FromApi(Pointee(form).position)), point); });
}

QK_ERROR_code_t QK_POINT_ask(QK_POINT_t point, QK_POINT_sf_t* form) {
  return Entry(__func__, [&] { Pointee(form) = {ToApi(Arg<PointEntity>(point).position())}; });
}

QK_ERROR_code_t QK_LINE_create(const QK_LINE_sf_t* form, QK_LINE_t* line) {
  return Entry(__func__, [&] {
    RequirePointers(form);
    // A direction of (0, 0, 5) is stored, and later read back, as (0, 0, 1).
    HandBackNew<Line>(line, FromApi(form->location), DirectionArg(form->direction));
  });
}

QK_ERROR_code_t QK_LINE_ask(QK_LINE_t line, QK_LINE_sf_t* form) {
  return Entry(__func__, [&] {
    const Line& value = ValueArg<Line>(line);
    Pointee(form) = {ToApi(value.location()), ToApi(value.direction())};
  });
}

QK_ERROR_code_t QK_CIRCLE_create(const QK_CIRCLE_sf_t* form, QK_CIRCLE_t* circle) {
  return Entry(__func__, [&] {
    RequirePointers(form);
    HandBackNew<Circle>(circle, FrameArg(form->frame), PositiveArg(form->radius));
  });
}

QK_ERROR_code_t QK_CIRCLE_ask(QK_CIRCLE_t circle, QK_CIRCLE_sf_t* form) {
  return Entry(__func__, [&] {
    const Circle& value = ValueArg<Circle>(circle);
    Pointee(form) = {ToApi(value.frame()), value.radius()};
  });
}

QK_ERROR_code_t QK_ELLIPSE_create(const QK_ELLIPSE_sf_t* form, QK_ELLIPSE_t* ellipse) {
  return Entry(__func__, [&] {
    RequirePointers(form);
    HandBackNew<Ellipse>(ellipse, FrameArg(form->frame), PositiveArg(form->major_radius),
                         PositiveArg(form->minor_radius));
  });
}

QK_ERROR_code_t QK_ELLIPSE_ask(QK_ELLIPSE_t ellipse, QK_ELLIPSE_sf_t* form) {
  return Entry(__func__, [&] {
    const Ellipse& value = ValueArg<Ellipse>(ellipse);
    Pointee(form) = {ToApi(value.frame()), value.major_radius(), value.minor_radius()};
  });
}

QK_ERROR_code_t QK_SPCURVE_create(const QK_SPCURVE_sf_t* form, QK_SPCURVE_t* spcurve) {
  return Entry(__func__, [&] {
    const Surface& surface = SurfaceArg(Pointee(form).surf);
    // Must be a BCurve itself: another class of curve is refused, even a trimmed one with a BCurve
    // as its basis.
    const BCurve& uv_curve = ValueArg<BCurve>(form->curve);
    Require(surface.kind() != QK_CLASS_mesh, QK_ERROR_not_for_meshes, form->surf);
    // The curve lives in the parameter plane of the surface, so it must have two dimensions.
    Require(uv_curve.is_2d(), QK_ERROR_wrong_geometry, form->curve);
    // The search for breaks runs only when the session asks for it, as the first operand ends the
    // test otherwise.
    Require(!session.check_continuity || FindDiscontinuities(uv_curve, Continuity::kG1).empty(),
            QK_ERROR_not_smooth, form->curve);
    HandBackNew<SpCurve>(spcurve, Share(surface), Share(uv_curve));
  });
}

QK_ERROR_code_t QK_SPCURVE_ask(QK_SPCURVE_t spcurve, QK_SPCURVE_sf_t* form) {
  return Entry(__func__, [&] {
    const std::vector<Tag> tags = DependentsArg<SpCurve>(spcurve);
    // Relies on SpCurve listing its surface first and its curve second, in the order of the
    // record. A change to that order would swap the two tags without an error.
    Pointee(form) = {tags[0], tags[1]};
  });
}

QK_ERROR_code_t QK_TRCURVE_create(const QK_TRCURVE_sf_t* form, QK_TRCURVE_t* trcurve) {
  return Entry(__func__, [&] {
    RequirePointers(form);
    CreateTrimmed(form->basis_curve, form->interval, trcurve);
  });
}

QK_ERROR_code_t QK_TRCURVE_ask(QK_TRCURVE_t trcurve, QK_TRCURVE_sf_t* form) {
  return Entry(__func__, [&] {
    Pointee(form) = {DependentsArg<TrimmedCurve>(trcurve)[0], ToApi(CurveArg(trcurve).interval())};
  });
}

void CRTRCU(const QK_CURVE_t* basis_curve, const double* low, const double* high,
            QK_TRCURVE_t* trcurve, QK_ERROR_code_t* failure) {
  // The pointers are read inside Entry, so a null one becomes an error code like any other
  // failure.
  const QK_ERROR_code_t code = Entry(__func__, [&] {
    CreateTrimmed(Pointee(basis_curve), {Pointee(low), Pointee(high)}, trcurve);
  });
  // Success is reported here too. The code exists only once Entry has returned, so it is written
  // outside the call.
  HandBackIfWanted(code, failure);
}

QK_ERROR_code_t QK_PLINE_create(const QK_PLINE_sf_t* form, QK_PLINE_t* pline) {
  return Entry(__func__, [&] {
    RequirePointers(form);
    std::vector<Vec3> points = PositionsArg(form->n_positions, form->positions);
    // Must come first, because front() below needs at least one point.
    Require(points.size() >= 2, QK_ERROR_too_few_points);
    // Refuses a list in which every point equals the first. Points A, A, A count 3 of 3 and fail,
    // while A, B, A count 2 of 3 and pass.
    Require(std::ranges::count(points, points.front()) < std::ssize(points),
            QK_ERROR_coincident_points);
    HandBackNew<Polyline>(pline, std::move(points), form->closed, FromApi(form->base_parameter));
  });
}

QK_ERROR_code_t QK_PLINE_ask(QK_PLINE_t pline, QK_PLINE_sf_t* form) {
  return Entry(__func__, [&] {
    const Polyline& value = ValueArg<Polyline>(pline);
    // The positions are copied into a new array that belongs to the caller. The low end of the
    // interval serves as the base parameter.
    Pointee(form) = {static_cast<int>(value.points().size()),
                     ArrayForCaller<QK_VECTOR_t>(value.points()), ToApi(value.closed()),
                     value.interval().low};
  });
}
