/*
 * Keeps knots as distinct values with multiplicities and converts between that and the expanded
 * sequence that the formulas for B-splines use. Lookups by parameter go through FindKnot, a binary
 * search, so the entries must stay ascending; KinkIndex and SpansAround build on it. Inserting or
 * erasing an entry shifts the later ones, so entry numbers found earlier must be looked up again.
 */
#include "core/qd/spline/knot_vector.h"

#include <algorithm>

#include "core/kernel/memory.h"

namespace qmr {

KnotVector::KnotVector(int degree, std::span<const double> values,
                       std::span<const int> multiplicities)
    : degree(degree) {
  for (size_t i = 0; i < values.size(); ++i) entries.push_back({values[i], multiplicities[i]});
}

KnotVector KnotVector::FromExpanded(int degree, std::span<const double> expanded) {
  KnotVector knots(degree);
  for (const double value : expanded) {
    if (knots.entries.empty() || std::abs(value - knots.entries.back().value) >= kParamResolution)
      knots.entries.emplace_back();
    // The entry takes over the latest value, so each value is compared with the one just before
    // it. 0, 0, 0, 1, 1 gives 0 with multiplicity 3 and 1 with multiplicity 2.
    knots.entries.back().value = value;
    ++knots.entries.back().multiplicity;
  }
  return knots;
}

std::vector<double> KnotVector::Values() const {
  std::vector<double> values;
  for (const Entry& entry : entries) values.push_back(entry.value);
  return values;
}

std::vector<int> KnotVector::Multiplicities() const {
  std::vector<int> multiplicities;
  for (const Entry& entry : entries) multiplicities.push_back(entry.multiplicity);
  return multiplicities;
}

std::vector<double> KnotVector::Expanded() const {
  std::vector<double> expanded;
  for (const Entry& entry : entries)
    expanded.insert(expanded.end(), entry.multiplicity, entry.value);
  return expanded;
}

// An empty vector gives 0, because LastIndexOf(-1) is -1.
int KnotVector::KnotCount() const { return LastIndexOf(Count(entries) - 1) + 1; }

double KnotVector::KnotAt(int index) const {
  double value = 0;
  for (auto entry = entries.begin(); index >= 0 && entry != entries.end(); ++entry) {
    value = entry->value;
    index -= entry->multiplicity;
  }
  return value;
}

int KnotVector::LastIndexOf(int entry) const {
  int index = -1;
  for (int i = 0; i <= entry; ++i) index += entries[i].multiplicity;
  return index;
}

// Finds the entry that holds the expanded index `degree`, where the range begins. At degree 2 that
// is entry 0 when the first multiplicity is 3, and entry 2 when all are 1.
int KnotVector::DomainStartIndex() const {
  int entry = -1;
  for (int passed = 0; passed <= degree && entry + 1 < Count(entries);)
    passed += entries[++entry].multiplicity;
  return entry;
}

int KnotVector::DomainEndIndex() const {
  int entry = Count(entries);
  for (int passed = 0; passed <= degree && entry > 0;) passed += entries[--entry].multiplicity;
  return entry;
}

bool KnotVector::IsClamped() const {
  return !entries.empty() && entries.front().multiplicity == degree + 1 &&
         entries.back().multiplicity == degree + 1;
}

bool KnotVector::FindKnot(double t, int& entry) const {
  const auto found = std::ranges::lower_bound(entries, t, {}, &Entry::value);
  entry = static_cast<int>(found - entries.begin());
  return found != entries.end() && std::abs(found->value - t) < kTolerance;
}

std::optional<int> KnotVector::KinkIndex(double t) const {
  int entry;
  if (!FindKnot(t, entry) || entries[entry].multiplicity < degree) return std::nullopt;
  // At degree 2, with 0 three times, 1 twice and 2 three times, the last index of the knot 1 is 4,
  // so the spline passes through point 2 of its 5.
  const int index = LastIndexOf(entry) - degree;
  // The outer knots of a spline that is not clamped belong to no point.
  if (index < 0 || index >= KnotCount() - degree - 1) return std::nullopt;
  return index;
}

std::optional<Interval> KnotVector::SpansAround(double t) const {
  int entry;
  // Strictly between the ends of the range an entry has a neighbour on each side, so both reads
  // below stay within the entries.
  if (!FindKnot(t, entry) || entry <= DomainStartIndex() || entry >= DomainEndIndex())
    return std::nullopt;
  return Interval(entries[entry - 1].value, entries[entry + 1].value);
}

int KnotVector::IncreaseMultiplicity(int entry, int count) {
  return entries[entry].multiplicity += count;
}

int KnotVector::ReduceMultiplicity(int entry, int count) {
  if (entries[entry].multiplicity > count) return entries[entry].multiplicity -= count;
  entries.erase(entries.begin() + entry);
  return 0;
}

// The order is kept when `before` is the entry that FindKnot gave along with false.
void KnotVector::InsertEntry(int before, const Entry& entry) {
  entries.insert(entries.begin() + before, entry);
}

bool AlignPeriodicKnots(KnotVector& knots, bool& changed) {
  constexpr double kLargestShift = 0.05;  // Of the period.
  changed = false;
  const int start = knots.DomainStartIndex(), per_period = knots.DomainEndIndex() - start;
  const double period = knots.entries[start + per_period].value - knots.entries[start].value;
  for (int i = 0; i + per_period < Count(knots.entries); ++i) {
    double& knot = knots.entries[i].value;
    double& twin = knots.entries[i + per_period].value;
    const double mismatch = std::abs(twin - (knot + period));
    if (mismatch < kParamResolution) continue;
    if (mismatch > kLargestShift * period) return false;
    // The one of the pair that lies outside the range is moved, so the period stays as it is. At
    // degree 1 with -1.02, 0, 1, 2, 3, 4, 5 the range is 0 to 4, and -1.02 becomes 3 - 4 = -1.
    if (i < start) {
      knot = twin - period;
    } else {
      twin = knot + period;
    }
    changed = true;
  }
  return true;
}

}  // namespace qmr
