// The merge of blend groups into exact blends, for each behaviour. Each does nothing unless the
// optimisation treats blends in groups (blend mode 2), and each returns 0: a group that cannot be
// changed is tried in parts, then record by record, and what cannot be changed stays as it was.
#pragma once

#include <set>

#include "core/optimise/blend/blend_merge_set.h"

namespace qmr {

// The faces that the merge changed go into the optimisation's sets.
struct BlendMergeResults {
  std::set<Tag>& optimised_faces;
  std::set<Tag>& changed_surface_faces;
};

// From 15.1.0: mergeable edges are found first, and the edges round each group are checked.
int MergeBlendGroups(BlendMergeSet& set, int blend_mode, BlendMergeResults results);
// From 15.0.0: the same without the edge check.
int MergeBlendGroupsWithoutEdgeCheck(BlendMergeSet& set, int blend_mode, BlendMergeResults results);
// Before 15.0.0.
int MergeBlendGroupsBefore150(BlendMergeSet& set, int blend_mode, BlendMergeResults results);

// Splits a group that failed and tries its parts. `group` gains the split-off records. Returns
// true.
bool RetryBlendGroup(BlendMergeSet& set, BlendGroup& group, BlendMergeResults results);

// Maps each face to the edges between two blends of one kind and radius, and from 16.0.0 between a
// blend and a cylinder of its radius and axis. Returns true.
bool FindMergeableEdges(BlendMergeSet& set);

}  // namespace qmr
