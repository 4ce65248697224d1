// What a step of a repair is weighed by: the faults that the body check finds. A step that leaves a
// fault that the body did not have has made it, whatever it cured besides, and is undone.
#pragma once

#include <vector>

#include "core/math/check_record.h"
#include "qk/partition.h"

namespace qmr {

// The faults that the kernel's body check finds with its default options and no limit on their
// number. A check that fails gives one fault of state QK_check_failed on the body.
using FaultTally = std::vector<CheckRecord>;

FaultTally TallyFaults(Tag body);

// Whether `after` holds more faults than `before` of some state. A fault renamed in place, as a
// loop that crosses itself parted into two that touch, counts as new: the body did not have it.
bool HasNewFault(const FaultTally& before, const FaultTally& after);

// Whether any entity has been made, changed or deleted since the mark; true when that cannot be
// asked, so that the caller checks rather than trusts.
bool ChangedSinceMark(QK_PMARK_t mark);

}  // namespace qmr
