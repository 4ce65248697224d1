#include "core/features/narrow/closing/side_pairs.h"

#include <algorithm>

#include "core/algo/query/lengths.h"
#include "core/algo/vertex/precision_ball.h"
#include "core/features/narrow/edge_ends.h"
#include "core/kernel/curve.h"

namespace qmr {

namespace {

namespace Edge = ToQKApi::Edge;

// Of two edges that each seem to reach beyond the other, one must be this much longer to be split.
constexpr double kClearlyLongerRatio = 1.2;
constexpr double kClearlyLongerGaps = 2;
constexpr int kLengthSamples = 20;

// The precision of each edge of a pair to be knitted, in their gap; and its most, in the tolerance.
constexpr double kPrecisionPerGap = 0.6;
constexpr double kMaxPrecisionPerTolerance = 0.5;

// One edge of a pair, seen from the end at which the pair begins.
struct PairEdge {
  PairEdge(Tag edge, Tag near) : edge(edge), ends(edge), near(near), far(ends.OtherThan(near)) {}

  bool AskGeometry() {
    Vector3 curve_ends[2];
    bool same_sense;
    const std::optional<PrecisionBall> ball = PrecisionBall::Of(far);
    if (Edge::AskGeometry(edge, curve, interval, curve_ends, same_sense) || !ball) return false;
    far_point = curve_ends[same_sense == (far == ends.start) ? 0 : 1];
    far_ball = *ball;
    return true;
  }

  bool FindFootOf(const PairEdge& other) {
    return !ToQKApi::Curve::RangeToPositionDistance(curve, interval, other.far_point, foot,
                                                    foot_distance);
  }

  // Whether a vertex that joined the other's far end to this edge would be clear of this one's.
  bool ReachesBeyond(const PairEdge& other, double gap) const {
    const Vector3 joint = PointMidpoint(foot, other.far_ball.centre);
    return VectorDistance(joint, far_ball.centre) >
           std::max(gap, foot_distance) + other.far_ball.radius + far_ball.radius;
  }

  bool FindLength(double& length) const {
    return !Edge::FindLength(edge, length) ||
           ApproxEdgeLengthByChords(edge, length, kLengthSamples);
  }

