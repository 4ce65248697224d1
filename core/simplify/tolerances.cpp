/*
 * Keeps one set of tolerances, which the getters return as stored. Setting the distance also
 * replaces the fine tolerance, so a fine value of its own has to be set afterwards.
 */
#include "core/simplify/tolerances.h"

#include <algorithm>

#include "core/math/resolution.h"

namespace qmr {
namespace {

constexpr double kFineDivisor = 10;

struct {
  double distance = 1e-6;
  // Needs `distance` initialised before it; starts at 1e-7.
  double fine = distance / kFineDivisor;
  double angular = 0.00872664;  // Half a degree, nearly.
} tolerances;

}  // namespace

double SimplifyTolerance() { return tolerances.distance; }
double SimplifyFineTolerance() { return tolerances.fine; }
double SimplifyAngularTolerance() { return tolerances.angular; }

void SetSimplifyTolerances(double tolerance, double divisor) {
  tolerances.distance = std::max(tolerance, kLinearResolution);
  // Divides the distance after its lower bound is applied; the divisor must not be 0.
  tolerances.fine = tolerances.distance / divisor;
}

void SetSimplifyTolerance(double tolerance) { SetSimplifyTolerances(tolerance, kFineDivisor); }

void SetSimplifyFineTolerance(double tolerance) {
  tolerances.fine = std::max(tolerance, kAngularResolution);
}

void SetSimplifyAngularTolerance(double angle) {
  tolerances.angular = std::max(angle, kAngularResolution);
}

}  // namespace qmr
