#include "core/simplify/fit/curve_on_surface_fit.h"

#include <algorithm>
#include <cmath>

#include "core/simplify/fit/axis_geometry.h"
#include "core/simplify/fit/point_fit.h"

namespace qmr {
namespace {

// A section of a sphere starts no nearer its pole than this, where the radius has no derivative.
constexpr double kMaxStartOffset = 0.99;
constexpr double kLatitudeCosine = 0.5;
constexpr double kUnboundedTubeAngle = 10 * kPi;

// Unlike std::clamp this is defined for crossed limits, which a malformed surface can give.
double Limited(double value, double low, double high) {
  return std::min(std::max(value, low), high);
}

double OtherLeg(double hypotenuse, double leg) {
  return std::sqrt(std::max(Square(hypotenuse) - Square(leg), 0.0));
}

double AngleOrZero(double sine, double cosine) {
  const bool vanishes =
      std::abs(sine) < kAngularResolution && std::abs(cosine) < kAngularResolution;
  return vanishes ? 0 : std::atan2(sine, cosine);
}

// The mean of two directions of one line, in the sense of the first.
Vector3 MeanDirection(const Vector3& a, const Vector3& b, bool same_sense) {
  return VectorUnit(same_sense ? a + b : a - b);
}

// A unit vector that turns in the plane of two others, with its derivative by the angle.
struct Spoke {
  Spoke(const Vector3& x, const Vector3& y, double angle)
      : outward(std::cos(angle) * x + std::sin(angle) * y),
        forward(std::cos(angle) * y - std::sin(angle) * x) {}

  Vector3 outward, forward;
};

double DistanceTo(const FittedCircle& circle, const Vector3& p) {
  return DistanceToCircle(p, circle.centre, circle.axis, circle.radius);
}
CircleDistance DerivativesTo(const FittedCircle& circle, const Vector3& p) {
  return {p, circle.centre, circle.axis, circle.radius};
}

// Finds the member of a family of curves that fits best. `x` holds the parameters to start from.
template <typename Family, size_t N, typename Curve>
bool FitMember(std::span<const Vector3> samples, const Family& family, auto residual, auto gradient,
               double (&x)[N], Curve& curve) {
  FitError error;
  const bool fitted =
      SolvePointFit({samples, std::bind_front(residual, family), std::bind_front(gradient, family)},
                    x, {0, N}, error);
  curve = fitted ? family.At(x) : Curve{};
  curve.max_error = error.max_error;
  return fitted;
}

// The rulings of a cone, by their angle round a section. Each is a point that turns round the
// section and a direction that turns round the axis, both as a mixture of two fixed vectors.
struct ConeRulings {
  FittedLine At(const double* angle) const {
    const double cosine = std::cos(*angle), sine = std::sin(*angle);
    return {centre + cosine * radial_x + sine * radial_y,
            along_axis + cosine * spread_x + sine * spread_y};
  }

  Vector3 centre, x, y;
  double radius;
  Vector3 radial_x, radial_y;  // The section's radius times x and y.
  Vector3 along_axis;          // The cosine of the half-angle times the axis,
  Vector3 spread_x, spread_y;  // and its sine times x and y.
  double spread;
};

double ConeRulingResidual(const ConeRulings& rulings, const Vector3& p, const double* angle) {
  const FittedLine line = rulings.At(angle);
  return DistanceToLine(p, line.point, line.direction);
}

void ConeRulingGradient(const ConeRulings& rulings, double* gradient, const Vector3& p,
                        const double* angle) {
  const FittedLine line = rulings.At(angle);
  const Vector3 by_outward =
      rulings.radius * DistanceToLinePointGradient(p, line.point, line.direction) +
      rulings.spread * DistanceToLineDirectionGradient(p, line.point, line.direction);
  *gradient = VectorDot(by_outward, Spoke(rulings.x, rulings.y, *angle).forward);
}

// The plane sections of a sphere, by the offset of the plane and the angles of its normal.
struct SphereSections : HostSphere {
  enum Parameter { kOffset, kPhi, kTheta, kParameters };

