/*
 * Fits a cylinder to points by least squares on the distance of each point from the axis, less the
 * radius. The public functions pick which consecutive parameters may vary; Fit then solves for
 * them in a frame built at the estimated axis and takes the result back to world coordinates. When
 * the radius alone is free, FitRadius works in the caller's coordinates instead. The iteration
 * starts from the geometry passed in, so that must hold an estimate.
 */
#include <optional>

#include "core/simplify/fit/axis_geometry.h"
#include "core/simplify/fit/point_fit.h"
#include "core/simplify/fit/surface_fit.h"

namespace qmr {
namespace {

// In the fit's frame the axis passes through (0, a, b), so four numbers fix it.
enum Parameter { kRadius, kA, kB, kPhi, kTheta, kParameters };

// A range runs up to, but not including, its second parameter, so {kA, kPhi} frees kA and kB.
// Parameters that are freed together must therefore be neighbours in Parameter.
constexpr FreeParameters kFitCylinderPosition{kA, kPhi};
constexpr FreeParameters kFitCylinderPositionAndDirection{kA, kParameters};
constexpr FreeParameters kFitCylinderPositionAndRadius{kRadius, kPhi};
constexpr FreeParameters kFitWholeCylinder{kRadius, kParameters};

// Sliding this point along the axis changes no distance, so its first coordinate stays 0 rather
// than being a parameter without effect.
Vector3 AxisPoint(const double* x) { return {0, x[kA], x[kB]}; }

// The axis by its angles, or, when they are not fitted, the one that it was given.
struct CylinderAxis {
  Vector3 Direction(const double* x) const {
    return fixed ? *fixed : AngleAxis(x[kPhi], x[kTheta]).direction;
  }

  // Set when kPhi is not free; the angles in x then have no say in the direction.
  std::optional<Vector3> fixed;
};

bool Fit(std::span<const Vector3> points, FreeParameters free, Vector3& axis_point,
         Vector3& direction, double& radius, FitError& error) {
  const FitFrame frame(axis_point, VectorUnit(direction));
  Vector3 local_direction = frame.LocalVector(direction);
  VectorNormalise(local_direction);
  const auto [phi, theta] = AxisAngles::Of(frame.LocalVector(direction));
  const CylinderAxis axis{free.Includes(kPhi) ? std::nullopt : std::optional(local_direction)};
  const auto residual = [&](const Vector3& p, const double* x) {
    return DistanceToLine(p, AxisPoint(x), axis.Direction(x)) - x[kRadius];
  };
  const auto gradient = [&](double* gradient, const Vector3& p, const double* x) {
    const AngleAxis angles(x[kPhi], x[kTheta]);
    const Vector3 along = axis.Direction(x);
    const Vector3 by_point = DistanceToLinePointGradient(p, AxisPoint(x), along);
    const Vector3 by_direction = DistanceToLineDirectionGradient(p, AxisPoint(x), along);
    // The angles act only through the direction, hence the chain rule. by_point.x is left out
    // because AxisPoint holds that coordinate at 0.
    WriteGradient(gradient, {-1, by_point.y, by_point.z, VectorDot(by_direction, angles.by_phi),
                             VectorDot(by_direction, angles.by_theta)});
  };
  double x[kParameters] = {radius, 0, 0, phi, theta};
  const bool fitted =
      SolvePointFit({frame.LocalPoints(points), residual, gradient}, x, free, error);
  // Only freed geometry is overwritten, with zeros on failure; what was held keeps the caller's
  // value.
  if (free.Includes(kRadius)) radius = fitted ? x[kRadius] : 0;
  if (free.Includes(kA)) axis_point = fitted ? frame.WorldPoint(AxisPoint(x)) : Vector3{};
  if (free.Includes(kPhi)) direction = fitted ? frame.WorldVector(axis.Direction(x)) : Vector3{};
  return fitted;
}

// About the given axis, in the caller's own coordinates.
bool FitRadius(std::span<const Vector3> points, const Vector3& axis_point, const Vector3& direction,
               double& radius, FitError& error) {
  // This is linear in the radius, so the least-squares answer is the mean distance: 2, 3 and 4
  // give 3.
  const auto residual = [&](const Vector3& p, const double* x) {
    return DistanceToLine(p, axis_point, direction) - x[kRadius];
  };
  const auto gradient = [](double* gradient, const Vector3&, const double*) { *gradient = -1; };
  double x[] = {radius};
  const bool fitted = SolvePointFit({points, residual, gradient}, x, {kRadius, kA}, error);
  radius = fitted ? x[kRadius] : 0;
  return fitted;
}

}  // namespace

bool FitCylinder(std::span<const Vector3> points, Vector3& axis_point, Vector3& direction,
                 double& radius, FitError& error) {
  return Fit(points, kFitWholeCylinder, axis_point, direction, radius, error);
}

bool FitCylinderConstrained(std::span<const Vector3> points, CylinderFreedom free,
                            Vector3& axis_point, Vector3& direction, double& radius,
                            FitError& error) {
  const auto fit = [&](FreeParameters parameters) {
    return Fit(points, parameters, axis_point, direction, radius, error);
  };
  // With the position held, only the radius can be fitted: a free direction, or nothing free, is
  // refused.
  if (!free.position)
    return !free.direction && free.radius &&
           FitRadius(points, axis_point, direction, radius, error);
  if (free.direction)
    return fit(free.radius ? kFitWholeCylinder : kFitCylinderPositionAndDirection);
  return fit(free.radius ? kFitCylinderPositionAndRadius : kFitCylinderPosition);
}

}  // namespace qmr
