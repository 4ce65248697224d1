/*
 * Gives a fitted surface a full frame, then works out parameters, partial derivatives and
 * distances from that frame by plain trigonometry. MakeSurfaceForm comes first, since the
 * evaluations read the axes it sets, y_direction among them. Most of them reduce a point to its
 * coordinates along those axes and its distance from the axis, which turns the problem into a flat
 * one in the half-plane through the axis. Only CreateAnalyticSurface calls on the kernel to make
 * anything, from the same frame and sizes.
 */
#include "core/simplify/surf_fit/surface_form.h"

#include <algorithm>

#include "core/kernel/forms.h"
#include "core/math/geometry/linear.h"
#include "qk/errors.h"

namespace qmr {
namespace {

constexpr double kNoDeviation = 10000;

// Turns the seam to the side of the axis that faces away from the reference point.
void SetAxialFrame(const analytic_su_t& fit, const Vector3* ref_point, AnalyticSurfForm& form) {
  form.axis = fit.axis;
  // The vector runs from the reference point to its foot on the axis, and on beyond it lies u = 0.
  // With the z axis through the origin and a reference point (3, 0, 5), the foot is (0, 0, 5) and
  // the direction (-1, 0, 0), so the point is at u = pi.
  form.ref_direction =
      ref_point ? RefDirectionTowards(
                      fit.axis, ProjectPointToLine(*ref_point, fit.point, fit.axis) - *ref_point)
                : VectorPerpendicular(fit.axis);
}

// Puts the reference point on the equator, a quarter turn from the seam.
void SetSphereFrame(const Vector3& centre, const Vector3* ref_point, AnalyticSurfForm& form) {
  // A point at the centre gives no outward direction to normalise, so the poles go along z.
  if (!ref_point || PointsCoincide(centre, *ref_point)) {
    form.axis = {0, 0, 1};
    form.ref_direction = VectorPerpendicular(form.axis);
    return;
  }
  const Vector3 outward = VectorUnit(*ref_point - centre);
  form.ref_direction = VectorPerpendicular(outward);
  // This makes y_direction, axis x ref_direction, equal to -outward, so the reference point has u
  // = -pi/2 and v = 0.
  form.axis = VectorCross(outward, form.ref_direction);
}

int CreateFromForm(const AnalyticSurfForm& form, Tag& surf) {
  const QK_FRAME_t frame{form.location, form.axis, form.ref_direction};
  switch (form.surf_class) {
    case QK_CLASS_plane:
      return ToQKApi::CreatePlaneFromForm({frame}, surf);
    case QK_CLASS_cyl:
      return ToQKApi::CreateCylFromForm({frame, form.radius}, surf);
    case QK_CLASS_cone:
      return ToQKApi::CreateConeFromForm({frame, form.radius, form.semi_angle}, surf);
    case QK_CLASS_sphere:
      return ToQKApi::CreateSphereFromForm({frame, form.radius}, surf);
    case QK_CLASS_torus:
      return ToQKApi::CreateTorusFromForm({frame, form.radius, form.minor_radius}, surf);
    default:
      return QK_ERROR_bad_value;
  }
}

// A point in the form's own frame, and its distance from the axis.
struct LocalPoint {
  LocalPoint(const AnalyticSurfForm& form, const Vector3& point)
      : x(VectorDot(point - form.location, form.ref_direction)),
        y(VectorDot(point - form.location, form.y_direction)),
        z(VectorDot(point - form.location, form.axis)),
        rho(std::sqrt(Square(x) + Square(y))) {}

  double Azimuth() const { return rho < kLinearResolution ? 0 : std::atan2(y, x); }

