// The last check of a top-level operation: whether its work left a body with a kernel-check fault
// that the body did not have before.
#pragma once

#include "qk/types.h"

namespace qmr {

// Whether the work done in the mark's partition since `mark` left a new fault. Faults are counted
// per state with the kernel's full check and no limit on their number. The bodies looked at are
// those whose topology or geometry the work made, changed or deleted; a body that is the same body
// before and after is compared with itself, and when the work made or deleted bodies, all of them
// are compared together, the state at the mark with the present one.
//
// Nothing is checked when nothing changed, and the state at the mark is looked at only when a
// changed body has faults: the model then goes back to the mark and forward again, under the same
// tags. False when the changes cannot be asked for (the mark lies ahead of the present state);
// true when the model cannot be brought forward again, since the work is then lost.
bool LeftNewFaults(QK_PMARK_t mark);

}  // namespace qmr
