// The search for a narrow feature in a loop. A window of two edges, the tip, slides along the loop
// until they lie alongside each other. The sides then grow away from it for as long as they stay
// close, and what is left of the loop becomes the tail if it is short.
#include <algorithm>
#include <optional>

#include "core/features/narrow/edge_ends.h"
#include "core/features/narrow/narrow_feature_manager.h"
#include "core/frame/version.h"
#include "core/kernel/topol.h"

namespace qmr {

namespace {

namespace Edge = ToQKApi::Edge;

// An overlap of less than this part of the gap between two edges is none.
constexpr double kLeastOverlapPerGap = 0.05;
// The longest tail, in widths.
constexpr double kMaxTailPerWidth = 1.2;

// How two edges lie to each other, by the manager's tolerance.
enum class Nearness {
  kAlongsideButWide,
  kApart,
  kEndToEnd,  // Close at their ends only.
  kAlongside,
  kBarelyOverlapping,  // Close at their ends, and alongside for less than their gap.
  kUnknown,
};

struct Comparison {
  bool IsAnyOf(std::initializer_list<Nearness> list) const {
    return std::ranges::find(list, nearness) != list.end();
  }

  Nearness nearness = Nearness::kUnknown;
  double distance = kModelSize;
  Tag end_edge = kNullTag;    // Of edges that are not alongside, the one that ends at the other.
  bool reaches_ends[4] = {};  // Whether the overlap reaches the start and the end of each edge.
};

// What to do with a tip.
enum class TipMove { kStay, kExtend, kShiftByOne };

enum class Step { kRefused, kTaken, kFailed };

// One side as it grows. Positions are counted on, without wrapping round the loop.
struct Side {
  Tag latest() const { return edges.back(); }

  std::vector<Tag> edges;  // From the tip.
  ptrdiff_t position;      // Of the latest.
  int direction;
  double length;
  Tag candidate = kNullTag;  // The next edge, unless that is taken.
};

class FeatureSearch {
 public:
  FeatureSearch(NarrowFeature& feature, std::span<const Tag> loop, size_t cursor, size_t limit,
                NarrowFeatureManager& manager)
      : feature_(feature),
        loop_(loop),
        manager_(manager),
        cursor_edge_(At(cursor)),
        limit_edge_(At(limit)),
        start_(cursor),
        end_(start_ + 1) {}

  bool Run() {
    for (TipMove move; (move = ClassifyTip()) != TipMove::kStay;) {
      if (!MoveTip(move)) return false;
    }
    feature_.tip.Set(At(start_), At(end_), Between(start_, end_));
    return GrowSides();
  }

 private:
  bool From(int major, int minor) const {
    return VersionAtLeast(feature_.version, Release(major, minor));
  }

  Tag At(ptrdiff_t position) const {
    const ptrdiff_t size = std::ssize(loop_);
    return loop_[(position % size + size) % size];
  }

  std::vector<Tag> Between(ptrdiff_t before, ptrdiff_t after) const {
    std::vector<Tag> edges;
    for (ptrdiff_t position = before + 1; position < after; ++position)
      edges.push_back(At(position));
    return edges;
  }

  bool IsWide(double distance) const { return LengthExceeds(distance, manager_.tolerance()); }

  // Before 16.1.0 no two features shared an edge.
  bool IsTaken(Tag edge) const { return !From(16, 1) && manager_.IsEdgeUsed(edge); }

  // ---- The tip ----

  // Edges that meet are never farther apart than the shorter is long.
  int TipGap(double& distance, Tag& end_edge) const {
    const int code = manager_.EdgeGap(At(start_), At(end_), distance, &end_edge);
    std::vector<Tag> shared;
    if (!code && !Edge::AskCommonVertices(At(start_), At(end_), shared) && !shared.empty() &&
        LengthExceeds(distance, ShorterTipLength()))
      distance = ShorterTipLength();
    return code;
  }

  double ShorterTipLength() const {
    return std::min(manager_.EdgeLength(At(start_)), manager_.EdgeLength(At(end_)));
  }

  TipMove ClassifyTip() {
    if (IsWide(NarrowFeature::SideLength(Between(start_, end_), manager_)))
      return TipMove::kShiftByOne;
    double gap = kModelSize;
    Tag stub;  // The edge that is too short to be a side.
    const int code = TipGap(gap, stub);
    if ((code && code != QK_ERROR_not_alongside) || IsWide(gap)) return TipMove::kShiftByOne;
    if (!code) {
      if (ShorterTipLength() >= gap + kLinearResolution) {
        feature_.width = gap;
        return TipMove::kStay;
      }
      stub =
          At(LengthExceeds(manager_.EdgeLength(At(end_)), manager_.EdgeLength(At(start_))) ? start_
                                                                                           : end_);
    }
    const bool may_cross_tip =
        stub != At(start_) && LengthExceeds(manager_.tolerance(), manager_.EdgeLength(stub));
    return may_cross_tip ? TipMove::kExtend : TipMove::kShiftByOne;
  }

