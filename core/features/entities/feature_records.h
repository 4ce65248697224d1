// From the finders' own lists to the records of QMR_TOPOL_find_small_ents. Each function appends
// to `run.features`, in order.
#pragma once

#include <span>

#include "core/features/entities/small_entity_remover.h"

namespace qmr {

class NarrowFeatureManager;
class SmallEdgeChainFinder;

// The value is both the scale and the tolerance.
void AppendTaggedFeatures(SmallEntityRemover& run, std::span<const Tag> tags,
                          std::span<const double> values, SmallFeature::Kind kind);
void AppendTaggedFeaturesWithTwoValues(SmallEntityRemover& run, std::span<const Tag> tags,
                                       std::span<const double> scales,
                                       std::span<const double> tolerances, SmallFeature::Kind kind);

void AppendEdgeChainFeatures(SmallEntityRemover& run, const SmallEdgeChainFinder& finder);

// The four lists are the tip, the inward side, the outward side and the tail.
void AppendNarrowFeatures(SmallEntityRemover& run, const NarrowFeatureManager& manager,
                          const std::vector<NarrowFeature>& features, SmallFeature::Kind kind);

}  // namespace qmr