  double Offset(const double* x) const { return Limited(x[kOffset], -radius, radius); }
  FittedCircle At(const double* x) const {
    const Vector3 normal = AngleAxis(x[kPhi], x[kTheta]).direction;
    return {centre + Offset(x) * normal, normal, OtherLeg(radius, Offset(x))};
  }
};

double SphereCircleResidual(const SphereSections& sections, const Vector3& p, const double* x) {
  return DistanceTo(sections.At(x), p);
}

void SphereCircleGradient(const SphereSections& sections, double* gradient, const Vector3& p,
                          const double* x) {
  const FittedCircle circle = sections.At(x);
  const CircleDistance distance = DerivativesTo(circle, p);
  const double offset = sections.Offset(x);
  const AngleAxis normal(x[SphereSections::kPhi], x[SphereSections::kTheta]);
  const double radius_rate = circle.radius < kZeroLength ? 0 : -offset / circle.radius;
  WriteGradient(gradient, {distance.Rate(normal.direction, {}, radius_rate),
                           distance.Rate(offset * normal.by_phi, normal.by_phi, 0),
                           distance.Rate(offset * normal.by_theta, normal.by_theta, 0)});
}

// The circles about a torus's axis, by their angle round the tube. Where the tube crosses the axis
// the angle is limited to the part that is surface.
struct TorusLatitudes : HostTorus {
  double Limit(double angle) const { return Limited(angle, -max_angle, max_angle); }
  FittedCircle At(const double* angle) const {
    return {centre + minor_radius * std::sin(*angle) * axis, axis,
            major_radius + minor_radius * std::cos(*angle)};
  }

  double max_angle;
};

double TorusLatitudeResidual(const TorusLatitudes& latitudes, const Vector3& p, const double* x) {
  const double angle = latitudes.Limit(*x);
  return DistanceTo(latitudes.At(&angle), p);
}

void TorusLatitudeGradient(const TorusLatitudes& latitudes, double* gradient, const Vector3& p,
                           const double* x) {
  const double angle = latitudes.Limit(*x);
  const FittedCircle circle = latitudes.At(&angle);
  const CircleDistance distance = DerivativesTo(circle, p);
  const double rate = distance.IsOnCircle()
                          ? 1
                          : distance.Rate(std::cos(angle) * latitudes.axis, {}, -std::sin(angle));
  *gradient = circle.radius < kZeroLength ? 0 : latitudes.minor_radius * rate;
}

// The circles of a torus's tube, by their angle round the axis from x.
struct TorusMeridians : HostTorus {
  FittedCircle At(const double* angle) const {
    const Spoke spoke(x, y, *angle);
    return {centre + major_radius * spoke.outward, spoke.forward, minor_radius};
  }

