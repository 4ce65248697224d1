/*
 * Removes nothing yet: the one method just reports its name through NotBuiltYet.
 */
#include "core/clean/sheet/loop_feature_remover.h"
#include "core/frame/not_built_yet.h"

namespace qmr {

bool QIM_LoopFeatureRemover::RemoveSpikes(double) {
  NotBuiltYet("QIM_LoopFeatureRemover::RemoveSpikes");
}

}  // namespace qmr
