// What the cleaner weighs a step by: the faults that the body check finds. A step that leaves a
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

// Whether some fault of `after` is not one of `before`. Each fault of `before` stands for one of
// `after`: one of the same state, or else one of another state at the same place, within
// `tolerance`, which a repair has only renamed, as when a loop that crosses itself becomes two
// that touch. Only faults whose point is a place in model space are matched by place.
bool HasNewFault(const FaultTally& before, const FaultTally& after, double tolerance);

// Whether any entity has been made, changed or deleted since the mark; true when that cannot be
// asked, so that the caller checks rather than trusts.
bool ChangedSinceMark(QK_PMARK_t mark);

}  // namespace qmr
