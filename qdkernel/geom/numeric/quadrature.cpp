#include "qdkernel/geom/numeric/quadrature.h"

#include <array>
#include <atomic>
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

std::array<std::vector<GaussPoint>, kMaxGaussPoints + 1> rules;
std::array<std::atomic<bool>, kMaxGaussPoints + 1> made{};

[[gnu::noinline]] void MakeRule(int points) {
  static std::mutex making;
  const std::lock_guard lock(making);
  if (made[points].load(std::memory_order_relaxed)) return;
  rules[points] = ComputeRule(points);
  made[points].store(true, std::memory_order_release);
}

}  // namespace

// Each rule is made when first asked for: most callers use only a few of them. Asking again costs
// a load, since rules are asked for in the innermost loops.
std::span<const GaussPoint> GaussRule(int count) {
  const int points = std::clamp(count, 1, kMaxGaussPoints);
  if (!made[points].load(std::memory_order_acquire)) [[unlikely]]
    MakeRule(points);
  return rules[points];
}

}  // namespace qk
