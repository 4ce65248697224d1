// Closing a narrow feature like a zip: pair by pair from the tip, each joined before the next.
#include <algorithm>

#include "core/features/narrow/closing/closing.h"
#include "core/features/narrow/closing/short_edges.h"
#include "core/features/narrow/closing/side_pairs.h"
#include "core/features/narrow/edge_ends.h"
#include "core/features/narrow/edge_joins.h"
#include "core/math/model/entities.h"
#include "qk/errors.h"

namespace qmr {

namespace {

namespace Edge = ToQKApi::Edge;

constexpr double kGapMarginBefore160100 = 1.1;

enum class Progress { kGoOn, kStop, kFailed };

// The edges of a pair that something holds for.
struct Which {
  bool Any() const { return a || b; }
  bool Both() const { return a && b; }

  bool a = false, b = false;
};

// The vertices of a pair before it is joined.
struct PairVertices {
  PairVertices(const EdgeEnds& a, const EdgeEnds& b)
      : near(b.Has(a.start) ? a.start : a.end),
        far_a(a.OtherThan(near)),
        far_b(b.OtherThan(near)) {}

  Tag near, far_a, far_b;
};

Which DeadEdgesOf(const SideWalk& walk) {
  return {!IsEntityAlive(walk.a()), !IsEntityAlive(walk.b())};
}

// Why the walk cannot go on with a pair, both alive, whose gap was measured with that code.
std::optional<Progress> ObstacleAt(int code, double gap, double tolerance) {
  if (code != QK_ERROR_none && code != QK_ERROR_not_alongside) return Progress::kFailed;
  if (LengthExceeds(gap, tolerance)) return Progress::kStop;
  return std::nullopt;
}

// Edges that part steeply are not alongside, and their gap is then that where they meet: none.
bool PartsBeyond(const SideWalk& walk, double tolerance) {
  double deviation;
  return !Edge::FindDeviation(walk.a(), walk.b(), deviation, /*check_overlap=*/false,
                              /*ratio_tolerance=*/1) &&
         LengthExceeds(deviation, tolerance);
}

// Makes an exact laminar edge tolerant, by as little as the kernel allows.
void RaiseExactEdgePrecision(Tag edge, double max_precision) {
  double precision;
  bool laminar;
  if (Edge::AskPrecision(edge, precision) || precision > QK_EXACT_PRECISION ||
      Edge::HasTypeToken(edge, laminar) || !laminar)
    return;
  Edge::SetPrecisionWithRetry(edge, kLeastTolerantPrecision, max_precision, nullptr, nullptr,
                              /*smooth_curves=*/true);
}

class SideJoiner {
 public:
  explicit SideJoiner(Closing& closing)
      : closing_(closing), manager_(closing.manager), walk_(closing.feature) {}

  bool Run() {
    if (!walk_.HasPair()) return true;
    Progress progress = Progress::kGoOn;
    while (progress == Progress::kGoOn && walk_.HasPair()) progress = ClosePair();
    if (progress == Progress::kFailed) return false;
    if (closing_.From(26, 0)) {
      CollapseLeftovers(walk_.outward, /*stop_at_failure=*/true);
      CollapseLeftovers(walk_.inward, /*stop_at_failure=*/false);
    }
    return true;
  }

 private:
  Progress ClosePair() {
    NoteVertexPairs(walk_, manager_);
    const PairVertices vertices(EdgeEnds(walk_.a()), EdgeEnds(walk_.b()));
    double gap;
    const int code = manager_.EdgeGap(walk_.a(), walk_.b(), gap);
    gap *= kGapMargin;

    // The closing of an earlier pair can take the next edges with it.
    if (code == QK_ERROR_not_an_entity) {
      const Which dead = DeadEdgesOf(walk_);
      PassDeleted(dead);
      NoteJoinedVertices(vertices, /*all_merged=*/!dead.Any());
      return dead.Any() ? Progress::kGoOn : Progress::kStop;
    }
    if (const std::optional<Progress> obstacle = ObstacleAt(code, gap, closing_.tolerance))
      return *obstacle;

    Which collapsed;
    if (!CollapseShortPairEdges(gap, collapsed)) return Progress::kFailed;
    if (collapsed.Any()) {
      PassDeleted(collapsed);
      NoteJoinedVertices(vertices, /*all_merged=*/collapsed.Both());
      return Progress::kGoOn;
    }
    if (code == QK_ERROR_not_alongside && PartsBeyond(walk_, closing_.tolerance))
      return Progress::kStop;
    return JoinPair(vertices, gap) ? Progress::kGoOn : Progress::kFailed;
  }

