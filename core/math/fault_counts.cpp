/*
 * Tallies faults by state in ordered maps, merges such tallies and compares two of them.
 */
#include "core/math/fault_counts.h"

#include <algorithm>

namespace qmr {

void CountByState(std::span<const CheckRecord> faults, FaultCounts& counts) {
  for (const CheckRecord& fault : faults) ++counts[fault.state];
}

FaultCounts CountByState(std::span<const CheckRecord> faults) {
  FaultCounts counts;
  CountByState(faults, counts);
  return counts;
}

void AddCounts(const FaultCounts& counts, FaultCounts& total) {
  for (const auto& [state, count] : counts) total[state] += count;
}

bool HasMoreOfSomeState(const FaultCounts& before, const FaultCounts& after) {
  // States found just in `before` cannot make the answer true. From {1: 3} to {1: 1, 2: 1} it is
  // true, since state 2 rises from 0 to 1.
  return std::ranges::any_of(after, [&](const auto& entry) {
    const auto known = before.find(entry.first);
    return entry.second > (known == before.end() ? 0 : known->second);
  });
}

}  // namespace qmr
