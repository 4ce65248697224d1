// The search behind QMR_TOPOL_find_small_ents.
#pragma once

#include "core/features/entities/small_entity_remover.h"

namespace qmr {

// Fills `run.features` with the small faces, slivers, narrow regions and chains of small edges of
// `run.faces` that the find options ask for. False without find options, or when a search failed;
// the kinds appended before the failure stay.
bool FindSmallFeatures(SmallEntityRemover& run);

}  // namespace qmr
