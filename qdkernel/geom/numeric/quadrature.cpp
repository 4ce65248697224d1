#include "qdkernel/geom/numeric/quadrature.h"

#include <array>
#include <mutex>
#include <utility>
#include <vector>

namespace qk {
namespace {

// The Legendre polynomial of `degree` and its derivative at x.
std::pair<double, double> Legendre(int degree, double x) {
  double value = x, previous = 1;
  for (int k = 2; k <= degree; ++k) {
    previous = std::exchange(value, ((2 * k - 1) * x * value - (k - 1) * previous) / k);
  }
  return {value, degree * (x * value - previous) / (x * x - 1)};
}

std::vector<GaussPoint> ComputeRule(int count) {
  constexpr int kNewtonSteps = 8;
  std::vector<GaussPoint> rule;
  for (int i = 0; i < count; ++i) {
    double x = std::cos(kPi * (i + 0.75) / (count + 0.5));
    for (int step = 0; step < kNewtonSteps; ++step) {
      const auto [value, slope] = Legendre(count, x);
      x -= value / slope;
    }
    rule.push_back({(1 - x) / 2, 1 / ((1 - x * x) * Square(Legendre(count, x).second))});
  }
  return rule;
}

}  // namespace

// Each rule is made when first asked for: most callers use only a few of them.
std::span<const GaussPoint> GaussRule(int count) {
  static std::array<std::vector<GaussPoint>, kMaxGaussPoints + 1> rules;
  static std::array<std::once_flag, kMaxGaussPoints + 1> made;
  const int points = std::clamp(count, 1, kMaxGaussPoints);
  std::call_once(made[points], [&] { rules[points] = ComputeRule(points); });
  return rules[points];
}

}  // namespace qk