  Tag edge;
  EdgeEnds ends;
  Tag near, far;
  Tag curve = kNullTag;
  Interval interval;
  Vector3 far_point;  // On the curve.
  PrecisionBall far_ball;
  Vector3 foot;  // Of the other edge's far point.
  double foot_distance = 0;
};

// The kernel makes the piece at the end of an edge the new one, so the edge is turned as needed.
std::optional<PairMatch> SplitAtFoot(const PairEdge& longer, bool split_a, int version) {
  const bool turn = (longer.ends.end == longer.near) != VersionAtLeast(version, Release(16, 1));
  if (turn && Edge::Reverse(longer.edge)) return std::nullopt;
  PairMatch match{.split_a = split_a};
  const int code =
      Edge::ImprintPosition(longer.edge, longer.foot, match.new_vertex, match.new_edge);
  if (turn && VersionAtLeast(version, Release(26, 0))) Edge::Reverse(longer.edge);
  if (code == QK_ERROR_none) return match;
  if (code == QK_ERROR_at_vertex || code == QK_ERROR_not_on_curve) return PairMatch{};
  return std::nullopt;
}

std::optional<PairMatch> MatchEdgePair(PairEdge a, PairEdge b, double gap, int version) {
  if (!a.ends.known || !b.ends.known) return std::nullopt;
  if (a.far == b.far) return PairMatch{};
  if (!a.AskGeometry() || !b.AskGeometry() || !b.FindFootOf(a) || !a.FindFootOf(b))
    return std::nullopt;
  if (a.far_ball.radius + gap + b.far_ball.radius >
      VectorDistance(a.far_ball.centre, b.far_ball.centre))
    return PairMatch{};

  bool a_longer = a.ReachesBeyond(b, gap), b_longer = b.ReachesBeyond(a, gap);
  if (a_longer && b_longer && VersionAtLeast(version, Release(27, 1))) {
    double length_a, length_b;
    if (!a.FindLength(length_a) || !b.FindLength(length_b)) return std::nullopt;
    if (std::abs(length_a - length_b) >= kClearlyLongerGaps * gap) {
      a_longer = length_a > kClearlyLongerRatio * length_b;
      b_longer = length_b > kClearlyLongerRatio * length_a;
    }
  }
  if (a_longer == b_longer) return PairMatch{};
  return SplitAtFoot(a_longer ? a : b, a_longer, version);
}

}  // namespace

std::optional<PairMatch> MatchEdgePairAtVertex(Tag edge_a, Tag edge_b, double gap, int version) {
  const Tag shared = CommonVertexOf(edge_a, edge_b);
  if (shared == kNullTag) return std::nullopt;
  return MatchEdgePair({edge_a, shared}, {edge_b, shared}, gap, version);
}

std::optional<PairMatch> MatchEdgePairBetweenVertices(Tag edge_a, Tag edge_b, Tag near_a,
                                                      Tag near_b, double gap) {
  if (near_a == kNullTag || near_b == kNullTag) return std::nullopt;
  return MatchEdgePair({edge_a, near_a}, {edge_b, near_b}, gap, kLatestVersion);
}

void NoteVertexPairs(const SideWalk& walk, EntityHistory& history) {
  for (Tag edge : {walk.a(), walk.b()}) {
    const EdgeEnds ends(edge);
    history.NoteVertexPair(edge, ends.start, ends.end);
  }
}

SideWalkResult WalkSidePairs(Closing& closing, Tag near_a, Tag near_b) {
  SideWalkResult walked;
  EdgePairs& pairs = walked.pairs;
  for (SideWalk walk(closing.feature); walk.HasPair();) {
    const Tag a = walk.a(), b = walk.b();
    NoteVertexPairs(walk, closing.manager);
    if (!pairs.a.empty()) {
      near_a = CommonVertexOf(a, pairs.a.back());
      near_b = CommonVertexOf(b, pairs.b.back());
    }
    double gap = 0;
    closing.manager.EdgeGap(a, b, gap);
    gap *= kGapMargin;
    if (LengthExceeds(gap, closing.tolerance)) break;

    const std::optional<PairMatch> match =
        EdgesMeet(a, b) ? MatchEdgePairAtVertex(a, b, gap, closing.feature.version)
                        : MatchEdgePairBetweenVertices(a, b, near_a, near_b, gap);
    if (!match) {
      walked.failed = true;
      return walked;
    }
    if (match->new_edge != kNullTag)
      closing.manager.NoteSplit(match->split_a ? a : b, match->new_edge);
    pairs.a.push_back(match->SplitA() ? match->new_edge : a);
    pairs.b.push_back(match->SplitB() ? match->new_edge : b);
    walk.Advance(!match->SplitA(), !match->SplitB());
  }
  return walked;
}

std::optional<EdgePairs> PairSides(Closing& closing, Tag near_a, Tag near_b) {
  SideWalkResult walked = WalkSidePairs(closing, near_a, near_b);
  // Sides too far apart to pair even once close nothing: that closing fails, rather than report
  // a feature removed that is still there.
  if (walked.failed || walked.pairs.a.empty()) return std::nullopt;
  return std::move(walked.pairs);
}

void WidenPairPrecisions(const EdgePairs& pairs, double tolerance) {
  for (size_t k = 0; k < pairs.a.size(); ++k) {
    const Tag a = pairs.a[k], b = pairs.b[k];
    double gap, precision_a, precision_b;
    if (Edge::FindDeviation(a, b, gap, /*check_overlap=*/false, /*ratio_tolerance=*/1) ||
        Edge::AskPrecision(a, precision_a) || Edge::AskPrecision(b, precision_b))
      continue;
    if (gap > tolerance || precision_a + precision_b > gap) continue;
    const double most = kMaxPrecisionPerTolerance * tolerance;
    const double precision =
        LengthExceeds(most, kPrecisionPerGap * gap) ? kPrecisionPerGap * gap : most;
    if (precision_a < precision) Edge::SetPrecision(a, precision, /*smooth_curves=*/false);
    if (precision_b < precision) Edge::SetPrecision(b, precision, /*smooth_curves=*/false);
  }
}

}  // namespace qmr
