// The search behind QMR_TOPOL_find_small_ents.
#pragma once

#include "core/features/entities/small_entity_remover.h"

namespace qmr {

// Fills `run.features` with the small faces, sliver faces, narrow regions and chains of small
// edges of `run.faces` that its find options ask for: slivers first, then small faces, then
// narrow regions, then chains. False without find options, or when a search fails; the features
// found before the failure stay. The search may imprint vertices, so the caller rolls back.
bool FindSmallFeatures(SmallEntityRemover& run);

}  // namespace qmr