  // False when the search is over.
  bool MoveTip(TipMove move) { return move == TipMove::kExtend ? ExtendTip() : ShiftTipByOne(); }

  // Makes the end edge a middle edge.
  bool ExtendTip() {
    const Tag next = At(end_ + 1);
    if (std::ranges::count(Between(start_ - 1, end_ + 1), next) || IsTaken(next)) return false;
    ++end_;
    return true;
  }

  // Before 16.1.0 the middle edges were passed over.
  bool ShiftTipByOne() {
    const ptrdiff_t next = From(16, 1) ? start_ + 1 : end_;
    if (At(next) == cursor_edge_ || (From(16, 1) && At(next) == limit_edge_) ||
        IsTaken(At(next + 1)))
      return false;
    if (At(start_) != cursor_edge_ && std::ranges::count(Between(start_, end_), cursor_edge_))
      return false;
    start_ = next;
    end_ = next + 1;
    return true;
  }

  // ---- The sides ----

  Comparison CompareEdges(Tag a, Tag b) const {
    Comparison result;
    double overlaps[2] = {};
    const int code =
        manager_.EdgeGap(a, b, result.distance, &result.end_edge, overlaps, result.reaches_ends);
    if (code == QK_ERROR_none) {
      result.nearness =
          IsWide(result.distance) ? Nearness::kAlongsideButWide : Nearness::kAlongside;
    } else if (code != QK_ERROR_not_alongside) {
      result.distance = kModelSize;
      if (From(28, 0) && EdgesApartBeyondTolerance(a, b))
        result.nearness = Nearness::kAlongsideButWide;
    } else if (IsWide(result.distance)) {
      result.nearness = Nearness::kApart;
    } else {
      // Edges that meet have no gap to measure the overlap by, so there an overlap below the
      // resolution counts as none, and they are close only at their ends.
      const double least_overlap =
          std::max(kLeastOverlapPerGap * result.distance, kLinearResolution);
      const bool overlap = std::abs(std::min(overlaps[0], overlaps[1])) >= least_overlap;
      result.nearness = overlap && From(16, 1) ? Nearness::kBarelyOverlapping : Nearness::kEndToEnd;
    }
    return result;
  }

  bool EdgesApartBeyondTolerance(Tag a, Tag b) const {
    QKRangeResult range;
    return ToQKApi::Topol::FindRangeWithin(a, b, manager_.tolerance(), &range) ==
           QK_ERROR_no_nearest_point;
  }

  bool GrowSides() {
    Side inward{{At(start_)}, start_, -1, manager_.EdgeLength(At(start_))};
    Side outward{{At(end_)}, end_, +1, manager_.EdgeLength(At(end_))};
    Step step;
    do {
      FindCandidate(inward, outward);
      FindCandidate(outward, inward);
      const bool outward_lags =
          outward.length < 0 ||
          (inward.length >= 0 && LengthExceeds(inward.length, outward.length));
      step = outward_lags ? StepSides(outward, inward) : StepSides(inward, outward);
    } while (step == Step::kTaken);
    if (step == Step::kFailed || !CloseTail(inward, outward)) return false;
    feature_.inward_edges.assign(inward.edges.rbegin(), inward.edges.rend());
    feature_.outward_edges = outward.edges;
    return true;
  }

  void FindCandidate(Side& side, const Side& opposite) const {
    const Tag next = At(side.position + side.direction);
    side.candidate = next == opposite.latest() || IsTaken(next) ? kNullTag : next;
  }

  Step StepSides(Side& first, Side& second) {
    Step step = TryEdgePair(first, second);
    if (step == Step::kRefused) step = TryEdge(first, second);
    if (step == Step::kRefused) step = TryEdge(second, first);
    return step;
  }

  Step Take(Side& side, double distance) {
    side.edges.push_back(side.candidate);
    side.position += side.direction;
    side.length = AddLengths(side.length, manager_.EdgeLength(side.candidate));
    feature_.RaiseWidth(distance);
    return Step::kTaken;
  }

