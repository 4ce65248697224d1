// The checker's faults of a place counted by state, and the one way in which the library weighs
// two such counts: a change that leaves more faults of some state than there were has made a
// fault, however many others it cured.
#pragma once

#include <map>
#include <span>

#include "core/math/check_record.h"

namespace qmr {

// From the state of a fault to how many there are of it.
using FaultCounts = std::map<int, int>;

// Adds one for each fault to the count of its state.
void CountByState(std::span<const CheckRecord> faults, FaultCounts& counts);
FaultCounts CountByState(std::span<const CheckRecord> faults);

// Adds `counts` to `total`, state by state.
void AddCounts(const FaultCounts& counts, FaultCounts& total);

// Whether `after` has more faults than `before` of some state, though it may have fewer in all.
bool HasMoreOfSomeState(const FaultCounts& before, const FaultCounts& after);

}  // namespace qmr