  // Members are initialised in this order, and rho is computed from x and y, so it has to stay
  // after them.
  double x, y, z, rho;
};

// How far the apex lies behind the location, against the axis: a radius of 2 at 45 degrees gives
// 2. The angle must not be 0.
double ApexDepth(const AnalyticSurfForm& cone) { return cone.radius / std::tan(cone.semi_angle); }

// Positive outside the cone. For radius 1 at 45 degrees, a point with rho 3 and z 0 gives 0.707 *
// 3 - 0.707 * (1 + 0), about 1.414.
double DistanceFromCone(const AnalyticSurfForm& cone, const LocalPoint& p) {
  return std::cos(cone.semi_angle) * p.rho - std::sin(cone.semi_angle) * (ApexDepth(cone) + p.z);
}

// The height of the point's foot on its ruling, measured from the apex, where the ruling ends.
double HeightOnCone(const AnalyticSurfForm& cone, const LocalPoint& p) {
  const double above_apex = p.z + ApexDepth(cone);
  // Moves from the point's own height by the axial part of its distance from the ruling. For
  // radius 1 at 45 degrees, rho 3 and z 0 give 0.5 * (3 - 1) + 1 = 2 above the apex, which is
  // returned as v = 1.
  const double foot = std::sin(cone.semi_angle) * (std::cos(cone.semi_angle) * p.rho -
                                                   std::sin(cone.semi_angle) * above_apex) +
                      above_apex;
  return std::max(foot, 0.0) - ApexDepth(cone);
}

double AngleRoundTube(const AnalyticSurfForm& torus, const LocalPoint& p) {
  const double outward = p.rho - torus.radius;
  // On the core circle the whole tube section is equally near, so the angle is taken as 0.
  const bool on_core = std::abs(p.z) < kLinearResolution && std::abs(outward) < kLinearResolution;
  const double angle = on_core ? 0 : std::atan2(p.z, outward);
  // A tube that does not cross the axis can be followed all the way round.
  if (torus.radius - torus.minor_radius >= -kLinearResolution) return angle;
  // The tube ends where it meets the axis.
  const double limit = std::acos(-torus.radius / torus.minor_radius);
  return std::min(std::max(angle, -limit), limit);
}

double SignedDistance(const AnalyticSurfForm& form, const Vector3& point) {
  const LocalPoint p(form, point);
  switch (form.surf_class) {
    case QK_CLASS_plane:
      return p.z;
    case QK_CLASS_cyl:
      return p.rho - form.radius;
    case QK_CLASS_cone:
      return DistanceFromCone(form, p);
    case QK_CLASS_sphere:
      return VectorDistance(point, form.location) - form.radius;
    // The torus: MaxDeviationFromForm has already turned away classes that are not analytic. With
    // radii 5 and 1, a point at rho 8 and z 4 is 5 from the core circle, and so 4 from the
    // surface.
    default:
      return std::sqrt(Square(p.z) + Square(p.rho - form.radius)) - form.minor_radius;
  }
}

}  // namespace

// The first cross product is square to both vectors, and the second turns it back into their
// plane: axis z and v = (3, 0, 4) give (0, 1, 0), then (1, 0, 0). A v with length must not lie
// along the axis.
Vector3 RefDirectionTowards(const Vector3& axis, const Vector3& v) {
  if (VectorLengthSquared(v) < kLinearResolutionSquared) return VectorPerpendicular(axis);
  return VectorUnit(VectorCross(VectorUnit(VectorCross(axis, VectorUnit(v))), axis));
}

bool MakeSurfaceForm(const analytic_su_t& fit, AnalyticSurfForm& form, const Vector3* ref_point) {
  form.surf_class = QK_CLASS_null;
  if (!IsAnalyticClass(fit.surf_class)) return false;
  form.surf_class = fit.surf_class;
  form.location = fit.point;
  switch (fit.surf_class) {
    case QK_CLASS_plane:
      SetAxialFrame(fit, nullptr, form);
      break;
    case QK_CLASS_cyl:
      SetAxialFrame(fit, ref_point, form);
      // Sliding the location along the axis leaves the cylinder unchanged and puts v = 0 level
      // with the reference point. A cone's location cannot slide like this, as its radius is
      // measured there.
      if (ref_point) form.location = ProjectPointToLine(*ref_point, fit.point, fit.axis);
      form.radius = fit.radius;
      break;
    case QK_CLASS_cone:
      SetAxialFrame(fit, ref_point, form);
      form.radius = fit.radius;
      form.semi_angle = fit.half_angle;
      break;
    case QK_CLASS_sphere:
      SetSphereFrame(fit.point, ref_point, form);
      form.radius = fit.radius;
      break;
    case QK_CLASS_torus:
      SetAxialFrame(fit, ref_point, form);
      // The names shift here: the fit's `radius` is the tube's, while the form's is the major one.
      form.radius = fit.major_radius;
      form.minor_radius = fit.radius;
      break;
  }
  form.y_direction = VectorCross(form.axis, form.ref_direction);
  return true;
}

bool CreateAnalyticSurface(const AnalyticSurfForm& form, Tag& surf) {
  surf = kNullTag;
  return CreateFromForm(form, surf) == QK_ERROR_none && surf != kNullTag;
}

// The cross product of the partials vanishes at a sphere's poles and a cone's apex, where by_u has
// no length.
bool FormPartials(const AnalyticSurfForm& form, double u, double v, Vector3& by_u, Vector3& by_v) {
  const Vector3 outward = std::cos(u) * form.ref_direction + std::sin(u) * form.y_direction;
  const Vector3 forward = std::cos(u) * form.y_direction - std::sin(u) * form.ref_direction;
  const Vector3 along_meridian = std::cos(v) * form.axis - std::sin(v) * outward;
  switch (form.surf_class) {
    case QK_CLASS_plane:
      by_u = form.ref_direction;
      by_v = form.y_direction;
      return true;
    case QK_CLASS_cyl:
      by_u = form.radius * forward;
      by_v = form.axis;
      return true;
    case QK_CLASS_cone:
      // v is height along the axis, not length along the ruling: radius 1 at 45 degrees has radius
      // 3 at v = 2.
      by_u = (form.radius + v * std::tan(form.semi_angle)) * forward;
      by_v = std::tan(form.semi_angle) * outward + form.axis;
      return true;
    case QK_CLASS_sphere:
      by_u = form.radius * std::cos(v) * forward;
      by_v = form.radius * along_meridian;
      return true;
    case QK_CLASS_torus:
      by_u = (form.radius + form.minor_radius * std::cos(v)) * forward;
      by_v = form.minor_radius * along_meridian;
      return true;
    default:
      return false;
  }
}

bool FormParameters(const AnalyticSurfForm& form, const Vector3& point, double& u, double& v) {
  const LocalPoint p(form, point);
  switch (form.surf_class) {
    case QK_CLASS_plane: {
      const Vector3 on_plane = ProjectPointToPlane(point, form.location, form.axis) - form.location;
      u = VectorDot(on_plane, form.ref_direction);
      v = VectorDot(on_plane, form.y_direction);
      return true;
    }
    case QK_CLASS_cyl: {
      const Vector3 foot = ProjectPointToLine(point, form.location, form.axis);
      const Vector3 across = point - foot;
      const bool on_axis = PointsCoincide(foot, point);
      u = on_axis ? 0 : std::atan2(VectorDot(across, form.y_direction),
                                   VectorDot(across, form.ref_direction));
      v = VectorDot(foot - form.location, form.axis);
      return true;
    }
    case QK_CLASS_cone:
      u = p.Azimuth();
      v = HeightOnCone(form, p);
      return true;
    case QK_CLASS_sphere: {
      const bool at_centre = PointsCoincide(point, form.location);
      u = at_centre ? 0 : std::atan2(p.y, p.x);
      // rho is never negative, so v stays within a quarter turn of the equator.
      v = at_centre ? 0 : std::atan2(p.z, p.rho);
      return true;
    }
    case QK_CLASS_torus:
      u = p.Azimuth();
      v = AngleRoundTube(form, p);
      return true;
    default:
      return false;
  }
}

bool MaxDeviationFromForm(const AnalyticSurfForm& form, std::span<const Vector3> points,
                          double& max_deviation) {
  max_deviation = kNoDeviation;
  if (!IsAnalyticClass(form.surf_class)) return false;
  max_deviation = 0;
  for (const Vector3& p : points)
    max_deviation = std::max(max_deviation, std::abs(SignedDistance(form, p)));
  return true;
}

}  // namespace qmr
