/*
 * Solves in closed form and then polishes. A zero leading coefficient leads to the quadratic;
 * otherwise x is shifted to remove the square term, and the depressed cubic is solved by cube
 * roots or by cosines. The shift is undone before the Newton step, which works on the original
 * coefficients.
 */
#include "core/simplify/recognise/cubic.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/math/resolution.h"

namespace qmr {
namespace {

int SolveQuadratic(double c0, double c1, double c2, std::array<double, 3>& roots) {
  if (c2 == 0) {
    if (c1 == 0) return 0;
    roots[0] = -c0 / c1;
    return 1;
  }
  const double half = c1 / (2 * c2), discriminant = half * half - c0 / c2;
  if (discriminant < 0) return 0;
  roots[0] = -half - std::sqrt(discriminant);
  roots[1] = std::sqrt(discriminant) - half;
  return 2;
}

// Of x^3 + 3 q x - 2 r.
int SolveDepressedCubic(double q, double r, std::array<double, 3>& roots) {
  const double discriminant = r * r + q * q * q;
  // Zero belongs here too and yields the simple root alone: x^3 - 3 x - 2 has q = -1 and r = 1,
  // and gives 2 but not the double root -1.
  if (discriminant >= 0) {
    const auto cube_root = [](double x) {
      return std::copysign(std::pow(std::abs(x), 1.0 / 3), x);
    };
    roots[0] = cube_root(r + std::sqrt(discriminant)) + cube_root(r - std::sqrt(discriminant));
    return 1;
  }
  // Clamped because rounding may push the quotient past 1, where acos gives NaN.
  const double theta = std::acos(std::clamp(r / std::sqrt(-q * q * q), -1.0, 1.0));
  const double size = std::pow(-q * q * q, 1.0 / 6);
  for (int k = 0; k < 3; ++k) roots[k] = 2 * size * std::cos((theta + 2 * kPi * k) / 3);
  std::ranges::sort(roots);
  return 3;
}

}  // namespace

int SolveCubic(double c0, double c1, double c2, double c3, std::array<double, 3>& roots) {
  if (c3 == 0) return SolveQuadratic(c0, c1, c2, roots);
  const double shift = c2 / (3 * c3);
  const int count =
      SolveDepressedCubic(c1 / (3 * c3) - shift * shift,
                          -(2 * shift * shift * shift - (c1 * shift - c0) / c3) / 2, roots);
  // The closed form loses digits, which a step of Newton's method wins back.
  for (double& x : std::span(roots).first(count)) {
    x -= shift;
    const double slope = 3 * c3 * x * x + 2 * c2 * x + c1;
    if (slope != 0) x -= (c0 + c1 * x + c2 * x * x + c3 * x * x * x) / slope;
  }
  return count;
}

}  // namespace qmr
