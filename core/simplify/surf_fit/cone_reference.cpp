/*
 * Turns heights along the axis, measured from the apex, into radii by the tangent of the half
 * angle.
 */
#include "core/simplify/surf_fit/cone_reference.h"

#include <algorithm>

#include "core/frame/version.h"

namespace qmr {
namespace {

constexpr double kBehindApex = 1e-11;
constexpr double kApexRadius = 1e-7;

}  // namespace

bool ConeReference(std::span<const Vector3> points, Vector3 apex, const Vector3& axis,
                   double half_angle, int version, Vector3& location, double& radius,
                   double* far_radius) {
  // `apex` is a copy, so a caller may pass one variable as both apex and `location` without this
  // line wiping the input.
  location = {};
  radius = 0;
  if (points.empty()) return false;
  const auto height = [&](const Vector3& p) { return VectorDot(p - apex, axis); };
  const auto [nearest, farthest] = std::ranges::minmax(points, {}, height);
  const double slope = std::tan(half_angle), least = height(nearest);
  if (far_radius) *far_radius = slope * height(farthest);

  const bool passes_apex = least < -kBehindApex;
  if (passes_apex && !VersionAtLeast(version, Release(33, 1))) return false;
  location = apex;
  // At 45 degrees, a nearest point at height 2 gives a radius of 2 and moves the location 2 along
  // the axis.
  if (!passes_apex && slope * least > kApexRadius) {
    location += least * axis;
    radius = slope * least;
  }
  return true;
}

}  // namespace qmr
