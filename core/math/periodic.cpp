#include "core/math/periodic.h"

#include <algorithm>
#include <vector>

#include "core/math/interval.h"

namespace qmr {
namespace {

// The fewest whole periods that lift the value to `floor`, less the fewest that then bring it down
// to `ceiling`. They are counted, not stepped through, so a wild value cannot hang the caller.
double ShiftBetween(double value, double floor, double ceiling, double period) {
  double shift = 0;
  if (value < floor) shift = std::ceil((floor - value) / period) * period;
  if (value + shift > ceiling) shift -= std::ceil((value + shift - ceiling) / period) * period;
  return shift;
}

double ShiftIntoPeriod(double start, double end, double value) {
  const double period = end - start;
  if (period < kParamResolution) return 0;
  return ShiftBetween(value, start - kParamResolution, end - kParamResolution, period);
}

}  // namespace

void WrapIntoPeriod(double start, double end, double& value) {
  value += ShiftIntoPeriod(start, end, value);
}

void ShiftIntervalIntoPeriod(double start, double end, double& low, double& high) {
  const double shift = ShiftIntoPeriod(start, end, low);
  low += shift;
  high += shift;
}

bool WrapIntoRange(double& value, double low, double high, double period) {
  if (period > kParamResolution) {
    value += ShiftBetween(value, low - kParamResolution, high + kParamResolution, period);
  }
  return Interval(low, high).Contains(value, kParamResolution);
}

void WrapNearValue(double centre, double period, double& value) {
  WrapIntoRange(value, centre - period / 2, centre + period / 2, period);
}

void WidenParamRange(double low, double high, double& a, double& b, double factor, bool periodic) {
  if (!periodic) {
    const double extension = (b - a) * factor / 2;
    a = std::max(low, a - extension);
    b = std::min(high, b + extension);
    return;
  }
  const double period = high - low;
  double width = (b - a) * (factor + 1);
  if (period - width < kParamResolution) width = period;
  a = (a + b) / 2 - width / 2;
  WrapIntoPeriod(low, high, a);
  if (std::abs(a - low) < kParamResolution) a = low;
  b = a + width;
}

void UnwrapPeriodicPolyline(std::span<Vector2> points, int coordinate, double period,
                            double lower_bound) {
  // No whole number of a vanishing period can be counted; the values are left as they are.
  if (points.empty() || period < kParamResolution) return;
  double previous = points.front()[coordinate];
  double least = previous;
  for (Vector2& point : points) {
    double& value = point[coordinate];
    value += ShiftBetween(value - previous, -period / 2, period / 2, period);
    least = std::min(least, value);
    previous = value;
  }
  const double floor = lower_bound - kParamResolution;
  const double shift = ShiftBetween(least, floor, floor + period, period);
  for (Vector2& point : points) point[coordinate] += shift;
}

bool PeriodicValuesRange(std::span<double> values, double low, double high, double& a, double& b,
                         bool unwrap) {
  a = b = low;
  if (values.empty()) return false;
  std::vector<double> sorted(values.begin(), values.end());
  std::ranges::stable_sort(sorted);
  if (low - sorted.front() > kParamResolution || sorted.back() - high > kParamResolution)
    return false;

  const double period = high - low;
  a = sorted.front();
  b = sorted.back();
  double widest_gap = a + period - b;
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i] - sorted[i - 1] <= widest_gap) continue;
    widest_gap = sorted[i] - sorted[i - 1];
    a = sorted[i];
    b = sorted[i - 1] + period;
  }
  // The values are split at the start of the range rather than at the middle of the gap. For the
  // values themselves that is the same cut, except where no gap is wider than the wrap round: a
  // value a hair below `low` then starts the range, and lifting it by a period would put it past
  // the end.
  if (unwrap) {
    for (double& value : values) {
      if (value < a) value += period;
    }
  }
  return true;
}

}  // namespace qmr