  void PassDeleted(Which deleted) {
    if (deleted.a) closing_.NoteDeleted(walk_.a());
    if (deleted.b) closing_.NoteDeleted(walk_.b());
    walk_.Advance(deleted.a, deleted.b);
  }

  // An edge that is shorter than the gap is wide cannot be joined to anything.
  bool CollapseShortPairEdges(double gap, Which& collapsed) {
    if (walk_.IsLastPair()) return CollapseShortLastPair(gap, collapsed);
    if (!CollapseEdgeIfShort(closing_, walk_.a(), gap, collapsed.a)) return false;
    collapsed.b = collapsed.a && !IsEntityAlive(walk_.b());
    return collapsed.b || CollapseEdgeIfShort(closing_, walk_.b(), gap, collapsed.b);
  }

  bool CollapseShortLastPair(double gap, Which& collapsed) {
    const Tag a = walk_.a(), b = walk_.b();
    const std::optional<bool> short_a = IsEdgeShort(closing_, a, gap);
    const std::optional<bool> short_b =
        IsEdgeShort(closing_, b, gap, /*optimise_vertices=*/!closing_.From(34, 0, 4));
    if (!short_a || !short_b) return false;
    if (!*short_a && !*short_b) return true;

    Tag first, second;
    if (Edge::AskCommonVertexPair(a, b, first, second)) return false;
    if (second != kNullTag) {
      collapsed = {true, true};
      return *short_a && *short_b && CollapseSlit(a, b, gap);
    }
    collapsed.a = *short_a;
    if (collapsed.a && !CollapseShortEdge(closing_, a)) return false;
    collapsed.b = *short_b && IsEntityAlive(b);
    return !collapsed.b || CollapseShortEdge(closing_, b);
  }

  // Two edges between the same vertices must be one before they can go.
  bool CollapseSlit(Tag a, Tag b, double gap) {
    if (closing_.From(34, 0, 4)) {
      RaiseExactEdgePrecision(a, gap);
      RaiseExactEdgePrecision(b, gap);
    }
    return !Edge::ZipOrUnslit(a, b, closing_.feature.version, closing_.face, closing_.feature.kind,
                              /*with_rollback=*/false) &&
           CollapseShortEdge(closing_, a);
  }

  bool JoinPair(PairVertices vertices, double gap) {
    const std::optional<PairMatch> match =
        MatchEdgePairAtVertex(walk_.a(), walk_.b(), gap, closing_.feature.version);
    if (!match) return false;
    // The edge that is whole is the one to keep.
    const bool split = match->new_edge != kNullTag;
    const Tag kept = match->SplitA() ? walk_.b() : walk_.a();
    const Tag other = split ? match->new_edge : walk_.b();
    if (!manager_.JoinEdges(kept, other, closing_.face, closing_.feature.kind, gap)) return false;

    if (split) {
      manager_.NoteSplit(match->split_a ? walk_.a() : walk_.b(), other);
      (match->split_a ? vertices.far_a : vertices.far_b) = match->new_vertex;
    }
    const bool kept_lives = NoteIfSurvivor(kept, other), other_lives = NoteIfSurvivor(other, kept);
    if (!kept_lives) closing_.NoteDeleted(kept);
    if (!other_lives && !split) closing_.NoteDeleted(other);
    if (split || !walk_.IsLastPair())
      NoteJoinedVertices(vertices, /*all_merged=*/!kept_lives && !other_lives);
    walk_.Advance(!match->SplitA(), !match->SplitB());
    return true;
  }

  bool NoteIfSurvivor(Tag edge, Tag partner) {
    if (!IsEntityAlive(edge)) return false;
    manager_.NoteReplacement(partner, edge);
    closing_.remaining_edges.push_back(edge);
    return true;
  }

