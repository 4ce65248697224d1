// Knot vectors in compact form: the distinct values, ascending, with their multiplicities.
#pragma once

#include <set>
#include <span>

namespace qmr {

// Adds to `midpoints`, which is emptied first unless `keep`, the middle of every span within
// [low, high] that is longer than `max_gap`. False when no whole span lies in that range.
bool CollectSpanMidpoints(double low, double high, std::span<const double> knots,
                          std::set<double>& midpoints, double max_gap, bool keep);

// The knot at a position of the expanded sequence. A position beyond an end gives the knot at that
// end; no knots give 0.
double KnotValueAtIndex(int index, std::span<const double> knots,
                        std::span<const int> multiplicities);

}  // namespace qmr
