/*
 * Translates between the kernel's standard forms for geometry and separate values, in both
 * directions. The inquiries give AskFields a kernel function and a small lambda that picks fields
 * from the form it fills, and the results are assigned to the caller's outputs. The creators
 * assemble a form in braces and pass it on, most of them through Create. Some inquiries clear
 * their outputs first and others leave them untouched on failure, so callers must know which kind
 * they are using.
 */
#include "core/kernel/forms.h"

#include <tuple>

#include "core/kernel/conventions.h"
#include "core/kernel/curve.h"
#include "qk/attachment.h"
#include "qk/derived_geom.h"

namespace qmr::ToQKApi {
namespace {

// Copies the fields that `pick` ties together to the outputs, if the inquiry succeeds.
template <class Form>
int AskFields(int (*ask)(Tag, Form*), Tag geom, auto pick, auto&... outputs) {
  // The form's type is deduced from the kernel function's signature, which is why callers never
  // name it.
  Form form;
  const int code = AskValue(form, ask, geom);
  // Fields and outputs are paired purely by position. Swapping two of the same type, such as a
  // radius and a half angle, would still compile and give wrong values. The picked references
  // point into the local form, so they have to be copied before it goes out of scope.
  if (code == QK_ERROR_none) std::tie(outputs...) = pick(form);
  return code;
}

// The outputs are cleared before the inquiry, so a failure leaves zeros where AskFields would
// leave the caller's earlier values.
int AskFieldsOrZeros(auto ask, Tag geom, auto pick, auto&... outputs) {
  ((outputs = {}), ...);
  return AskFields(ask, geom, pick, outputs...);
}

// The form parameter takes no part in type deduction. That lets callers pass a bare braced list,
// whose type then follows from the create function. The values in braces must be in the order of
// the form's fields.
template <class Form>
int Create(int (*create)(const Form*, Tag*), const std::type_identity_t<Form>& form, Tag& geom) {
  return create(&form, &geom);
}

}  // namespace

int AskLine(Tag line, Vector3& location, Vector3& direction) {
  return AskFields(
      QK_LINE_ask, line, [](auto& f) { return std::tie(f.location, f.direction); }, location,
      direction);
}

int AskCircle(Tag circle, Vector3& centre, Vector3& axis, double& radius) {
  const auto pick = [](auto& f) { return std::tie(f.frame.location, f.frame.axis, f.radius); };
  return AskFields(QK_CIRCLE_ask, circle, pick, centre, axis, radius);
}

int AskEllipse(Tag ellipse, Vector3& centre, Vector3& axis, Vector3& ref_direction,
               double& major_radius, double& minor_radius) {
  const auto pick = [](auto& f) {
    return std::tie(f.frame.location, f.frame.axis, f.frame.ref_direction, f.major_radius,
                    f.minor_radius);
  };
  return AskFields(QK_ELLIPSE_ask, ellipse, pick, centre, axis, ref_direction, major_radius,
                   minor_radius);
}

int AskPlane(Tag plane, Vector3& location, Vector3& normal) {
  const auto pick = [](auto& f) { return std::tie(f.frame.location, f.frame.axis); };
  return AskFields(QK_PLANE_ask, plane, pick, location, normal);
}

int AskCylinder(Tag cylinder, Vector3& location, Vector3& axis, double& radius) {
  const auto pick = [](auto& f) { return std::tie(f.frame.location, f.frame.axis, f.radius); };
  return AskFields(QK_CYL_ask, cylinder, pick, location, axis, radius);
}

int AskCone(Tag cone, Vector3& location, Vector3& axis, double& radius, double& half_angle) {
  const auto pick = [](auto& f) {
    return std::tie(f.frame.location, f.frame.axis, f.radius, f.half_angle);
  };
  return AskFields(QK_CONE_ask, cone, pick, location, axis, radius, half_angle);
}

int AskOffset(Tag offset, Tag& underlying_surf, double& distance) {
  const auto pick = [](auto& f) { return std::tie(f.underlying_surf, f.distance); };
  return AskFields(QK_OFFSET_ask, offset, pick, underlying_surf, distance);
}

// The two supports and their offsets are matched by index: offset_1 belongs to support_1 and
// offset_2 to support_2.
int AskBlendSurf(Tag blend, Tag& support_1, Tag& support_2, double& offset_1, double& offset_2) {
  const auto pick = [](auto& f) {
    return std::tie(f.supports[0], f.supports[1], f.offsets[0], f.offsets[1]);
  };
  return AskFields(QK_BLENDSF_ask, blend, pick, support_1, support_2, offset_1, offset_2);
}

// Leaves surf alone on failure, unlike AskSPCurve, which clears both of its outputs.
int AskSPCurveSurf(Tag spcurve, Tag& surf) {
  return AskFields(
      QK_SPCURVE_ask, spcurve, [](auto& f) { return std::tie(f.surf); }, surf);
}

int AskSPCurveCurve(Tag spcurve, Tag& uv_curve) {
  return AskFields(
      QK_SPCURVE_ask, spcurve, [](auto& f) { return std::tie(f.curve); }, uv_curve);
}

int AskSphere(Tag sphere, Vector3& centre, double& radius) {
  const auto pick = [](auto& f) { return std::tie(f.frame.location, f.radius); };
  return AskFieldsOrZeros(QK_SPHERE_ask, sphere, pick, centre, radius);
}

int AskTorus(Tag torus, Vector3& centre, Vector3& axis, double& major_radius,
             double& minor_radius) {
  const auto pick = [](auto& f) {
    return std::tie(f.frame.location, f.frame.axis, f.major_radius, f.minor_radius);
  };
  return AskFieldsOrZeros(QK_TORUS_ask, torus, pick, centre, axis, major_radius, minor_radius);
}

int AskSpun(Tag spun, Tag& profile, Vector3& axis_location, Vector3& axis_direction) {
  const auto pick = [](auto& f) { return std::tie(f.curve, f.axis.location, f.axis.axis); };
  return AskFieldsOrZeros(QK_SPUN_ask, spun, pick, profile, axis_location, axis_direction);
}

// Reuses AskSpun and drops the profile, so the axis outputs are zeroed on failure here too.
int AskSpunAxis(Tag spun, Vector3& axis_location, Vector3& axis_direction) {
  Tag profile;
  return AskSpun(spun, profile, axis_location, axis_direction);
}

int AskSwept(Tag swept, Tag& profile, Vector3& direction) {
  const auto pick = [](auto& f) { return std::tie(f.curve, f.direction); };
  return AskFieldsOrZeros(QK_SWEPT_ask, swept, pick, profile, direction);
}

int AskTRCurve(Tag trcurve, Tag& basis_curve, Interval& interval) {
  const auto pick = [](auto& f) { return std::tie(f.basis_curve, f.interval); };
  return AskFieldsOrZeros(QK_TRCURVE_ask, trcurve, pick, basis_curve, interval);
}

int AskSPCurve(Tag spcurve, Tag& uv_curve, Tag& surf) {
  const auto pick = [](auto& f) { return std::tie(f.curve, f.surf); };
  return AskFieldsOrZeros(QK_SPCURVE_ask, spcurve, pick, uv_curve, surf);
}

// Evaluates the basis curve at the two ends of the trimming interval and compares points in space.
// A trimmed curve without a basis curve has no ends to test, so the answer is false with no error.
int IsTRCurveEndAt(Tag trcurve, const Vector3& position, bool& at_end) {
  at_end = false;
  Tag basis;
  Interval interval;
  if (int code = AskTRCurve(trcurve, basis, interval); code || basis == kNullTag) return code;
  // Stops at the first end that matches, so the high end isn't evaluated when the low one already
  // coincides.
  for (int end = 0; end < 2 && !at_end; ++end) {
    Vector3 point;
    if (int code = Curve::Eval(basis, interval[end], point)) return code;
    at_end = PointsCoincide(point, position);
  }
  return QK_ERROR_none;
}

int AskPointPart(Tag point, Tag& part) { return QK_POINT_ask_part(point, &part); }

int AskPointVertex(Tag point, Tag& vertex) { return QK_POINT_ask_vertex(point, &vertex); }

int CreatePoint(const Vector3& position, Tag& point) {
  point = kNullTag;
  return Create(QK_POINT_create, {position}, point);
}

int CreateLine(const Vector3& location, const Vector3& direction, Tag& line) {
  return Create(QK_LINE_create, {location, direction}, line);
}

int CreateCircle(const Vector3& centre, const Vector3& axis, const Vector3& ref_direction,
                 double radius, Tag& circle) {
  return Create(QK_CIRCLE_create, {{centre, axis, ref_direction}, radius}, circle);
}

int CreatePlane(const QK_FRAME_t& frame, Tag& plane) {
  return Create(QK_PLANE_create, {frame}, plane);
}

int CreatePlaneFromAxes(const Vector3& location, const Vector3& axis, const Vector3& ref_direction,
                        Tag& plane) {
  return CreatePlane({location, axis, ref_direction}, plane);
}

// A plane's frame needs a reference direction as well as a normal. Any perpendicular will do for
// the plane itself, but the caller has no say in how its parameters are oriented; use
// CreatePlaneFromAxes when that matters.
int CreatePlaneFromNormal(const Vector3& location, const Vector3& normal, Tag& plane) {
  return CreatePlane({location, normal, VectorPerpendicular(normal)}, plane);
}

int CreateSpcurve(const QK_SPCURVE_sf_t& form, Tag& spcurve, bool allow_kinks) {
  // The continuity check is switched off only when kinks are allowed. The object must be a named
  // variable, as an unnamed temporary would be destroyed before the create call runs.
  const ScopedSwitch unchecked(kCheckContinuity, false, allow_kinks);
  return AskValue(spcurve, QK_SPCURVE_create, &form);
}

int CreateSpcurveOnSurf(Tag uv_curve, Tag surf, Tag& spcurve, bool allow_kinks) {
  // The form lists the surface first, the reverse of this function's own parameter order. Both are
  // tags, so the compiler wouldn't notice a swap.
  return CreateSpcurve({surf, uv_curve}, spcurve, allow_kinks);
}

int CreateSwept(Tag profile, const Vector3& direction, Tag& swept) {
  swept = kNullTag;
  // The direction is scaled to unit length, so callers may pass a vector of any non-zero length:
  // (0, 0, 5) goes in as (0, 0, 1).
  return Create(QK_SWEPT_create, {profile, VectorUnit(direction)}, swept);
}

// Takes one of two routes. Without a range the surface is created from its form, using the profile
// as it stands. With one, the kernel spins just that interval of the profile, which is how
// RespinSpun builds the other sheet.
int CreateSpun(Tag profile, const Vector3& axis_location, const Vector3& axis_direction, Tag& spun,
               const Interval* range) {
  const QK_AXIS_t axis = {axis_location, VectorUnit(axis_direction)};
  if (!range) {
    spun = kNullTag;
    return Create(QK_SPUN_create, {profile, axis}, spun);
  }
  QK_CURVE_spin_2_o_t options = QK_CURVE_spin_2_o_default();
  // The interval is ignored by the kernel unless this flag is set with it.
  options.have_interval = true;
  options.interval = *range;
  return CallOn(QK_CURVE_spin_2, profile, &axis, &options, &spun);
}

}  // namespace qmr::ToQKApi
