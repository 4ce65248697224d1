// The residual of a point is its distance from the centre circle of the tube, less the minor
// radius.

#include <cmath>
#include <optional>

#include "core/simplify/fit/axis_geometry.h"
#include "core/simplify/fit/point_fit.h"
#include "core/simplify/fit/surface_fit.h"

namespace qmr {
namespace {

enum Parameter { kMajor, kMinor, kX, kY, kZ, kPhi, kTheta, kParameters };

constexpr FreeParameters kFitTorusRadii{kMajor, kX};
constexpr FreeParameters kFitTorusCentre{kX, kPhi};
constexpr FreeParameters kFitTorusCentreAndAxis{kX, kParameters};
constexpr FreeParameters kFitTorusCentreAndRadii{kMajor, kPhi};
constexpr FreeParameters kFitTorusAlongAxis{kMajor, kY};
constexpr FreeParameters kFitTorusOfOneRadius{kMinor, kParameters};
constexpr FreeParameters kFitWholeTorus{kMajor, kParameters};

constexpr int kFreeTorusEvaluations = 1000;

struct Torus {
  Vector3 &centre, &axis;
  double &major_radius, &minor_radius;
};

Vector3 Centre(const double* x) { return {x[kX], x[kY], x[kZ]}; }
AngleAxis Axis(const double* x) { return {x[kPhi], x[kTheta]}; }

// `major` is the parameter that holds the major radius: kMinor, when the two radii are one. The
// axis direction is that of the angles, or the axis as given where they are not fitted.
template <Parameter major>
double Residual(const Vector3& p, const double* x, const Vector3& direction) {
  return DistanceToCircle(p, Centre(x), direction, x[major]) - x[kMinor];
}

// The free fits project the rate of the axis on each angle's direction before they divide it by
// the distance; the constrained fit of the centre and axis divides it first.
enum class AngleRates { kProjectThenDivide, kDivideThenProject };

template <Parameter major, AngleRates rates = AngleRates::kDivideThenProject>
void Gradient(double* gradient, const Vector3& p, const double* x, const Vector3& direction) {
  const AngleAxis axis = Axis(x);
  const CircleDistance tube(p, Centre(x), direction, x[major]);
  const auto by_angle = [&](const Vector3& direction_rate) {
    if (tube.IsOnCircle()) return 0.0;
    return rates == AngleRates::kProjectThenDivide
               ? VectorDot(tube.axis_rate, direction_rate) / tube.distance
               : VectorDot(tube.by_axis, direction_rate);
  };
  WriteGradient(gradient, {0, tube.IsOnCircle() ? 0.0 : -1.0, tube.by_centre.x, tube.by_centre.y,
                           tube.by_centre.z, by_angle(axis.by_phi), by_angle(axis.by_theta)});
  gradient[major] += tube.by_radius;
}

// About the x axis of the frame, with the centre at x = t: the distance from the tube's centre
// circle, measured straight from the coordinates.
double DistanceAboutAxis(const Vector3& p, const double* x) {
  const double from_axis = std::sqrt(p.y * p.y + p.z * p.z);
  return std::sqrt(Square(p.x - x[kX]) + Square(from_axis - x[kMajor]));
}

double ResidualAboutAxis(const Vector3& p, const double* x, const Vector3& /*direction*/) {
  return DistanceAboutAxis(p, x) - x[kMinor];
}

void GradientAboutAxis(double* gradient, const Vector3& p, const double* x,
                       const Vector3& /*direction*/) {
  const double distance = DistanceAboutAxis(p, x);
  if (distance < kZeroLength) {
    WriteGradient(gradient, {0, 0, 0});
    return;
  }
  const double from_axis = std::sqrt(p.y * p.y + p.z * p.z);
  WriteGradient(gradient, {-(from_axis - x[kMajor]) / distance, -1, -(p.x - x[kX]) / distance});
}

// How the distance of a point from the tube and its derivatives are taken.
struct TubeMeasure {
  double (*residual)(const Vector3&, const double*, const Vector3&);
  void (*gradient)(double*, const Vector3&, const double*, const Vector3&);
};

template <Parameter major = kMajor, AngleRates rates = AngleRates::kDivideThenProject>
constexpr TubeMeasure kTubeMeasure{Residual<major>, Gradient<major, rates>};

template <Parameter major = kMajor>
bool Fit(std::span<const Vector3> points, const FitFrame& frame, FreeParameters free,
         const Torus& torus, FitError& error, int max_evaluations = LsqSolver::kDefaultEvaluations,
         const TubeMeasure& measure = kTubeMeasure<major>,
         std::optional<Vector3> fixed_axis = std::nullopt) {
  const auto direction = [&](const double* x) {
    return fixed_axis ? *fixed_axis : Axis(x).direction;
  };
  const auto residual = [&](const Vector3& p, const double* x) {
    return measure.residual(p, x, direction(x));
  };
  const auto gradient = [&](double* gradient, const Vector3& p, const double* x) {
    measure.gradient(gradient, p, x, direction(x));
  };
  const Vector3 centre = frame.LocalPoint(torus.centre);
  const auto [phi, theta] = AxisAngles::Of(frame.LocalVector(torus.axis));
  double x[kParameters] = {
      torus.major_radius, torus.minor_radius, centre.x, centre.y, centre.z, phi, theta};
  const bool fitted = SolvePointFit({frame.LocalPoints(points), residual, gradient}, x, free, error,
                                    max_evaluations);
  if (free.Includes(kMinor)) {
    torus.major_radius = fitted ? x[major] : 0;
    torus.minor_radius = fitted ? x[kMinor] : 0;
  }
  if (free.Includes(kX)) torus.centre = fitted ? frame.WorldPoint(Centre(x)) : Vector3{};
  if (free.Includes(kPhi)) torus.axis = fitted ? frame.WorldVector(Axis(x).direction) : Vector3{};
  return fitted;
}

FitFrame TurnedToAxis(const Vector3& axis) { return {Vector3{}, VectorUnit(axis)}; }

}  // namespace

bool FitTorus(std::span<const Vector3> points, Vector3& centre, Vector3& axis, double& major_radius,
              double& minor_radius, FitError& error) {
  return Fit(points, TurnedToAxis(axis), kFitWholeTorus, {centre, axis, major_radius, minor_radius},
             error, kFreeTorusEvaluations, kTubeMeasure<kMajor, AngleRates::kProjectThenDivide>);
}

bool FitTorusConstrained(std::span<const Vector3> points, TorusFreedom free, Vector3& centre,
                         Vector3& axis, double& major_radius, double& minor_radius,
                         FitError& error) {
  const Torus torus{centre, axis, major_radius, minor_radius};
  // Where the axis stays, the fit is made in the caller's coordinates about the axis as given.
  const auto about_given_axis = [&](FreeParameters parameters) {
    return Fit(points, FitFrame(), parameters, torus, error, LsqSolver::kDefaultEvaluations,
               kTubeMeasure<>, axis);
  };
  if (!free.centre) return !free.axis && free.radii && about_given_axis(kFitTorusRadii);
  if (!free.axis) return about_given_axis(free.radii ? kFitTorusCentreAndRadii : kFitTorusCentre);
  if (!free.radii) return Fit(points, TurnedToAxis(axis), kFitTorusCentreAndAxis, torus, error);
  return FitTorus(points, centre, axis, major_radius, minor_radius, error);
}

bool FitTorusAboutAxis(std::span<const Vector3> points, Vector3 axis_point, Vector3 axis_direction,
                       Vector3& centre, Vector3& axis, double& major_radius, double& minor_radius,
                       FitError& error) {
  centre = ProjectPointToLine(centre, axis_point, axis_direction);
  const FitFrame frame(centre, VectorUnit(axis_direction));
  const bool fitted =
      Fit(points, frame, kFitTorusAlongAxis, {centre, axis_direction, major_radius, minor_radius},
          error, LsqSolver::kDefaultEvaluations, {ResidualAboutAxis, GradientAboutAxis});
  axis = fitted ? axis_direction : Vector3{};
  return fitted;
}

bool FitTorusEqualRadii(std::span<const Vector3> points, Vector3& centre, Vector3& axis,
                        double& radius, FitError& error) {
  return Fit<kMinor>(points, TurnedToAxis(axis), kFitTorusOfOneRadius,
                     {centre, axis, radius, radius}, error, kFreeTorusEvaluations,
                     kTubeMeasure<kMinor, AngleRates::kProjectThenDivide>);
}

}  // namespace qmr
