// Minima of functions of one variable, without derivatives. Every iteration is bounded.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "qdkernel/geom/numeric/roots.h"

namespace qk {

struct Minimum {
  double at = 0;
  double value = kInfinity;
};

// A local minimum of `f` in `bracket`, no higher than `start`, located to `tolerance`: parabolic
// steps where they behave, golden sections otherwise (Brent).
template <class F>
Minimum Minimise(const F& f, Interval bracket, Minimum start, double tolerance) {
  constexpr int kMaxIterations = 100;
  constexpr double kGoldenSection = 0.3819660112501051;
  tolerance = std::max(tolerance, Roundoff(bracket));
  Minimum best = start, second = start, third = start;
  double step = 0, earlier_step = 0;
  for (int i = 0; i < kMaxIterations; ++i) {
    if (std::abs(best.at - bracket.mid()) + bracket.length() / 2 <= 2 * tolerance) break;
    const double r = (best.at - second.at) * (best.value - third.value);
    const double q = (best.at - third.at) * (best.value - second.value);
    const double parabolic = ((best.at - second.at) * r - (best.at - third.at) * q) / (2 * (q - r));
    if (std::abs(parabolic) < std::abs(earlier_step) / 2 &&
        bracket.Contains(best.at + parabolic, -2 * tolerance)) {
      earlier_step = std::exchange(step, parabolic);
    } else {
      earlier_step = (best.at < bracket.mid() ? bracket.high : bracket.low) - best.at;
      step = kGoldenSection * earlier_step;
    }
    const double at = best.at + std::copysign(std::max(std::abs(step), tolerance), step);
    const Minimum trial{at, f(at)};
    if (trial.value <= best.value) {
      (at < best.at ? bracket.high : bracket.low) = best.at;
      third = std::exchange(second, std::exchange(best, trial));
      continue;
    }
    (at < best.at ? bracket.low : bracket.high) = at;
    if (trial.value <= second.value || second.at == best.at) {
      third = std::exchange(second, trial);
    } else if (trial.value <= third.value || third.at == best.at || third.at == second.at) {
      third = trial;
    }
  }
  return best;
}

template <class F>
Minimum Minimise(const F& f, Interval bracket, double tolerance) {
  return Minimise(f, bracket, {bracket.mid(), f(bracket.mid())}, tolerance);
}

// The least value of `f` over the span of the ascending `samples`, ends included: each sample that
// is lower than its neighbours is refined, to the fraction `accuracy` of the gap between them.
template <class F>
Minimum MinimiseOver(const F& f, std::span<const double> samples, double accuracy = 1e-4) {
  std::vector<double> values;
  values.reserve(samples.size());
  for (double t : samples) values.push_back(f(t));
  Minimum best;
  for (size_t i = 0; i < samples.size(); ++i) {
    const size_t before = i == 0 ? i : i - 1, after = std::min(i + 1, samples.size() - 1);
    if ((i > 0 && values[before] <= values[i]) || values[after] < values[i]) continue;
    const Interval bracket{samples[before], samples[after]};
    const Minimum local =
        Minimise(f, bracket, {samples[i], values[i]}, accuracy * bracket.length());
    if (local.value < best.value) best = local;
  }
  return best;
}

}  // namespace qk