  // Whether an overlap that reaches those ends of the side's candidate reaches the one at which it
  // continues the side.
  static std::optional<bool> ReachesJoint(const Side& side, const bool reaches_ends[2]) {
    if (reaches_ends[0] == reaches_ends[1]) return reaches_ends[0];
    std::vector<Tag> joints;
    if (Edge::AskCommonVertices(side.candidate, side.latest(), joints)) return std::nullopt;
    if (joints.size() != 1) return false;
    Tag start;
    if (Edge::AskEndVertex(side.candidate, /*at_end=*/false, start)) return std::nullopt;
    return reaches_ends[joints[0] == start ? 0 : 1];
  }

  // Takes both candidates, if they are close and neither opens a wide place behind the other.
  Step TryEdgePair(Side& x, Side& y) {
    if (x.candidate == kNullTag || y.candidate == kNullTag || x.candidate == y.candidate)
      return Step::kRefused;
    const Comparison pair = CompareEdges(x.candidate, y.candidate);
    if (pair.nearness == Nearness::kUnknown) return Step::kFailed;
    // Where the overlap reaches is asked of both before the pair is judged, so that an edge the
    // kernel cannot answer for ends the search whatever the pair.
    std::optional<bool> x_covered = false, y_covered = false;
    if (From(26, 0)) {
      x_covered = ReachesJoint(x, pair.reaches_ends);
      y_covered = ReachesJoint(y, pair.reaches_ends + 2);
    }
    if (!x_covered || !y_covered) return Step::kFailed;
    if (!pair.IsAnyOf({Nearness::kAlongside, Nearness::kBarelyOverlapping})) return Step::kRefused;

    const bool soft = pair.nearness == Nearness::kBarelyOverlapping;
    for (const auto& [side, opposite, covered] :
         {std::tuple(&x, &y, *x_covered), std::tuple(&y, &x, *y_covered)}) {
      if (covered) continue;
      const Comparison behind = CompareEdges(side->candidate, opposite->latest());
      if (behind.IsAnyOf({Nearness::kAlongsideButWide, Nearness::kUnknown})) return Step::kRefused;
      if (soft && !behind.IsAnyOf({Nearness::kApart, Nearness::kEndToEnd})) return Step::kRefused;
    }
    if (soft) soft_edges_.insert(pair.end_edge == x.candidate ? x.candidate : y.candidate);
    Take(x, pair.distance);
    return Take(y, pair.distance);
  }

  // Takes the candidate of one side, if it is close to the latest edge of the other.
  Step TryEdge(Side& side, const Side& opposite) {
    if (side.candidate == kNullTag) return Step::kRefused;
    const Comparison facing = CompareEdges(side.candidate, opposite.latest());
    const bool soft = facing.end_edge == side.candidate;
    if (facing.nearness == Nearness::kUnknown) return Step::kFailed;
    if (facing.IsAnyOf({Nearness::kAlongsideButWide, Nearness::kApart})) return Step::kRefused;
    if (facing.nearness == Nearness::kEndToEnd) {
      if (!soft) return Step::kRefused;
      // The other side has the better claim to go on.
      if (From(16, 1) && CompareEdges(opposite.candidate, side.latest())
                             .IsAnyOf({Nearness::kAlongside, Nearness::kBarelyOverlapping}))
        return Step::kRefused;
    }
    if (soft) soft_edges_.insert(side.candidate);
    return Take(side, facing.distance);
  }

  // ---- The tail ----

  // A feature that stays open is no failure.
  bool CloseTail(Side& inward, Side& outward) {
    feature_.tail.Clear();
    double length = 0;
    ptrdiff_t end = outward.position + 1;
    for (; At(end) != inward.latest(); ++end) {
      length = AddLengths(length, manager_.EdgeLength(At(end)));
      if (length > kMaxTailPerWidth * feature_.width) return true;
    }
    for (; !inward.edges.empty() && soft_edges_.contains(inward.latest()); ++end)
      inward.edges.pop_back();
    for (; !outward.edges.empty() && soft_edges_.contains(outward.latest()); --outward.position)
      outward.edges.pop_back();
    if (inward.edges.empty() || outward.edges.empty()) return false;
    feature_.tail.Set(outward.latest(), inward.latest(), Between(outward.position, end));
    return true;
  }

  NarrowFeature& feature_;
  const std::span<const Tag> loop_;
  NarrowFeatureManager& manager_;
  const Tag cursor_edge_, limit_edge_;
  ptrdiff_t start_, end_;     // The positions of the tip's two edges.
  std::set<Tag> soft_edges_;  // In a side only because one of their ends is close to the other.
};

}  // namespace

bool NarrowFeature::FindFromPosition(std::span<const Tag> loop, size_t cursor, size_t limit,
                                     NarrowFeatureManager& manager) {
  return loop.size() >= 2 && FeatureSearch(*this, loop, cursor, limit, manager).Run();
}

}  // namespace qmr
