// Roots of functions of one variable. Every iteration is bounded.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "qdkernel/geom/vector.h"

namespace qk {

// The least step that changes a parameter somewhere in `range`.
inline double Roundoff(Interval range) {
  return 2 * kEpsilon * std::max(std::abs(range.low), std::abs(range.high));
}

// A root of `f` in `bracket`, at whose ends it has the values `f_low` and `f_high`, which must not
// have the same sign. Interpolates where that is safe and bisects otherwise (Chandrupatla).
template <class F>
double FindRoot(const F& f, Interval bracket, double f_low, double f_high, double tolerance = 0) {
  constexpr int kMaxIterations = 120;
  if (f_low == 0) return bracket.low;
  if (f_high == 0) return bracket.high;
  tolerance = std::max(tolerance, Roundoff(bracket));
  double a = bracket.low, fa = f_low;    // the newest point
  double b = bracket.high, fb = f_high;  // across the root from it
  double fraction = fa / (fa - fb);
  for (int i = 0; i < kMaxIterations; ++i) {
    const double least = 0.5 * tolerance / std::abs(b - a);
    if (!(least < 0.5)) break;
    const double x = a + (b - a) * std::clamp(fraction, least, 1 - least);
    const double fx = f(x);
    if (fx == 0) return x;
    if ((fx > 0) != (fa > 0)) {
      std::swap(a, b);
      std::swap(fa, fb);
    }
    const double c = std::exchange(a, x), fc = std::exchange(fa, fx);
    const double xi = (a - b) / (c - b), phi = (fa - fb) / (fc - fb);
    const bool monotone = Square(phi) < xi && Square(1 - phi) < 1 - xi;
    fraction = monotone ? fa / (fb - fa) * fc / (fb - fc) +
                              (c - a) / (b - a) * fa / (fc - fa) * fb / (fc - fb)
                        : 0.5;
  }
  return std::abs(fa) < std::abs(fb) ? a : b;
}

template <class F>
double FindRoot(const F& f, Interval bracket) {
  return FindRoot(f, bracket, f(bracket.low), f(bracket.high));
}

}  // namespace qk
