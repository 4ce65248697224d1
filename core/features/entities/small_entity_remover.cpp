#include "core/features/entities/small_entity_remover.h"

#include "core/features/narrow/narrow_feature.h"
#include "core/features/spikes/spike.h"
#include "core/frame/not_built_yet.h"

namespace qmr {

SmallEntityRemover::SmallEntityRemover(Tag, const RemoveOptions*, double, int) {
  NotBuiltYet("SmallEntityRemover::SmallEntityRemover");
}

SmallEntityRemover::~SmallEntityRemover() = default;

}  // namespace qmr
