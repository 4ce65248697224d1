/*
 * Unordered points become a chain by sorting them along the long axis of a box fitted round them,
 * and by cutting the cloud in two where that box is too wide. The older way joins the halves in
 * the order of the cut and lets the incoming order vote on directions. The newer one collects thin
 * pieces and links them by their nearest ends, so it does not lean on the incoming order. In both,
 * a join adds an estimated length to the parameters. Merging and smoothing are separate passes
 * over a finished chain.
 */
#include "core/algo/curve/point_cloud.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "core/frame/version.h"
#include "core/kernel/memory.h"
#include "core/math/geometry/oriented_box.h"
#include "core/math/geometry/polyline.h"
#include "core/math/sorting.h"

namespace qmr {
namespace {

// Points in order, and the direction in which they run on the whole.
struct Chain {
  std::vector<Vector3> points;
  std::vector<double> parameters;
  Vector3 axis;

  // Negating after the reversal keeps the parameters rising: 0, 2, 5 becomes -5, -2, 0. The start
  // has moved, so StartAt has to follow.
  void Reverse() {
    std::ranges::reverse(points);
    std::ranges::reverse(parameters);
    for (double& parameter : parameters) parameter = -parameter;
    axis = -axis;
  }

  void StartAt(double start) {
    const double shift = start - parameters.front();
    for (double& parameter : parameters) parameter += shift;
  }

  // `arrival` is the direction in which this chain ends.
  void Append(Chain next, const Vector3& arrival) {
    // The gap counts as the length of a curve that leaves the last point along `arrival` and meets
    // the next chain along its axis. The joined chain's own axis is left for the caller to set.
    next.StartAt(points.empty()
                     ? 0
                     : parameters.back() + HermiteLengthEstimate(points.back(), arrival,
                                                                 next.points.front(), next.axis));
    points.insert(points.end(), next.points.begin(), next.points.end());
    parameters.insert(parameters.end(), next.parameters.begin(), next.parameters.end());
  }
};

// A cloud sorted along the longest axis of its box, with parameters counted from the centre.
struct Piece : Chain {
  OrientedBox box;
  std::vector<int> origins;  // Where each point stood in the cloud.

  // An end of the box's long axis, not a point of the cloud. Reverse does not turn the box.
  Vector3 End(bool high) const { return box.centre + (high ? 1 : -1) * box.half_axes[0]; }

  // Either test is enough: a box 10 long and 0.9 wide passes by its ratio, and one narrower than
  // the tolerance passes whatever its length, which lets the cutting end at small clouds.
  bool IsThin(double tolerance) const {
    constexpr double kThinRatio = 0.1;
    const double length = 2 * VectorLength(box.half_axes[0]);
    const double width = 2 * VectorLength(box.half_axes[1]);
    return tolerance > width || kThinRatio * length > width;
  }

  // A vote over neighbours in sorted order: origins 3, 2, 0, 1 give -1 - 1 + 1 = -1, so the piece
  // is to be turned. Ask before Reverse, which leaves the origins alone.
  bool RunsAgainstCloud() const {
    int rises = 0;
    for (size_t i = 1; i < origins.size(); ++i) rises += origins[i] > origins[i - 1] ? 1 : -1;
    return rises < 0;
  }

