// Whether the edges round a blend stayed where they were when its faces changed.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "core/math/vector.h"
#include "core/optimise/blend/blend_merge_set.h"

namespace qmr {

// An edge as a polyline, with the chord deviation of each span.
struct EdgeSamples {
  std::vector<Vector3> points;
  std::vector<double> deviations;
};
using EdgeSampleMap = std::map<Tag, EdgeSamples>;

// Samples each edge within half the set's edge tolerance. An edge that cannot be sampled is left
// out, and so is never found to deviate.
EdgeSampleMap SampleCheckEdges(const BlendMergeSet& set, const std::set<Tag>& edges);

// The sampled edges that vanished although they were long, that changed their length by more than
// about three quarters, or that now lie further than the edge tolerance from where they were. An
// edge that passed only because one end moved along it deviates too when it shares a vertex with
// one that deviates. Returns true.
bool FindDeviatingEdges(const BlendMergeSet& set, const EdgeSampleMap& samples,
                        std::set<Tag>& deviating);

}  // namespace qmr
