/*
 * Expresses an axis in numbers that an iterative fit can vary. FitFrame carries points into
 * coordinates along a first guess of the axis and back, while AxisAngles and AngleAxis convert
 * between a direction and two angles. The gradients take the direction as a free unit vector, so a
 * fit gets its rates by dotting them with by_phi and by_theta.
 */
#include "core/simplify/fit/axis_geometry.h"

#include <algorithm>
#include <cmath>

namespace qmr {
namespace {

// How fast a point leaves a line when it moves along each coordinate axis.
Vector3 DepartureRates(const Vector3& direction) {
  // Rounding can lift a squared cosine just above 1, whose root would not be a number.
  const auto sine = [](double cosine) { return std::sqrt(1 - std::min(1.0, Square(cosine))); };
  return {sine(direction.x), sine(direction.y), sine(direction.z)};
}

}  // namespace

FitFrame::FitFrame(const Vector3& origin, const Vector3& unit_axis)
    : origin_(origin), x_(unit_axis), z_(-VectorPerpendicular(unit_axis)) {
  y_ = VectorUnit(VectorCross(z_, x_));
}

std::vector<Vector3> FitFrame::LocalPoints(std::span<const Vector3> points) const {
  std::vector<Vector3> local;
  local.reserve(points.size());
  for (const Vector3& point : points) local.push_back(LocalPoint(point));
  return local;
}

AxisAngles AxisAngles::Of(const Vector3& direction) {
  const auto [x, y, z] = VectorUnit(direction);
  // Near a pole x and y are mere rounding noise, so the azimuth is fixed: (0, 0, -2) gives phi 0
  // and theta pi.
  const bool at_pole = std::abs(x) < kZeroLength && std::abs(y) < kZeroLength;
  return {at_pole ? 0 : std::atan2(y, x), std::atan2(std::sqrt(x * x + y * y), z)};
}

AngleAxis::AngleAxis(double phi, double theta) {
  const double cos_phi = std::cos(phi), sin_phi = std::sin(phi);
  const double cos_theta = std::cos(theta), sin_theta = std::sin(theta);
  direction = {cos_phi * sin_theta, sin_phi * sin_theta, cos_theta};
  by_phi = {-sin_phi * sin_theta, cos_phi * sin_theta, 0};
  by_theta = {cos_phi * cos_theta, sin_phi * cos_theta, -sin_theta};
}

Vector3 DistanceToLinePointGradient(const Vector3& p, const Vector3& origin,
                                    const Vector3& direction) {
  const Vector3 radial = VectorAcross(p - origin, direction);
  const double distance = VectorLength(radial);
  return distance < kZeroLength ? DepartureRates(direction) : -radial / distance;
}

Vector3 DistanceToLineDirectionGradient(const Vector3& p, const Vector3& origin,
                                        const Vector3& direction) {
  // With p - origin = (3, 4, 0) and the direction along x, height is 3, distance 4 and the
  // gradient (-2.25, -3, 0).
  const double height = VectorDot(p - origin, direction);
  const double distance = DistanceToLine(p, origin, direction);
  return distance < kZeroLength ? height * DepartureRates(direction)
                                : -height * (p - origin) / distance;
}

CircleDistance::CircleDistance(const Vector3& p, const Vector3& centre, const Vector3& axis,
                               double radius)
    : distance(DistanceToCircle(p, centre, axis, radius)) {
  if (IsOnCircle()) return;
  const double height = VectorDot(p - centre, axis);
  const double beyond = DistanceToLine(p, centre, axis) - radius;
  // The distance is the hypotenuse of beyond and height: legs of 4 and 3 give 5, and by_radius
  // -0.8.
  by_centre = (beyond * DistanceToLinePointGradient(p, centre, axis) - height * axis) / distance;
  axis_rate = beyond * DistanceToLineDirectionGradient(p, centre, axis) + height * (p - centre);
  by_axis = axis_rate / distance;
  by_radius = -beyond / distance;
}

}  // namespace qmr