  // The points below a parameter, and the rest. None unless there are some of each.
  std::optional<std::pair<std::span<const Vector3>, std::span<const Vector3>>> SplitAt(
      double cut) const {
    // A point at the cut goes to the upper part. Refusing an empty part means that the recursion
    // works on ever fewer points. The spans look into this piece, which must outlive their use.
    const size_t below = std::ranges::lower_bound(parameters, cut) - parameters.begin();
    if (below == 0 || below == points.size()) return std::nullopt;
    return std::pair(std::span(points).first(below), std::span(points).subspan(below));
  }
};

std::optional<Piece> SortAlongAxis(std::span<const Vector3> cloud) {
  Piece piece;
  if (!piece.box.FitPointSet(cloud)) return std::nullopt;
  piece.axis = VectorUnit(piece.box.half_axes[0]);
  for (const Vector3& point : cloud)
    piece.parameters.push_back(VectorDot(point - piece.box.centre, piece.axis));
  // These indices count within the cloud given here, which in a recursion is just a part of the
  // whole.
  piece.origins = IndexRange(cloud.size());
  SortValuesWithTags(piece.parameters, piece.origins);
  for (int origin : piece.origins) piece.points.push_back(cloud[origin]);
  return piece;
}

// Trusts the order of the cloud to tell which way each half runs, so it cannot follow a curve that
// turns back on itself.
std::optional<Chain> OrderPointCloudByHalving(std::span<const Vector3> cloud, double tolerance) {
  std::optional<Piece> piece = SortAlongAxis(cloud);
  if (!piece) return std::nullopt;
  if (piece->RunsAgainstCloud()) piece->Reverse();
  piece->StartAt(0);
  if (piece->IsThin(tolerance)) return *piece;

  const auto halves = piece->SplitAt(piece->parameters.back() / 2);
  if (!halves) return std::nullopt;
  // The halves are cut after the piece has been turned, so further down the vote is taken against
  // this order, not that of the original cloud.
  std::optional<Chain> first = OrderPointCloudByHalving(halves->first, tolerance);
  const std::optional<Chain> second = OrderPointCloudByHalving(halves->second, tolerance);
  if (!first || !second) return std::nullopt;
  first->Append(*second, first->axis);
  // One level up this serves as the direction of the joined half, so it is that of the whole box.
  first->axis = piece->axis;
  return first;
}

bool SplitPointCloudIntoPieces(std::span<const Vector3> cloud, double tolerance,
                               std::vector<Piece>& pieces) {
  std::optional<Piece> piece = SortAlongAxis(cloud);
  if (!piece) return false;
  if (piece->IsThin(tolerance)) {
    pieces.push_back(std::move(*piece));
    return true;
  }
  // Parameters still count from the centre of the box here, so 0 cuts it at mid-length.
  const auto parts = piece->SplitAt(0);
  return parts && SplitPointCloudIntoPieces(parts->first, tolerance, pieces) &&
         SplitPointCloudIntoPieces(parts->second, tolerance, pieces);
}

// Piece i starts at end 2i and finishes at end 2i + 1.
constexpr int kNoEnd = -1;
constexpr int PieceOf(int end) { return end / 2; }
constexpr bool IsFinish(int end) { return end % 2 == 1; }
// Flipping the lowest bit goes between the ends of a piece, such as 6 and 7 of piece 3.
constexpr int OppositeEnd(int end) { return end ^ 1; }

struct NearestEnds {
  std::vector<int> neighbours;  // For each end, the nearest of another piece.
  int loneliest = 0;            // The end that is farthest from its neighbour.
};

NearestEnds FindNearestEnds(const std::vector<Piece>& pieces) {
  std::vector<Vector3> ends;
  for (const Piece& piece : pieces) ends.insert(ends.end(), {piece.End(false), piece.End(true)});

  NearestEnds nearest{std::vector(ends.size(), kNoEnd)};
  double widest_gap = 0;
  for (int end = 0; end < Count(ends); ++end) {
    // An end with no other piece's end within kModelSize keeps kNoEnd.
    double least = Square(kModelSize);
    for (int other = 0; other < Count(ends); ++other) {
      const double squared = VectorDistanceSquared(ends[end], ends[other]);
      if (PieceOf(other) == PieceOf(end) || squared >= least) continue;
      least = squared;
      nearest.neighbours[end] = other;
    }
    // Two ends that face each other measure the same gap, so a later end must exceed the widest by
    // more than kZeroLength to replace the first one found.
    if (const double gap = std::sqrt(least); gap - widest_gap > kZeroLength) {
      widest_gap = gap;
      nearest.loneliest = end;
    }
  }
  return nearest;
}

// The end by which the chain enters each piece in turn. Ends join only where each is the other's
// nearest, and a ring of pieces is opened at its widest gap.
std::optional<std::vector<int>> ChainPiecesByNearestEnds(const std::vector<Piece>& pieces) {
  if (pieces.size() == 1) return std::vector{0};
  const auto [neighbours, loneliest] = FindNearestEnds(pieces);
  std::vector<int> links = neighbours, free_ends;
  for (int end = 0; end < Count(links); ++end) {
    // Reads `neighbours` because `links` is being cleared on the way.
    if (neighbours[end] != kNoEnd && neighbours[neighbours[end]] == end) continue;
    links[end] = kNoEnd;
    free_ends.push_back(end);
  }
  // Without free ends the links close up. The walk enters at the loneliest end, and clearing the
  // link of that end's partner makes it stop on coming round.
  if (free_ends.empty()) {
    links[links[loneliest]] = kNoEnd;
  } else if (free_ends.size() != 2) {
    return std::nullopt;
  }

  std::vector<int> entries;
  const int start = free_ends.empty() ? loneliest : free_ends.front();
  // Enters a piece at one end and follows the link from the opposite one. Three pieces linked 1-3
  // and 2-4 give 0, 3, 4, so the middle one is entered at its finish and gets reversed.
  for (int end = start; end != kNoEnd; end = links[OppositeEnd(end)]) entries.push_back(end);
  // Pieces that the walk did not reach, such as a separate ring, make the count fall short.
  if (entries.size() != pieces.size()) return std::nullopt;
  return entries;
}

Chain ConcatenatePieces(const std::vector<Piece>& pieces, std::span<const int> entries) {
  Chain chain;
  for (int entry : entries) {
    Chain next = pieces[PieceOf(entry)];
    if (IsFinish(entry)) next.Reverse();
    // Fetches the direction of the piece before while setting that of the next. For the first
    // piece Append does not read it.
    const Vector3 arrival = std::exchange(chain.axis, next.axis);
    chain.Append(std::move(next), arrival);
  }
  return chain;
}

std::optional<Chain> OrderPointCloudByPieces(std::span<const Vector3> cloud, double tolerance) {
  std::vector<Piece> pieces;
  if (!SplitPointCloudIntoPieces(cloud, tolerance, pieces)) return std::nullopt;
  const std::optional<std::vector<int>> entries = ChainPiecesByNearestEnds(pieces);
  if (!entries) return std::nullopt;
  return ConcatenatePieces(pieces, *entries);
}

// Returns whether it moved any point.
bool SmoothOnce(std::vector<Vector3>& points, double angle) {
  bool changed = false;
  // The first and last points stay put. Moves are made in place, so the next point is judged
  // against the moved one. The angle is near pi on a straight run and near 0 at a spike.
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    const Vector3 back = VectorUnit(points[i - 1] - points[i]);
    const Vector3 ahead = VectorUnit(points[i + 1] - points[i]);
    if (VectorAngle(back, ahead) >= angle) continue;
    points[i] = PointsCentroid(std::span(points).subspan(i - 1, 3));
    changed = true;
  }
  return changed;
}

}  // namespace

