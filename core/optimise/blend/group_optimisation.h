// Changes one group of blend records, or one record, into exact blends under rollback, checking
// that the edges round them stay in place and holding those that moved on a second try.
#pragma once

#include <set>

#include "core/frame/feature_groups.h"
#include "core/optimise/blend/face_change.h"

namespace qmr {

// True when the change stands; `outcome` then holds what its last kernel change did, and the
// kernel's tracking of it has gone to the operation's collector. False when a record cannot be
// refreshed or the change cannot be made sound; then the model is as it was and `outcome` empty.
bool OptimiseFaceGroup(BlendMergeSet& set, const BlendGroup& group, BlendChangeOutcome& outcome);
bool OptimiseSingleFace(BlendMergeSet& set, int record, BlendChangeOutcome& outcome);

// The edges to check round the records: their free edges and the mergeable edges of their faces.
// Added to `edges`, which is first cleared unless `keep`. Both return true.
bool CollectGroupCheckEdges(const BlendMergeSet& set, const BlendGroup& group, std::set<Tag>& edges,
                            bool keep);
bool CollectRecordCheckEdges(const BlendMergeSet& set, int record, std::set<Tag>& edges, bool keep);

// The vertices and edges that the kernel's repair report blames for a refused change, those of
// edges limited to `candidates`. Returns true.
bool ConstraintsFromRepairRecords(int version, const FeatureGroupRecords& records,
                                  const std::set<Tag>& candidates, std::set<Tag>& held);

}  // namespace qmr
