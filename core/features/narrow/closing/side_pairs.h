// Walking the two sides of a narrow feature in step, from the tip. Edge A is on the inward side and
// edge B on the outward side.
#pragma once

#include <deque>
#include <optional>

#include "core/features/narrow/closing/closing.h"

namespace qmr {

// A measured gap is taken to be this much wider.
inline constexpr double kGapMargin = 1.05;

// The edges of each side that the walk has yet to pass.
struct SideWalk {
  explicit SideWalk(const NarrowFeature& feature)
      : inward(feature.inward_edges.rbegin(), feature.inward_edges.rend()),
        outward(feature.outward_edges.begin(), feature.outward_edges.end()) {}

  bool HasPair() const { return !inward.empty() && !outward.empty(); }
  bool IsLastPair() const { return inward.size() == 1 && outward.size() == 1; }
  Tag a() const { return inward.front(); }
  Tag b() const { return outward.front(); }

  void Advance(bool past_a, bool past_b) {
    if (past_a) inward.pop_front();
    if (past_b) outward.pop_front();
  }

  std::deque<Tag> inward, outward;
};

// How two facing edges were made to span the same stretch. Where one reached beyond the other it
// was split: the new edge is the piece that matches, and the old one is the remainder.
// Before 16.1.0 MatchEdgePairAtVertex has them the other way round.
struct PairMatch {
  bool SplitA() const { return new_edge != kNullTag && split_a; }
  bool SplitB() const { return new_edge != kNullTag && !split_a; }

  Tag new_edge = kNullTag;
  Tag new_vertex = kNullTag;
  bool split_a = true;
};

// For edges that share a vertex, and for those that begin at two near vertices. Empty on failure.
std::optional<PairMatch> MatchEdgePairAtVertex(Tag edge_a, Tag edge_b, double gap, int version);
std::optional<PairMatch> MatchEdgePairBetweenVertices(Tag edge_a, Tag edge_b, Tag near_a,
                                                      Tag near_b, double gap);

// Notes the vertices of the walk's present edges in the manager's history.
void NoteVertexPairs(const SideWalk& walk, EntityHistory& history);

// Edges that are to become one, index by index.
struct EdgePairs {
  std::vector<Tag> a, b;
};

// Matches the sides pair by pair, up to the first gap beyond the tolerance. The near vertices are
// for a first pair that shares none. Empty on failure, and when there is no pair.
std::optional<EdgePairs> PairSides(Closing& closing, Tag near_a, Tag near_b);

// The same walk, with the pairs matched before a match that failed.
struct SideWalkResult {
  EdgePairs pairs;
  bool failed = false;
};
SideWalkResult WalkSidePairs(Closing& closing, Tag near_a, Tag near_b);

// Widens the precisions of each pair until they overlap across its gap, to no more than half the
// tolerance each.
void WidenPairPrecisions(const EdgePairs& pairs, double tolerance);

}  // namespace qmr
