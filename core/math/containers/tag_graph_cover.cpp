// The greedy cover of a TagGraph by roots and their successors.
#include <algorithm>
#include <cmath>

#include "core/math/containers/tag_graph.h"

namespace qmr {
namespace {

using TagSet = TagGraph::TagSet;
using TagList = TagGraph::TagList;

// A heavy node should rather be a root than be covered by one, so covering earns less.
constexpr double kSuccessorShare = 0.8;
constexpr double kLeastWeightedGain = 1e-29;
constexpr double kEqualGain = 1e-30;
constexpr double kNegligibleScore = 1e-8;

// Drops the roots that are covered themselves and cover nothing that no other root does.
void DropRedundantRoots(TagList& roots, TagGraph& cover) {
  const auto is_shared = [&](Tag node) { return cover.PredecessorsOf(node).size() >= 2; };
  for (size_t i = roots.size(); i-- > 0;) {
    const Tag root = roots[i];
    const TagSet members = cover.SuccessorsOf(root);
    if (cover.PredecessorsOf(root).empty() || !std::ranges::all_of(members, is_shared)) continue;
    for (Tag member : members) cover.RemoveEdge(root, member);
    roots.erase(roots.begin() + i);
  }
}

}  // namespace

TagSet TagGraph::BestCoverCandidates(const TagSet& candidates, double& score, const TagSet& covered,
                                     bool weighted) const {
  const auto gain_of = [&](Tag node) {
    const bool uncovered = !covered.contains(node);
    if (!weighted) return static_cast<double>(SuccessorsOf(node).size() + uncovered);
    double successors = 0;
    for (Tag successor : SuccessorsOf(node)) successors += WeightOf(successor);
    return (uncovered ? WeightOf(node) : 0) + kSuccessorShare * successors;
  };

  TagSet best;
  double best_gain = weighted ? kLeastWeightedGain : 1;
  for (Tag candidate : candidates) {
    const double gain = gain_of(candidate);
    if (gain > best_gain) {
      best = {candidate};
      best_gain = gain;
    } else if (best_gain - gain < kEqualGain) {
      best.insert(candidate);
    }
  }
  score = best.empty() ? 0 : best_gain;
  return best;
}

TagList TagGraph::CoverGroups(TagGraph& cover, bool weighted) const {
  // Edges into covered nodes are taken out, so a node's successors here are what it would gain.
  TagGraph remaining = *this;
  TagSet covered, best;
  TagList roots;
  const auto overlap = [&](Tag node) {
    return std::ssize(SuccessorsOf(node)) - std::ssize(remaining.SuccessorsOf(node)) -
           !covered.contains(node);
  };

  for (double score = 0;;) {
    // Gains never grow, so while one of the last round's ties keeps its gain none can beat it.
    const double last_score = score;
    best = remaining.BestCoverCandidates(best, score, covered, weighted);
    if (best.empty() || score < last_score) {
      best = remaining.BestCoverCandidates(remaining.nodes_, score, covered, weighted);
    }
    if (score < kNegligibleScore) break;

    const Tag root = roots.emplace_back(*std::ranges::min_element(best, {}, overlap));
    covered.insert(root);
    for (Tag member : SuccessorsOf(root)) {
      covered.insert(member);
      remaining.RemoveInEdges(member);
      cover.AddEdgeAndNodes(root, member);
    }
    remaining.RemoveNode(root);
    best.erase(root);
  }
  DropRedundantRoots(roots, cover);
  return roots;
}

bool TagGraph::ExtractGroups(std::map<Tag, TagSet>& groups, bool drop_empty, bool weighted) const {
  groups.clear();
  if (weighted && !node_weighted_) return false;
  TagGraph cover;
  const TagList roots = CoverGroups(cover, weighted);
  TagSet taken(roots.begin(), roots.end());
  for (Tag root : roots) {
    TagSet members;
    for (Tag member : cover.SuccessorsOf(root)) {
      if (taken.insert(member).second) members.insert(member);
    }
    if (!members.empty() || !drop_empty) groups[root] = std::move(members);
  }
  return true;
}

}  // namespace qmr