  Vector3 x, y;
};

double TorusMeridianResidual(const TorusMeridians& meridians, const Vector3& p,
                             const double* angle) {
  return DistanceTo(meridians.At(angle), p);
}

void TorusMeridianGradient(const TorusMeridians& meridians, double* gradient, const Vector3& p,
                           const double* angle) {
  const Spoke spoke(meridians.x, meridians.y, *angle);
  *gradient = DerivativesTo(meridians.At(angle), p)
                  .Rate(meridians.major_radius * spoke.forward, -spoke.outward, 0);
}

bool FitLatitudeCircleOnTorus(std::span<const Vector3> samples, HostTorus torus,
                              const FittedCircle& candidate, FittedCircle& circle) {
  torus.minor_radius = std::max(torus.minor_radius, kLinearResolution);
  const auto [centre, axis, major, minor] = torus;
  const TorusLatitudes latitudes{
      torus, major > minor ? kUnboundedTubeAngle : std::acos(std::min(-major / minor, 1.0))};
  const double max_height = major > 0 ? minor : OtherLeg(minor, major);
  const double height =
      Limited(VectorDot(candidate.centre - centre, axis), -max_height, max_height);
  const double reach =
      Limited(candidate.radius, std::max(major - minor, 0.0), major + minor) - major;
  double angle[] = {latitudes.Limit(AngleOrZero(height, reach))};
  return FitMember(samples, latitudes, TorusLatitudeResidual, TorusLatitudeGradient, angle, circle);
}

bool FitMeridianCircleOnTorus(std::span<const Vector3> samples, const HostTorus& torus,
                              const FittedCircle& candidate, FittedCircle& circle) {
  // The candidate's centre and its plane each tell which way from the axis it lies.
  const Vector3 by_centre =
      VectorUnit(VectorAcross(VectorUnit(candidate.centre - torus.centre), torus.axis));
  const Vector3 by_plane = VectorUnit(VectorCross(candidate.axis, torus.axis));
  const Vector3 x = MeanDirection(by_centre, by_plane, VectorDot(by_centre, by_plane) >= 0);
  const TorusMeridians meridians{torus, x, VectorCross(torus.axis, x)};
  double angle[] = {0};
  return FitMember(samples, meridians, TorusMeridianResidual, TorusMeridianGradient, angle, circle);
}

}  // namespace

bool FitCircleOnCylinder(std::span<const Vector3> developed, const HostCylinder& cylinder,
                         FittedCircle& circle) {
  const double height = PointsCentroid(developed).y;
  const FitError error =
      MeasureFit(developed, [&](const Vector3& sample) { return sample.y - height; });
  circle = {cylinder.location + height * cylinder.axis, cylinder.axis, cylinder.radius,
            error.max_error};
  return true;
}

bool FitLineOnCylinder(std::span<const Vector3> developed, const HostCylinder& cylinder,
                       FittedLine& line) {
  // Angles are averaged as directions, so that samples either side of the seam stay together.
  double sines = 0, cosines = 0;
  for (const Vector3& sample : developed) {
    sines += std::sin(sample.x);
    cosines += std::cos(sample.x);
  }
  double angle = AngleOrZero(sines, cosines);
  if (std::abs(angle) < kAngularResolution) angle = 0;
  if (angle < 0) angle += kTwoPi;

  const auto& [location, axis, x, radius] = cylinder;
  const Vector3 outward = Spoke(x, VectorCross(axis, x), angle).outward;
  const FitError half_chords = MeasureFit(
      developed, [&](const Vector3& sample) { return std::sin((angle - sample.x) / 2); });
  line = {location + PointsCentroid(developed).y * axis + radius * outward, axis,
          2 * radius * half_chords.max_error};
  return true;
}

bool FitCircleOnCone(std::span<const Vector3> samples, const HostCone& cone, FittedCircle& circle) {
  const auto height_of = [&](const Vector3& p) { return VectorDot(p - cone.location, cone.axis); };
  double height = 0;
  for (const Vector3& p : samples) height += height_of(p);
  if (!samples.empty()) height /= static_cast<double>(samples.size());
  const FitError axial =
      MeasureFit(samples, [&](const Vector3& p) { return height_of(p) - height; });
  circle = {cone.location + height * cone.axis, cone.axis,
            cone.radius + height * std::tan(cone.half_angle),
            axial.max_error / std::cos(cone.half_angle)};
  return true;
}

bool FitLineOnCone(std::span<const Vector3> samples, const HostCone& cone, Vector3 start,
                   FittedLine& line) {
  const Vector3 foot = ProjectPointToLine(start, cone.location, cone.axis);
  const Vector3 x =
      PointsCoincide(start, foot) ? VectorPerpendicular(cone.axis) : VectorUnit(start - foot);
  const Vector3 y = VectorUnit(VectorCross(x, cone.axis));
  const double radius =
      cone.radius + VectorDot(foot - cone.location, cone.axis) * std::tan(cone.half_angle);
  const double spread = std::sin(cone.half_angle);
  const ConeRulings rulings = {.centre = foot,
                               .x = x,
                               .y = y,
                               .radius = radius,
                               .radial_x = radius * x,
                               .radial_y = radius * y,
                               .along_axis = std::cos(cone.half_angle) * cone.axis,
                               .spread_x = spread * x,
                               .spread_y = spread * y,
                               .spread = spread};
  double angle[] = {0};
  return FitMember(samples, rulings, ConeRulingResidual, ConeRulingGradient, angle, line);
}

bool FitCircleOnSphere(std::span<const Vector3> samples, const HostSphere& sphere,
                       FittedCircle candidate, FittedCircle& circle) {
  // The candidate's centre, axis and radius each say something of the plane; start from the means.
  const Vector3 to_centre = candidate.centre - sphere.centre;
  const Vector3 normal = PointsCoincide(candidate.centre, sphere.centre)
                             ? candidate.axis
                             : MeanDirection(VectorUnit(to_centre), candidate.axis,
                                             VectorDot(to_centre, candidate.axis) > 0);
  const double offset =
      (VectorLength(to_centre) + OtherLeg(sphere.radius, std::max(candidate.radius, 0.0))) / 2;
  const auto [phi, theta] = AxisAngles::Of(normal);
  double x[] = {std::min(kMaxStartOffset * sphere.radius, offset), phi, theta};
  if (FitMember(samples, SphereSections{sphere}, SphereCircleResidual, SphereCircleGradient, x,
                circle) &&
      std::abs(x[SphereSections::kOffset]) <= sphere.radius) {
    return true;
  }
  circle = {};
  return false;
}

bool FitCircleOnTorus(std::span<const Vector3> samples, const HostTorus& torus,
                      FittedCircle candidate, FittedCircle& circle) {
  return std::abs(VectorDot(torus.axis, candidate.axis)) > kLatitudeCosine
             ? FitLatitudeCircleOnTorus(samples, torus, candidate, circle)
             : FitMeridianCircleOnTorus(samples, torus, candidate, circle);
}

}  // namespace qmr
