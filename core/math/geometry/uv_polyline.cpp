/*
 * Sorts points, builds convex hulls, finds which way a closed polyline runs and tells on which
 * side of it a point lies. The hull lists its corners counter-clockwise as positions in the input,
 * so the orientation follows from whether those positions rise or fall round it. The version
 * affects only the turn test, but through the hull it can change an orientation too.
 */
#include "core/math/geometry/uv_polyline.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <ranges>

#include "core/frame/version.h"
#include "core/math/sorting.h"

namespace qmr {
namespace {

constexpr int kTurnByAngleVersion = Release(33, 1, 8);

// An orientation is decided when one sense has more than this many times the other's votes.
constexpr int kClearMajority = 4;

bool IsGreater(const Vector2& a, const Vector2& b) {
  if (std::abs(a.u - b.u) < kParamResolution) return a.v - b.v > kParamResolution;
  return a.u - b.u > kParamResolution;
}

// Two sides 0.001 long that turn by 0.01 radian have a cross product of only 1e-8, while their
// unit vectors give 0.01 whatever the lengths. A side of no length makes no turn, which drops
// repeated points from the hull.
bool TurnsLeft(const Vector2& first, const Vector2& second, int version) {
  if (!VersionAtLeast(version, kTurnByAngleVersion))
    return Vec2Cross(first, second) >= kParamResolution;
  if (Vec2Length(first) < kParamResolution || Vec2Length(second) < kParamResolution) return false;
  return Vec2Cross(Vec2Unit(first), Vec2Unit(second)) >= kAngularResolution;
}

struct NearestSegment {
  size_t index;
  double along;  // From its start to the foot of the point, which may be off either end.
  double distance_squared;
};

// For a chord from (0, 0) to (4, 0) and p at (5, 1), `along` stays 5, but the squared distance is
// 2, measured to the end. Equal distances keep the earlier segment.
std::optional<NearestSegment> FindNearestSegment(std::span<const Vector2> points, const Vector2& p,
                                                 double least_length) {
  std::optional<NearestSegment> nearest;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const Vector2 chord = points[i + 1] - points[i];
    const double length = Vec2Length(chord);
    if (length <= least_length) continue;
    const double along = Vec2Dot(p - points[i], chord) / length;
    const double squared =
        Vec2LengthSquared(p - Lerp(points[i], points[i + 1], std::clamp(along / length, 0.0, 1.0)));
    if (squared < (nearest ? nearest->distance_squared : Square(kModelSize)))
      nearest = {i, along, squared};
  }
  return nearest;
}

}  // namespace

bool SortPoints2D(std::vector<Vector2>& points, std::vector<int>& indices, bool ascending) {
  if (points.size() != indices.size()) return false;
  const std::vector<int> order = HeapSortOrder(points, IsGreater, ascending);
  Permute(points, order);
  Permute(indices, order);
  return true;
}

bool ConvexHullIndices(std::span<const Vector2> points, int version, std::vector<int>& indices) {
  indices.clear();
  // Adds a point to the chain, dropping the corners beyond the first `fixed` that it makes hollow.
  const auto extend = [&](int next, size_t fixed) {
    while (indices.size() > fixed) {
      const Vector2& pivot = points[indices[indices.size() - 2]];
      if (TurnsLeft(points[indices.back()] - pivot, points[next] - pivot, version)) break;
      indices.pop_back();
    }
    indices.push_back(next);
  };
  const std::vector<int> order = HeapSortOrder(points, IsGreater, true);
  for (int next : order) extend(next, 1);
  // The way back starts from the greatest point, which ends the lower chain, and must not remove
  // that chain's corners. It finishes by adding the least point a second time, hence the pop; a
  // lone point has no second copy.
  const size_t lower_chain = indices.size();
  for (int next : order | std::views::reverse | std::views::drop(1)) extend(next, lower_chain);
  if (indices.size() > 1) indices.pop_back();
  return true;
}

bool UvPolylineOrientation(std::span<const Vector2> points, int version, int& orientation) {
  orientation = 0;
  std::vector<int> hull;
  ConvexHullIndices(points, version, hull);
  if (hull.size() < 3) return false;

  const auto [least, greatest] = std::ranges::minmax(hull);
  int up = 0, down = 0;
  int previous = hull.back();
  for (int corner : hull) {
    // The polyline wraps round between its least and greatest positions, so this step would vote
    // the wrong way. Hull 0, 1, 2, 3 gives three votes up and none down. Five against one decides;
    // four against one does not.
    const bool closes_polyline =
        std::min(previous, corner) == least && std::max(previous, corner) == greatest;
    if (!closes_polyline) ++(corner > previous ? up : down);
    previous = corner;
  }
  if (kClearMajority * up < down) orientation = -1;
  if (kClearMajority * down < up) orientation = +1;
  return orientation != 0;
}

bool OrientUvPolyline(std::span<Vector2> points, int version, bool counter_clockwise) {
  int orientation = 0;
  if (!UvPolylineOrientation(points, version, orientation)) return false;
  if ((orientation > 0) != counter_clockwise) std::ranges::reverse(points);
  return true;
}

bool PointSideOfUvPolyline(std::span<const Vector2> points, const Vector2& p, double tolerance,
                           int& side) {
  side = 0;
  const std::optional<NearestSegment> nearest = FindNearestSegment(points, p, tolerance);
  if (!nearest) return false;
  if (nearest->distance_squared < Square(tolerance)) return true;

  // Nearest to a corner, the side is judged against the mean of the two directions that meet there.
  const size_t i = nearest->index, n = points.size();
  const Vector2 start = points[i], end = points[i + 1];
  Vector2 direction = end - start;
  Vector2 reference = start;
  // Beyond a corner one segment alone can mislead. On (0, 0), (4, 0), (0, 1) with p at (5, 0.1),
  // the first segment has p on its left, but the mean direction points almost straight up and
  // gives -1.
  if (nearest->along < 0) {
    direction = Vec2Unit(end - start) + Vec2Unit(start - points[(i + n - 1) % n]);
  } else if (nearest->along > Vec2Distance(start, end)) {
    direction = Vec2Unit(end - start) + Vec2Unit(points[(i + 2) % n] - end);
    reference = end;
  }
  const double offset = Vec2Cross(Vec2Unit(direction), p - reference);
  // A point in line with the direction gets 0 even when it is farther than the tolerance from the
  // polyline.
  if (std::abs(offset) >= tolerance) side = offset < 0 ? -1 : +1;
  return true;
}

}  // namespace qmr