bool OrderPointCloud(std::vector<Vector3>& points, std::vector<double>& parameters, int version,
                     double tolerance) {
  std::optional<Chain> chain = VersionAtLeast(version, Release(28, 1))
                                   ? OrderPointCloudByPieces(points, tolerance)
                                   : OrderPointCloudByHalving(points, tolerance);
  if (!chain) return false;
  // The arguments are replaced only after success, so a failure leaves them as given.
  points = std::move(chain->points);
  parameters = std::move(chain->parameters);
  return true;
}

bool MergeCoincidentChainPoints(std::vector<Vector3>& points, std::vector<double>& parameters) {
  const std::vector<Vector3> all_points = std::exchange(points, {});
  const std::vector<double> all_parameters = std::exchange(parameters, {});
  // Comparing with the first of a group, not the one before, keeps a slow creep from merging a
  // long run. With resolution r, parameters 0, 0.6r and 1.2r give a pair with mean 0.3r, and 1.2r
  // starts the next group.
  for (size_t first = 0, count; first < all_points.size(); first += count) {
    count = 1;
    while (first + count < all_points.size() &&
           std::abs(all_parameters[first + count] - all_parameters[first]) < kLinearResolution)
      ++count;
    points.push_back(PointsCentroid(std::span(all_points).subspan(first, count)));
    parameters.push_back(ValuesMean(std::span(all_parameters).subspan(first, count)));
  }
  return true;
}

bool SmoothChainSpikes(std::vector<Vector3>& points, double angle, bool& changed) {
  // Counts for one angle; a pass that moves nothing ends it early. For an `angle` of 45 degrees
  // the limits are about 5.6, 11.25, 22.5 and 45. Parameters are not updated, so after a change
  // the chain has to be measured again.
  constexpr int kMaxPasses = 3;
  changed = false;
  // The sharpest go first, as pulling them in may cure their neighbours.
  for (double share : {0.125, 0.25, 0.5, 1.0}) {
    for (int pass = 0; pass < kMaxPasses && SmoothOnce(points, share * angle); ++pass)
      changed = true;
  }
  return true;
}

}  // namespace qmr
