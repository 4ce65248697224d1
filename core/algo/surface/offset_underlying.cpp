/*
 * Hands the query's name to NotBuiltYet and reads or sets neither argument.
 */
#include "core/algo/surface/surface_queries.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

bool AskOffsetUnderlyingSurf(Tag, Tag&) { NotBuiltYet("AskOffsetUnderlyingSurf"); }

}  // namespace qmr
