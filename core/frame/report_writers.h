// What an operation adds to the library report when it ends.
#pragma once

#include <map>
#include <set>
#include <span>

#include "core/frame/feature_groups.h"

namespace qmr {

// Writes a track record for each. Throws std::out_of_range when an original has no class.
void WriteFeatureGroupsToReport(std::span<const FeatureGroupRecord> records);

// What output preprocessing could not do for an edge.
enum class PreprocessFailure { kNominalCurve, kFittedCurve, kConvertedCurve };

// The edges by failure. Output preprocessing empties and fills it.
std::map<PreprocessFailure, std::set<Tag>>& PreprocessEntityCategories();

// Writes those edges as one record of three lists, unless there are none.
void WriteOutputPreprocessReport();

}  // namespace qmr
