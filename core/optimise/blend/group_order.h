// The order in which groups of blend records are changed: a record after those whose faces carry
// it, and records that carry each other in a cycle together. A cycle that fails is broken by
// splitting faces off into records of their own. The Before150 forms are the behaviour before
// 15.0.0.
#pragma once

#include <vector>

#include "core/math/containers/tag_graph.h"
#include "core/optimise/blend/blend_merge_set.h"

namespace qmr {

// The listed records as nodes, with an edge j -> i weighted by how much record j carries record i.
void BuildSupportGraph(BlendMergeSet& set, const BlendGroup& records, TagGraph& graph);

// All records of the set cut into groups: a cycle of support in one group, the rest alone, each
// group after those that carry it.
bool OrderBlendGroups(BlendMergeSet& set, BlendGroups& groups);
// The same, with each cycle broken up at once.
bool OrderBlendGroupsBefore150(BlendMergeSet& set, BlendGroups& groups);

// Breaks the cycles of a group that failed by splitting off records, whose indices are appended to
// `group`, and orders it again into `parts`. Without a split, `changed` is false and the group is
// the one part. Returns true.
bool SplitBlendGroup(BlendMergeSet& set, BlendGroup& group, BlendGroups& parts, bool& changed);
// Works on the subgraph of the group that it is given, and rebuilds it after a split.
bool SplitBlendGroupBefore150(BlendMergeSet& set, const BlendGroup& group, TagGraph& graph,
                              BlendGroups& parts);

// Where records `a` and `b` rest on each other, splits off the faces of `b` that carry `a` or,
// for a one-face `b`, the faces of `a` that rest on it. The first leaves alone a face that rests in
// turn on the face of `a` it carries. True when a record was appended.
bool BreakSupportCycle(BlendMergeSet& set, int a, int b, BlendGroup& group);
bool BreakSupportCycleBefore150(BlendMergeSet& set, int a, int b, BlendGroup& group);

}  // namespace qmr