  void NoteJoinedVertices(const PairVertices& vertices, bool all_merged) {
    if (!all_merged) return manager_.NoteReplacement(vertices.far_b, vertices.far_a);
    const std::array all{vertices.near, vertices.far_a, vertices.far_b};
    const auto survivor = std::ranges::find_if(all, IsEntityAlive);
    if (survivor == all.end()) return;
    for (Tag vertex : all) manager_.NoteReplacement(vertex, *survivor);
  }

  // Up to the first edge that the last vertex of the walk has not swallowed.
  void CollapseLeftovers(const std::deque<Tag>& edges, bool stop_at_failure) {
    for (Tag edge : edges) {
      bool collapsed;
      const bool failed = !CollapseEdgeIfShort(closing_, edge, /*floor=*/0, collapsed);
      if (collapsed) {
        closing_.NoteDeleted(edge);
      } else if (!failed || stop_at_failure) {
        return;
      }
    }
  }

  Closing& closing_;
  NarrowFeatureManager& manager_;
  SideWalk walk_;
};

// The walk before 16.1.0. It keeps no history, and goes on with the new piece of a split edge.
class OldSideJoiner {
 public:
  explicit OldSideJoiner(Closing& closing) : closing_(closing), walk_(closing.feature) {}

  bool Run() {
    Progress progress = Progress::kGoOn;
    while (progress == Progress::kGoOn && walk_.HasPair()) progress = ClosePair();
    return progress != Progress::kFailed;
  }

 private:
  Progress ClosePair() {
    double gap;
    const int code = closing_.manager.EdgeGap(walk_.a(), walk_.b(), gap);
    Which gone;
    if (code == QK_ERROR_not_an_entity) {
      gone = DeadEdgesOf(walk_);
      if (!gone.Any()) return Progress::kStop;
    } else {
      if (const std::optional<Progress> obstacle = ObstacleAt(code, gap, closing_.tolerance))
        return *obstacle;
      if (!CollapseEdgeIfShort(closing_, walk_.a(), gap, gone.a) ||
          !CollapseEdgeIfShort(closing_, walk_.b(), gap, gone.b))
        return Progress::kFailed;
      if (!gone.Any() && code == QK_ERROR_not_alongside && PartsBeyond(walk_, closing_.tolerance))
        return Progress::kStop;
      if (!gone.Any()) return JoinPair(gap) ? Progress::kGoOn : Progress::kFailed;
    }
    if (gone.a) NoteDeleted(walk_.a());
    if (gone.b) NoteDeleted(walk_.b());
    walk_.Advance(gone.a, gone.b);
    return Progress::kGoOn;
  }

  bool JoinPair(double gap) {
    const Tag a = walk_.a(), b = walk_.b();
    const std::optional<PairMatch> match =
        MatchEdgePairAtVertex(a, b, gap, closing_.feature.version);
    const bool keep_a = !pieces_.contains(a);
    if (!match || !closing_.manager.JoinEdges(keep_a ? a : b, keep_a ? b : a, kNullTag,
                                              kFeatureUnclassified, kGapMarginBefore160100 * gap))
      return false;

    const Which dead = DeadEdgesOf(walk_);
    if (!dead.Any()) return false;
    closing_.remaining_edges.push_back(dead.a ? b : a);
    NoteDeleted(dead.a ? a : b);
    walk_.Advance(/*past_a=*/true, /*past_b=*/true);
    if (match->new_edge != kNullTag) {
      pieces_.insert(match->new_edge);
      (match->split_a ? walk_.inward : walk_.outward).push_front(match->new_edge);
    }
    return true;
  }

  void NoteDeleted(Tag edge) {
    if (!pieces_.contains(edge)) closing_.NoteDeleted(edge);
  }

  Closing& closing_;
  SideWalk walk_;
  std::set<Tag> pieces_;  // Made by the walk, and so unknown to the caller.
};

// At that time the walk had only the manager's tolerance.
bool JoinSidesBefore160100(Closing& closing) {
  Closing unwidened{closing.feature, closing.manager, closing.face, closing.manager.tolerance()};
  const bool joined = OldSideJoiner(unwidened).Run();
  closing.remaining_edges = unwidened.remaining_edges;
  return joined;
}

}  // namespace

bool JoinSides(Closing& closing) {
  return closing.From(16, 1) ? SideJoiner(closing).Run() : JoinSidesBefore160100(closing);
}

}  // namespace qmr
