/*
 * Finds real roots in ascending order: quadratics by formula, other polynomials by recursion on
 * the derivative, whose roots cut the range into spans for FindRoot.
 */
#include "qdkernel/geom/numeric/roots.h"

namespace qk {

std::vector<double> QuadraticRoots(double a, double b, double c) {
  if (a == 0) return b == 0 ? std::vector<double>{} : std::vector{-c / b};
  const double discriminant = b * b - 4 * a * c;
  if (!(discriminant >= 0)) return {};
  if (discriminant == 0) return {-b / (2 * a)};
  // Adding two numbers of like sign avoids cancellation; the other root then follows from the
  // product of the roots, c / a. For a = 1, b = -3, c = 2, q is 2 and the roots are 2 / 2 = 1 and
  // 2 / 1 = 2.
  const double q = -(b + std::copysign(std::sqrt(discriminant), b)) / 2;
  return {std::min(q / a, c / q), std::max(q / a, c / q)};
}

// Between the roots of its derivative a polynomial is monotone.
std::vector<double> PolynomialRoots(std::span<const double> coefficients, Interval range) {
  while (!coefficients.empty() && coefficients.back() == 0) {
    coefficients = coefficients.first(coefficients.size() - 1);
  }
  if (coefficients.size() < 2) return {};
  const auto value = [&](double x) {
    double sum = 0;
    for (auto c = coefficients.rbegin(); c != coefficients.rend(); ++c) sum = sum * x + *c;
    return sum;
  };
  std::vector<double> derivative;
  for (size_t i = 1; i < coefficients.size(); ++i) {
    derivative.push_back(static_cast<double>(i) * coefficients[i]);
  }
  std::vector<double> stops = PolynomialRoots(derivative, range);
  stops.push_back(range.high);

  std::vector<double> roots;
  double low = range.low;
  for (double high : stops) {
    const double at_low = value(low), at_high = value(high);
    if (std::min(at_low, at_high) <= 0 && std::max(at_low, at_high) >= 0) {
      const double root = FindRoot(value, {low, high}, at_low, at_high);
      // A root that falls on a stop ends one span and starts the next, so it is met twice but kept
      // once.
      if (roots.empty() || root > roots.back()) roots.push_back(root);
    }
    low = high;
  }
  return roots;
}

}  // namespace qk
