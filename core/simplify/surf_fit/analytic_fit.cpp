/*
 * Runs the least-squares fit that belongs to a surface's class on a copy of the estimate, so the
 * caller's record is left alone and a failed fit comes back empty, not half changed.
 */
#include "core/simplify/surf_fit/analytic_fit.h"

#include "core/simplify/fit/plane_fit.h"
#include "core/simplify/fit/surface_fit.h"

namespace qmr {
namespace {

constexpr double kEqualRadiiErrorGrowth = 4;

bool FitInPlace(std::span<const Vector3> points, analytic_su_t& fit) {
  switch (fit.surf_class) {
    case QK_CLASS_plane:
      return FitPlane(points, fit.point, fit.axis, fit.error);
    case QK_CLASS_cyl:
      return FitCylinder(points, fit.point, fit.axis, fit.radius, fit.error);
    case QK_CLASS_cone:
      // The fitted point is the apex, where the radius is 0; one left in the estimate would
      // otherwise survive into the result.
      fit.radius = 0;
      return FitCone(points, fit.point, fit.axis, fit.half_angle, fit.error);
    case QK_CLASS_sphere:
      return FitSphere(points, fit.point, fit.radius, fit.error);
    case QK_CLASS_torus:
      return FitTorus(points, fit.point, fit.axis, fit.major_radius, fit.radius, fit.error);
    default:
      return false;
  }
}

}  // namespace

analytic_su_t RefineFit(std::span<const Vector3> points, const analytic_su_t& estimate) {
  analytic_su_t fit = estimate;
  return FitInPlace(points, fit) ? fit : analytic_su_t{};
}

analytic_su_t RefitWithEqualRadii(std::span<const Vector3> points, const analytic_su_t& torus,
                                  double errors) {
  const double error = torus.error.max_error;
  if (torus.surf_class != QK_CLASS_torus ||
      std::abs(torus.major_radius - torus.radius) >= errors * error)
    return {};
  // With radii 10 and 9.9, an error of 0.06 and `errors` of 2, the gap of 0.1 is under 0.12, so a
  // fit starts from 9.95 for both. It is kept up to an error of 0.24.
  analytic_su_t horn = torus;
  horn.radius = (torus.major_radius + torus.radius) / 2;
  if (!FitTorusEqualRadii(points, horn.point, horn.axis, horn.radius, horn.error)) return {};
  horn.major_radius = horn.radius;
  return horn.error.max_error <= kEqualRadiiErrorGrowth * error ? horn : analytic_su_t{};
}

}  // namespace qmr
