// Gauss-Legendre quadrature.
#pragma once

#include <span>

#include "qdkernel/geom/vector.h"

namespace qk {

inline constexpr int kMaxGaussPoints = 40;

struct GaussPoint {
  double at;      // in (0, 1), ascending
  double weight;  // the weights add up to 1
};

// The rule of `count` <= kMaxGaussPoints points, exact to degree 2 count - 1.
std::span<const GaussPoint> GaussRule(int count);

// The integral of `f`, whose values may be anything that adds and scales, by one rule.
template <class F>
auto Integrate(const F& f, Interval range, int count) {
  decltype(f(0.0)) sum{};
  for (const GaussPoint& point : GaussRule(count)) sum += f(range.At(point.at)) * point.weight;
  return sum * range.length();
}

// The integral of a real function, halving until that changes it by less than `relative` times its
// size plus `absolute`, or `depth` times.
template <class F>
double IntegrateAdaptively(const F& f, Interval range, double relative, double absolute = 0,
                           int depth = 14) {
  constexpr int kPoints = 8;
  const double estimate = Integrate(f, range, kPoints);
  const double tolerance = relative * std::abs(estimate) + absolute;
  const auto refine = [&](const auto& self, Interval part, double whole, int left) -> double {
    const Interval lower{part.low, part.mid()}, upper{part.mid(), part.high};
    const double a = Integrate(f, lower, kPoints), b = Integrate(f, upper, kPoints);
    if (left == 0 || !(std::abs(a + b - whole) > tolerance)) return a + b;
    return self(self, lower, a, left - 1) + self(self, upper, b, left - 1);
  };
  return refine(refine, range, estimate, depth);
}

}  // namespace qk
