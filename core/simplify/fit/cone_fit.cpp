// With h the height of a point along a line and rho its distance from it, a cone of half-angle
// alpha is h sin(alpha) + rho cos(alpha) = offset. Unlike a form based on the apex, this stays well
// conditioned as the cone nears a cylinder. The line points out of the cone, past its apex.
#include <cmath>

#include "core/simplify/fit/axis_geometry.h"
#include "core/simplify/fit/point_fit.h"
#include "core/simplify/fit/surface_fit.h"

namespace qmr {
namespace {

enum Parameter { kHalfAngle, kOffset, kA, kB, kPhi, kTheta, kParameters };

constexpr int kFreeAxisEvaluations = 1000;
constexpr int kGivenAxisEvaluations = 200;

Vector3 AxisPoint(const double* x) { return {0, x[kA], x[kB]}; }
AngleAxis Axis(const double* x) { return {x[kPhi], x[kTheta]}; }

double Residual(const Vector3& p, const double* x) {
  const Vector3 direction = Axis(x).direction;
  return VectorDot(p - AxisPoint(x), direction) * std::sin(x[kHalfAngle]) +
         DistanceToLine(p, AxisPoint(x), direction) * std::cos(x[kHalfAngle]) - x[kOffset];
}

void Gradient(double* gradient, const Vector3& p, const double* x) {
  const Vector3 origin = AxisPoint(x);
  const auto [direction, by_phi, by_theta] = Axis(x);
  const double sine = std::sin(x[kHalfAngle]), cosine = std::cos(x[kHalfAngle]);
  const double by_angle =
      VectorDot(p - origin, direction) * cosine - DistanceToLine(p, origin, direction) * sine;
  const Vector3 by_point =
      cosine * DistanceToLinePointGradient(p, origin, direction) - sine * direction;
  const Vector3 by_direction =
      cosine * DistanceToLineDirectionGradient(p, origin, direction) + sine * (p - origin);
  WriteGradient(gradient, {by_angle, -1, by_point.y, by_point.z, VectorDot(by_direction, by_phi),
                           VectorDot(by_direction, by_theta)});
}

// About a given axis the points are held in its frame, the axis along x, and only the half-angle
// and the offset vary.
constexpr int kAboutAxisParameters = kA;

double ResidualAboutAxis(const Vector3& p, const double* x) {
  return p.x * std::sin(x[kHalfAngle]) +
         std::sqrt(p.y * p.y + p.z * p.z) * std::cos(x[kHalfAngle]) - x[kOffset];
}

void GradientAboutAxis(double* gradient, const Vector3& p, const double* x) {
  const double across = std::sqrt(p.y * p.y + p.z * p.z);
  WriteGradient(gradient, {p.x * std::cos(x[kHalfAngle]) - across * std::sin(x[kHalfAngle]), -1});
}

bool IsProperHalfAngle(double angle) {
  return kAngularResolution <= angle && angle <= kHalfPi - kAngularResolution;
}

// Starts from the cone that has its apex at the frame's origin and opens against `outward`.
bool Fit(std::span<const Vector3> points, const FitFrame& frame, const Vector3& outward,
         Vector3& apex, Vector3& direction, double& half_angle, FitError& error) {
  const auto [phi, theta] = AxisAngles::Of(frame.LocalVector(outward));
  double x[kParameters] = {half_angle, 0, 0, 0, phi, theta};
  apex = direction = {};
  half_angle = 0;
  if (!SolvePointFit({frame.LocalPoints(points), Residual, Gradient}, x, {kHalfAngle, kParameters},
                     error, kFreeAxisEvaluations)) {
    return false;
  }

  // A negative half-angle is the same cone about the reversed line.
  const double fitted_angle = x[kHalfAngle];
  const double sense =
      -fitted_angle > kAngularResolution && fitted_angle + kHalfPi > kAngularResolution ? -1 : 1;
  const Vector3 line = sense * Axis(x).direction;
  half_angle = sense * x[kHalfAngle];
  const bool proper = IsProperHalfAngle(half_angle);
  // A rejected half-angle may have a sine at or near zero (a cone that is nearly a cylinder), which
  // would put the apex d / sin(alpha) at or near infinity. So a rejected cone is given the axis
  // point instead, as the fit about a given axis gives its foot, and never hands back a point that
  // is not a number.
  const double apex_height =
      proper && std::abs(x[kOffset]) >= kZeroLength ? x[kOffset] / std::sin(half_angle) : 0;
  apex = frame.WorldPoint(AxisPoint(x) + apex_height * line);
  direction = frame.WorldVector(-line);
  return proper;
}

}  // namespace

bool FitCone(std::span<const Vector3> points, Vector3& apex, Vector3& direction, double& half_angle,
             FitError& error) {
  return Fit(points, FitFrame(apex, direction), -direction, apex, direction, half_angle, error);
}

bool FitConeAboutAxis(std::span<const Vector3> points, Vector3 axis_point, Vector3 axis,
                      Vector3& apex, Vector3& direction, double& half_angle, FitError& error) {
  const Vector3 outward = VectorUnit(VectorDot(direction, axis) > 0 ? -axis : axis);
  const Vector3 foot = ProjectPointToLine(apex, axis_point, axis);
  const FitFrame frame(foot, outward);
  double x[kAboutAxisParameters] = {half_angle, 0};
  apex = direction = {};
  half_angle = 0;
  if (!SolvePointFit({frame.LocalPoints(points), ResidualAboutAxis, GradientAboutAxis}, x,
                     {kHalfAngle, kAboutAxisParameters}, error, kGivenAxisEvaluations)) {
    return false;
  }
  const double fitted_angle = x[kHalfAngle];
  const bool reversed =
      -fitted_angle > kAngularResolution && fitted_angle + kHalfPi > kAngularResolution;
  const Vector3 line = reversed ? -outward : outward;
  half_angle = reversed ? -fitted_angle : fitted_angle;
  const bool proper = IsProperHalfAngle(half_angle);
  apex = proper && std::abs(x[kOffset]) >= kZeroLength
             ? foot + (x[kOffset] / std::sin(half_angle)) * line
             : foot;
  direction = -line;
  return proper;
}

}  // namespace qmr
