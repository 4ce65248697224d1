// The entry into the removal of small features.
#pragma once

#include "core/features/entities/small_entity_remover.h"

namespace qmr {

// Runs a pass for each kind of feature that the options switch on, and leaves in `run` what each
// found and removed. A pass that fails does not stop the others. Returns 0, or 1 without options.
int RemoveSmallEntities(SmallEntityRemover& run);

// `run` must have options.
bool AnyRemovalRequested(const SmallEntityRemover& run);

}  // namespace qmr
