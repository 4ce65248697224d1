#include "core/simplify/fit/axis_geometry.h"
#include "core/simplify/fit/point_fit.h"
#include "core/simplify/fit/surface_fit.h"

namespace qmr {
namespace {

// In the fit's frame the axis passes through (0, a, b), so four numbers fix it.
enum Parameter { kRadius, kA, kB, kPhi, kTheta, kParameters };

constexpr FreeParameters kFitCylinderRadius{kRadius, kA};
constexpr FreeParameters kFitCylinderPosition{kA, kPhi};
constexpr FreeParameters kFitCylinderPositionAndDirection{kA, kParameters};
constexpr FreeParameters kFitCylinderPositionAndRadius{kRadius, kPhi};
constexpr FreeParameters kFitWholeCylinder{kRadius, kParameters};

Vector3 AxisPoint(const double* x) { return {0, x[kA], x[kB]}; }
AngleAxis Axis(const double* x) { return {x[kPhi], x[kTheta]}; }

double Residual(const Vector3& p, const double* x) {
  return DistanceToLine(p, AxisPoint(x), Axis(x).direction) - x[kRadius];
}

void Gradient(double* gradient, const Vector3& p, const double* x) {
  const AngleAxis axis = Axis(x);
  const Vector3 by_point = DistanceToLinePointGradient(p, AxisPoint(x), axis.direction);
  const Vector3 by_direction = DistanceToLineDirectionGradient(p, AxisPoint(x), axis.direction);
  WriteGradient(gradient, {-1, by_point.y, by_point.z, VectorDot(by_direction, axis.by_phi),
                           VectorDot(by_direction, axis.by_theta)});
}

bool Fit(std::span<const Vector3> points, FreeParameters free, Vector3& axis_point,
         Vector3& direction, double& radius, FitError& error) {
  const FitFrame frame(axis_point, VectorUnit(direction));
  const auto [phi, theta] = AxisAngles::Of(frame.LocalVector(direction));
  double x[kParameters] = {radius, 0, 0, phi, theta};
  const bool fitted =
      SolvePointFit({frame.LocalPoints(points), Residual, Gradient}, x, free, error);
  if (free.Includes(kRadius)) radius = fitted ? x[kRadius] : 0;
  if (free.Includes(kA)) axis_point = fitted ? frame.WorldPoint(AxisPoint(x)) : Vector3{};
  if (free.Includes(kPhi)) direction = fitted ? frame.WorldVector(Axis(x).direction) : Vector3{};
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
  if (!free.position) return !free.direction && free.radius && fit(kFitCylinderRadius);
  if (free.direction)
    return fit(free.radius ? kFitWholeCylinder : kFitCylinderPositionAndDirection);
  return fit(free.radius ? kFitCylinderPositionAndRadius : kFitCylinderPosition);
}

}  // namespace qmr
