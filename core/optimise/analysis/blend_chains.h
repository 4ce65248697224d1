// Joins blends found at a fine and at a coarse tolerance into chains that are made exact together,
// each with one radius and convexity.
#pragma once

#include <vector>

#include "core/math/containers/tag_graph.h"
#include "core/math/tag.h"

namespace qmr {

// Blends as the kernel identifies them: faces, and one radius and QK_convexity_ token for each.
struct IdentifiedBlends {
  std::vector<std::vector<Tag>> faces;
  std::vector<double> radii;
  std::vector<int> kinds;
};

// The fine blends linked through the coarse ones that share a face with them; a group's radius is
// the mean of its faces', from 32.0.0 snapped to one of them when it lies close. Replaces `groups`.
bool GroupBlendChains(const IdentifiedBlends& fine, const IdentifiedBlends& coarse,
                      IdentifiedBlends& groups, int version);
// Between 15.0.0 and 15.1.0: every coarse blend links, except a small one-face blend; no snapping.
bool GroupBlendChainsBefore151(const IdentifiedBlends& fine, const IdentifiedBlends& coarse,
                               double coarse_tolerance, IdentifiedBlends& groups);
// Before 15.0.0: the coarse blends themselves, with the fine radii of their faces where known.
bool GroupBlendChainsBefore150(const IdentifiedBlends& fine, const IdentifiedBlends& coarse,
                               IdentifiedBlends& groups);

// Each face a node; in each list of two or more, the first joined both ways to every other.
// Replaces the graph. Returns true.
bool BuildBlendStarGraph(const std::vector<std::vector<Tag>>& lists, TagGraph& graph);

}  // namespace qmr
