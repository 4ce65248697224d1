// The parts of the preprocessing order that stand between its stages.
#pragma once

#include "core/preprocess/preprocess_operations.h"
#include "qmr.h"

namespace qmr {

// Loop constraints that need each loop within one period have periodic faces split at their seams,
// though the options did not ask for it.
void ApplySplitsThatLoopConstraintsNeed(QMR_BODY_output_preprocess_o_t& options);

// Gives every edge SP-curves at the options' tolerance and, when they allow a fallback, retries the
// edges that failed at the mean of the two tolerances and then at the fallback tolerance. What
// still fails stays as it is.
void EnsurePspaceLoops(QIM_PreProcessOperations& operations,
                       const QMR_BODY_output_preprocess_o_t& options);

}  // namespace qmr
