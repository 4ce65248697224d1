#include "core/features/entities/driver.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

int RemoveSmallEntities(SmallEntityRemover&) { NotBuiltYet("RemoveSmallEntities"); }

bool AnyRemovalRequested(const SmallEntityRemover&) { NotBuiltYet("AnyRemovalRequested"); }

}  // namespace qmr
