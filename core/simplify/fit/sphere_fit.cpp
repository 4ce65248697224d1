/*
 * Fits a sphere by varying its radius, its centre or both, the residual being the distance from
 * the centre less the radius. The free fit is the constrained one with both flags set.
 */
#include "core/simplify/fit/point_fit.h"
#include "core/simplify/fit/surface_fit.h"

namespace qmr {
namespace {

// The radius comes first so that each choice of freedoms is one unbroken run of parameters.
enum Parameter { kRadius, kX, kY, kZ, kParameters };

Vector3 Centre(const double* x) { return {x[kX], x[kY], x[kZ]}; }

double Residual(const Vector3& p, const double* x) {
  return VectorDistance(p, Centre(x)) - x[kRadius];
}

void Gradient(double* gradient, const Vector3& p, const double* x) {
  const double distance = VectorDistance(p, Centre(x));
  // At the centre itself no direction exists, and the division would be by zero.
  const Vector3 by_centre = distance < kZeroLength ? Vector3{1, 1, 1} : (Centre(x) - p) / distance;
  WriteGradient(gradient, {-1, by_centre.x, by_centre.y, by_centre.z});
}

}  // namespace

bool FitSphere(std::span<const Vector3> points, Vector3& centre, double& radius, FitError& error) {
  return FitSphereConstrained(points, {.centre = true, .radius = true}, centre, radius, error);
}

bool FitSphereConstrained(std::span<const Vector3> points, SphereFreedom free, Vector3& centre,
                          double& radius, FitError& error) {
  if (!free.centre && !free.radius) return false;
  double x[kParameters] = {radius, centre.x, centre.y, centre.z};
  // Radius alone gives 0 to 1, centre alone 1 to 4, both 0 to 4.
  const FreeParameters varied{free.radius ? kRadius : kX, free.centre ? kParameters : kX};
  const bool fitted = SolvePointFit({points, Residual, Gradient}, x, varied, error);
  if (free.radius) radius = fitted ? x[kRadius] : 0;
  if (free.centre) centre = fitted ? Centre(x) : Vector3{};
  return fitted;
}

}  // namespace qmr
