// Has the kernel rebuild the faces of blend records as exact blends over their under-faces.
#pragma once

#include <set>
#include <vector>

#include "core/frame/feature_groups.h"
#include "core/optimise/blend/blend_merge_set.h"

namespace qmr {

// What a change of blend faces gives back besides its result.
struct BlendChangeOutcome {
  std::set<Tag> changed_surface_faces;  // Faces whose surface tag changed.
  std::set<Tag> optimised_faces;        // The faces handed to the kernel that are still faces.
  // The kernel's tracking of the change. It goes to the operation's collector only once the change
  // is known to stay: the records of a change that is rolled back would name faces as merged or
  // deleted that are still there, and the pipeline would drop them from its work and its report.
  FeatureGroupRecords track_records;

  void Clear() { *this = {}; }
};

// Changes the faces of the record, or of every record of the group, that qualify: a face resting
// on at most three faces, and on exactly those in every answer of the kernel. `held` edges and
// vertices stay in place. False when no face qualifies, when the kernel refuses or the result is
// unsound, or when a vertex precision stays above the tolerance; then `outcome` is empty. When the
// kernel refuses, `repair_records` (if given) receives what its repair report says of the causes.
// With `own_mark` a failed change is rolled back here; without, the caller rolls back.
bool ChangeRecordFaces(BlendRecord& record, BlendChangeOutcome& outcome, const std::set<Tag>* held,
                       FeatureGroupRecords* repair_records, bool own_mark);
bool ChangeGroupFaces(BlendMergeSet& set, const BlendGroup& group, BlendChangeOutcome& outcome,
                      const std::set<Tag>* held, FeatureGroupRecords* repair_records,
                      bool own_mark);

}  // namespace qmr
