// Ranges of one parameter.
#pragma once

#include "core/math/vector.h"

namespace qmr {

struct Interval {
  using KernelRecord = QK_INTERVAL_t;

  double low = 0, high = 0;

  constexpr Interval() = default;
  constexpr Interval(double low, double high) : low(low), high(high) {}
  constexpr Interval(const QK_INTERVAL_t& range) : low(range.low), high(range.high) {}
  constexpr operator QK_INTERVAL_t() const { return {low, high}; }

  // End 0 is low, end 1 is high.
  constexpr double& operator[](int end) { return end == 0 ? low : high; }
  constexpr double operator[](int end) const { return end == 0 ? low : high; }

  // Negative for a reversed interval.
  constexpr double Length() const { return high - low; }
  constexpr double Middle() const { return (low + high) * 0.5; }
  constexpr double At(double fraction) const { return low + fraction * Length(); }
  constexpr bool Contains(double t, double tolerance = 0) const {
    return low - tolerance <= t && t <= high + tolerance;
  }

  constexpr bool operator==(const Interval&) const = default;
};

constexpr double IntervalLength(const Interval& interval) { return interval.Length(); }

// Whether both values of one pair agree with the other's within the parameter resolution.
inline bool IntervalsEqual(const Vector2& a, const Vector2& b) {
  return std::abs(a.u - b.u) < kParamResolution && std::abs(a.v - b.v) < kParamResolution;
}
inline bool IntervalsEqual(const Interval& a, const Interval& b) {
  return IntervalsEqual(Vector2(a.low, a.high), Vector2(b.low, b.high));
}

enum class Periodicity { kNotPeriodic = 0, kPeriodic = 1, kUndetermined = 2 };

// The range of a parameter, and whether it wraps round.
struct ParamInterval {
  double low = 0, high = 0;
  Periodicity periodic = Periodicity::kUndetermined;

  constexpr bool IsPeriodic() const { return periodic == Periodicity::kPeriodic; }
  constexpr Interval Range() const { return {low, high}; }
  constexpr double Length() const { return high - low; }
};

enum class IntervalRelation { kOther = 0, kEqual = 1, kFirstInside = 2, kSecondInside = 4 };

// How two ranges lie to each other. A periodic range has no ends: it equals every other periodic
// one, and holds a bounded one that is shorter by more than the tolerance, else equals that too.
IntervalRelation CompareParamIntervals(const ParamInterval& a, const ParamInterval& b,
                                       double tolerance);

}  // namespace qmr
