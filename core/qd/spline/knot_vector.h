// The knots of one parameter of a B-spline.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/math/interval.h"

namespace qmr {

// Distinct values, ascending, with their multiplicities. An "entry" counts those; an "index" counts
// along the expanded sequence, in which each value is repeated. Nothing here checks the entries.
struct KnotVector {
  struct Entry {
    double value = 0;
    int multiplicity = 0;
  };

  // How near a parameter must be to a knot to be that knot.
  static constexpr double kTolerance = 1e-8;

  int degree = 0;
  std::vector<Entry> entries;

  KnotVector() = default;
  explicit KnotVector(int degree) : degree(degree) {}
  KnotVector(int degree, std::span<const double> values, std::span<const int> multiplicities);
  // Values within the parameter resolution of each other become one entry.
  static KnotVector FromExpanded(int degree, std::span<const double> expanded);

  std::vector<double> Values() const;
  std::vector<int> Multiplicities() const;
  std::vector<double> Expanded() const;

  // The length of the expanded sequence, and one of its values: 0 before it, the last beyond it.
  int KnotCount() const;
  double KnotAt(int index) const;
  int LastIndexOf(int entry) const;

  // The entries at the ends of the parameter's range.
  int DomainStartIndex() const;
  int DomainEndIndex() const;

  // Whether both ends have the multiplicity degree + 1, and no more.
  bool IsClamped() const;

  // `entry` is the first that is not below t, or their count. True when that one is at t; so a knot
  // just below t is not found.
  bool FindKnot(double t, int& entry) const;

  // The control point that the spline passes through at t: there is one at a knot whose
  // multiplicity is at least the degree.
  std::optional<int> KinkIndex(double t) const;

  // From the knot before t to the knot after it, when t is a knot strictly inside the range.
  std::optional<Interval> SpansAround(double t) const;

  // Both return the new multiplicity. An entry that has none left is removed.
  int IncreaseMultiplicity(int entry, int count);
  int ReduceMultiplicity(int entry, int count);
  void InsertEntry(int before, const Entry& entry);
};

// Moves the knots outside the range of a periodic spline to exactly one period from their twins
// inside it. False, with the earlier ones moved, at a knot that is off by more than a twentieth of
// the period.
bool AlignPeriodicKnots(KnotVector& knots, bool& changed);

}  // namespace qmr
