/*
 * Flattens what the finders report into one record type, SmallFeature, whose fields are filled
 * differently by kind. A tagged face sets only `topol`, a chain puts its edges in the second of
 * the four lists, and a narrow feature fills all four. Nothing is cleared or compared with earlier
 * records, so a repeated call appends the same features again.
 */
#include "core/features/entities/feature_records.h"

#include "core/features/chains/small_edge_chain_finder.h"
#include "core/features/narrow/narrow_feature.h"
#include "core/features/narrow/narrow_feature_manager.h"

namespace qmr {

void AppendTaggedFeatures(SmallEntityRemover& run, std::span<const Tag> tags,
                          std::span<const double> values, SmallFeature::Kind kind) {
  AppendTaggedFeaturesWithTwoValues(run, tags, values, values, kind);
}

void AppendTaggedFeaturesWithTwoValues(SmallEntityRemover& run, std::span<const Tag> tags,
                                       std::span<const double> scales,
                                       std::span<const double> tolerances,
                                       SmallFeature::Kind kind) {
  // `tags` sets the count, and both value spans are indexed without a check, so each must be at
  // least as long as `tags`.
  for (size_t i = 0; i < tags.size(); ++i) {
    run.features.push_back(
        {.kind = kind, .topol = tags[i], .scale = scales[i], .tolerance = tolerances[i]});
  }
}

void AppendEdgeChainFeatures(SmallEntityRemover& run, const SmallEdgeChainFinder& finder) {
  std::vector<double> lengths;
  const std::vector<std::vector<Tag>> chains = finder.GetChains(&lengths);
  for (size_t i = 0; i < chains.size(); ++i) {
    // A chain has no single value of its own but its length, so a chain of length 3e-7 gets 3e-7
    // as both scale and tolerance.
    SmallFeature& feature = run.features.emplace_back(SmallFeature{.kind = SmallFeature::kEdgeChain,
                                                                   .topol = finder.body,
                                                                   .scale = lengths[i],
                                                                   .tolerance = lengths[i]});
    feature.topols[1] = chains[i];
  }
}

void AppendNarrowFeatures(SmallEntityRemover& run, const NarrowFeatureManager& manager,
                          const std::vector<NarrowFeature>& features, SmallFeature::Kind kind) {
  for (const NarrowFeature& narrow : features) {
    SmallFeature& feature = run.features.emplace_back(SmallFeature{.kind = kind,
                                                                   .topol = narrow.AskFace(manager),
                                                                   .scale = narrow.Width(),
                                                                   .tolerance = narrow.Width()});
    // The tail comes last here, whereas SetFromSides, as driver.cpp calls it, takes the tail
    // second.
    narrow.AskParts(feature.topols[0], feature.topols[1], feature.topols[2], feature.topols[3]);
  }
}

}  // namespace qmr
