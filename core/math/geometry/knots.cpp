/*
 * Searches compact knot vectors for the midpoints of spans and for knots by expanded position.
 */
#include "core/math/geometry/knots.h"

#include <algorithm>

#include "core/math/resolution.h"

namespace qmr {

bool CollectSpanMidpoints(double low, double high, std::span<const double> knots,
                          std::set<double>& midpoints, double max_gap, bool keep) {
  if (!keep) midpoints.clear();
  // Widening the range lets a knot that rounding put just outside an end still bound a span.
  const auto first = std::ranges::lower_bound(knots, low - kParamResolution);
  const auto end = std::ranges::upper_bound(knots, high + kParamResolution);
  if (end - first < 2) return false;
  for (auto knot = first; knot + 1 != end; ++knot) {
    if (knot[1] - knot[0] > max_gap) midpoints.insert((knot[0] + knot[1]) / 2);
  }
  return true;
}

double KnotValueAtIndex(int index, std::span<const double> knots,
                        std::span<const int> multiplicities) {
  for (size_t i = 0; i < knots.size(); ++i) {
    // With multiplicities {3, 1, 3}, index 3 becomes 0, then -1, which selects the second knot.
    index -= multiplicities[i];
    if (index < 0) return knots[i];
  }
  return knots.empty() ? 0 : knots.back();
}

}  // namespace qmr
