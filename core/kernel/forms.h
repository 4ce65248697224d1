// Geometry read and made through its standard forms. conventions.h says what all wrappers do alike.
#pragma once

#include <span>
#include <vector>

#include "core/math/interval.h"
#include "core/math/tag.h"
#include "qk/curve_forms.h"
#include "qk/surf_forms.h"

namespace qmr::ToQKApi {

// ---- The fields of a form. These leave their outputs alone on failure. ----

int AskLine(Tag line, Vector3& location, Vector3& direction);
int AskCircle(Tag circle, Vector3& centre, Vector3& axis, double& radius);
int AskEllipse(Tag ellipse, Vector3& centre, Vector3& axis, Vector3& ref_direction,
               double& major_radius, double& minor_radius);
int AskPlane(Tag plane, Vector3& location, Vector3& normal);
int AskCylinder(Tag cylinder, Vector3& location, Vector3& axis, double& radius);
int AskCone(Tag cone, Vector3& location, Vector3& axis, double& radius, double& half_angle);
int AskOffset(Tag offset, Tag& underlying_surf, double& distance);
int AskBlendSurf(Tag blend, Tag& support_1, Tag& support_2, double& offset_1, double& offset_2);
int AskSPCurveSurf(Tag spcurve, Tag& surf);
int AskSPCurveCurve(Tag spcurve, Tag& uv_curve);

// Appends the positions. A closed polyline does not repeat its first.
int AskPline(Tag pline, std::vector<Vector3>& positions, double* base_parameter = nullptr,
             bool* closed = nullptr);

// ---- These zero theirs. ----

int AskSphere(Tag sphere, Vector3& centre, double& radius);
int AskTorus(Tag torus, Vector3& centre, Vector3& axis, double& major_radius, double& minor_radius);
int AskSpun(Tag spun, Tag& profile, Vector3& axis_location, Vector3& axis_direction);
int AskSpunAxis(Tag spun, Vector3& axis_location, Vector3& axis_direction);
int AskSwept(Tag swept, Tag& profile, Vector3& direction);
int AskTRCurve(Tag trcurve, Tag& basis_curve, Interval& interval);
int AskSPCurve(Tag spcurve, Tag& uv_curve, Tag& surf);

// Both ends of a closed polyline are its first position.
int AskPlineEnds(Tag pline, Vector3& first, Vector3& last, bool& closed);

// Whether either end of a trimmed curve coincides with the position.
int IsTRCurveEndAt(Tag trcurve, const Vector3& position, bool& at_end);

// ---- Whole forms, just as the kernel has them ----

inline int AskPointForm(Tag point, QK_POINT_sf_t& form) { return QK_POINT_ask(point, &form); }
inline int AskPlaneForm(Tag plane, QK_PLANE_sf_t& form) { return QK_PLANE_ask(plane, &form); }
inline int AskCylForm(Tag cylinder, QK_CYL_sf_t& form) { return QK_CYL_ask(cylinder, &form); }
inline int AskConeForm(Tag cone, QK_CONE_sf_t& form) { return QK_CONE_ask(cone, &form); }
inline int AskSphereForm(Tag sphere, QK_SPHERE_sf_t& form) { return QK_SPHERE_ask(sphere, &form); }
inline int AskTorusForm(Tag torus, QK_TORUS_sf_t& form) { return QK_TORUS_ask(torus, &form); }
inline int AskOffsetForm(Tag offset, QK_OFFSET_sf_t& form) { return QK_OFFSET_ask(offset, &form); }
inline int AskSPCurveForm(Tag spcurve, QK_SPCURVE_sf_t& form) {
  return QK_SPCURVE_ask(spcurve, &form);
}
// The positions are the caller's to free.
inline int AskPlineForm(Tag pline, QK_PLINE_sf_t& form) { return QK_PLINE_ask(pline, &form); }

inline int CreatePlaneFromForm(const QK_PLANE_sf_t& form, Tag& plane) {
  return QK_PLANE_create(&form, &plane);
}
inline int CreateCylFromForm(const QK_CYL_sf_t& form, Tag& cylinder) {
  return QK_CYL_create(&form, &cylinder);
}
inline int CreateConeFromForm(const QK_CONE_sf_t& form, Tag& cone) {
  return QK_CONE_create(&form, &cone);
}
inline int CreateSphereFromForm(const QK_SPHERE_sf_t& form, Tag& sphere) {
  return QK_SPHERE_create(&form, &sphere);
}
inline int CreateTorusFromForm(const QK_TORUS_sf_t& form, Tag& torus) {
  return QK_TORUS_create(&form, &torus);
}
inline int CreateOffsetFromForm(const QK_OFFSET_sf_t& form, Tag& offset) {
  return QK_OFFSET_create(&form, &offset);
}

// Null for an orphan.
int AskPointPart(Tag point, Tag& part);
int AskPointVertex(Tag point, Tag& vertex);

// ---- New geometry. Points and swept, whole spun and SP-curve geometry preset their output. ----

int CreatePoint(const Vector3& position, Tag& point);
inline constexpr auto& CreatePointFromVector = CreatePoint;
inline constexpr auto& MakePoint = CreatePoint;

int CreateLine(const Vector3& location, const Vector3& direction, Tag& line);
int CreateCircle(const Vector3& centre, const Vector3& axis, const Vector3& ref_direction,
                 double radius, Tag& circle);
int CreatePlane(const QK_FRAME_t& frame, Tag& plane);
int CreatePlaneFromAxes(const Vector3& location, const Vector3& axis, const Vector3& ref_direction,
                        Tag& plane);
int CreatePlaneFromNormal(const Vector3& location, const Vector3& normal, Tag& plane);

// It is closed when the last position coincides with the first.
int CreatePolyline(std::span<const Vector3> positions, Tag& pline);

// With `allow_kinks` the session's continuity check is off for the call.
int CreateSpcurve(const QK_SPCURVE_sf_t& form, Tag& spcurve, bool allow_kinks = false);
int CreateSpcurveOnSurf(Tag uv_curve, Tag surf, Tag& spcurve, bool allow_kinks = false);

// Directions may have any length. With a range, only that much of the profile is spun, and a
// failure leaves `spun` as it was.
int CreateSwept(Tag profile, const Vector3& direction, Tag& swept);
int CreateSpun(Tag profile, const Vector3& axis_location, const Vector3& axis_direction, Tag& spun,
               const Interval* range = nullptr);

// ---- Geometry made from other geometry ----

// The other nappe of a cone, or of `form` when the tag is null, with its location at the apex.
// QK_ERROR_failed when it is so nearly a cylinder that it has no apex.
int MakeApexCone(Tag cone, const QK_CONE_sf_t* form, Tag& apex_cone);

// The mirror image of the cone in the plane of its location.
int ReverseCone(Tag cone, Tag& reversed);

// The sheet of a spun surface on the other side of the axis: the part of the profile beyond where
// it meets the axis, spun. Null, and no error, when the profile does not meet it.
int RespinSpun(Tag spun, Tag& other_sheet);

// The stretch of a polyline from one of its positions to another, along it or against it.
// QMR_ERROR_unsuitable_entity when either is not a position of it, or the way passes an open end.
int RebuildPolyline(Tag pline, const Vector3& from, const Vector3& to, bool forward, Tag& stretch);

// The SP-curves of a 2-D curve on a surface.
int EmbedCurveInSurf(Tag uv_curve, Tag surf, std::vector<Tag>& spcurves, bool allow_kinks);
int EmbedSPCurveForm(const QK_SPCURVE_sf_t& form, std::vector<Tag>& spcurves, bool allow_kinks);

// The same for a straight segment. With `snap_to_period`, one that spans a period to within a tenth
// is made to span it exactly, about the same middle.
int EmbedUVSegmentInSurf(Tag surf, Vector2 start, Vector2 end, std::vector<Tag>& spcurves,
                         bool snap_to_period);

}  // namespace qmr::ToQKApi
