/*
 * Reduces a set of points to their least and greatest projections on eight fixed directions, then
 * answers point, segment, overlap and containment queries from those ranges alone. The queries
 * walk the slabs in one shared order and stop at the first that fails. A shifted box is not
 * rebuilt from its points; its slabs move instead. The outline can cover empty space, so
 * overlapping boxes do not prove that their points meet.
 */
#include "core/math/geometry/slab_box.h"

#include <algorithm>

namespace qmr {
namespace {

// The angle is 22.5 degrees; its sine and cosine trade places for 67.5.
constexpr double kCos22 = 0.9238795325112867;
constexpr double kSin22 = 0.3826834323650898;
constexpr double kCos45 = 0.7071067811865476;

constexpr std::array<Vector2, SlabBox2D::kDirections> kDirection = {{{1, 0},
                                                                     {kCos22, kSin22},
                                                                     {kCos45, kCos45},
                                                                     {kSin22, kCos22},
                                                                     {0, 1},
                                                                     {-kSin22, kCos22},
                                                                     {-kCos45, kCos45},
                                                                     {-kCos22, kSin22}}};

// Perpendicular slabs follow each other, since a pair of them rejects the most.
constexpr std::array kSlabOrder = {0, 4, 1, 5, 2, 6, 3, 7};

// A shift of (1, 1) moves slab 2 by 1.414 and slab 6 not at all.
Interval ShiftedSlab(const SlabBox2D& box, int k, const Vector2& shift) {
  const double along = Vec2Dot(shift, kDirection[k]);
  return {box.slabs[k].low + along, box.slabs[k].high + along};
}

bool Overlap(const Interval& a, const Interval& b) {
  return a.low - b.high <= kParamResolution && b.low - a.high <= kParamResolution;
}

// Cuts the segment in place. With projections from 0 to 10 and a slab from 4 to 6, the low end is
// put 0.6 of the way from the high end, at 4, and then the high end a third of the way along the
// rest, at 6.
bool ClipToSlab(Segment2D& segment, const Vector2& direction, const Interval& slab) {
  const bool rising = Vec2Dot(segment.start, direction) <= Vec2Dot(segment.end, direction);
  Vector2& low_end = rising ? segment.start : segment.end;
  Vector2& high_end = rising ? segment.end : segment.start;
  Interval span{Vec2Dot(low_end, direction), Vec2Dot(high_end, direction)};
  if (!Overlap(span, slab)) return false;
  // A segment almost square to the direction has next to no span to divide by, so its ends stay.
  if (slab.low - span.low > kParamResolution && span.Length() >= kParamResolution) {
    low_end = Lerp(high_end, low_end, (span.high - slab.low) / span.Length());
    // The second cut measures from the moved end, so the span must follow it.
    span.low = slab.low;
  }
  if (span.high - slab.high > kParamResolution && span.Length() >= kParamResolution) {
    high_end = Lerp(low_end, high_end, (slab.high - span.low) / span.Length());
  }
  return true;
}

}  // namespace

bool SlabBoxOfPoints(std::span<const Vector2> points, SlabBox2D& box) {
  if (points.empty()) return false;
  for (int k : kSlabOrder) {
    const auto along = [k](const Vector2& p) { return Vec2Dot(p, kDirection[k]); };
    // This yields the extreme points, not their projections, which are therefore taken again.
    const auto [first, last] = std::ranges::minmax(points, {}, along);
    box.slabs[k] = {along(first), along(last)};
  }
  return true;
}

bool SlabBoxContainsPoint(const Vector2& p, const SlabBox2D& box) {
  return std::ranges::all_of(kSlabOrder, [&](int k) {
    const double along = Vec2Dot(p, kDirection[k]);
    return box.slabs[k].low - along < kParamResolution &&
           along - box.slabs[k].high < kParamResolution;
  });
}

bool ClipSegmentToSlabBox(const Segment2D& segment, const SlabBox2D& box, Vector2* midpoint) {
  Segment2D inside = segment;
  for (int k : kSlabOrder) {
    if (!ClipToSlab(inside, kDirection[k], box.slabs[k])) return false;
  }
  if (midpoint) *midpoint = (inside.start + inside.end) * 0.5;
  return true;
}

bool SlabBoxesOverlapShifted(const SlabBox2D& moved, const SlabBox2D& other, double du, double dv) {
  return std::ranges::all_of(kSlabOrder, [&](int k) {
    const Interval slab = ShiftedSlab(moved, k, {du, dv});
    return slab.low <= other.slabs[k].high + kParamResolution &&
           other.slabs[k].low <= slab.high + kParamResolution;
  });
}

bool SlabBoxContainsShifted(const SlabBox2D& inner, const SlabBox2D& outer, double du, double dv) {
  return std::ranges::all_of(kSlabOrder, [&](int k) {
    const Interval slab = ShiftedSlab(inner, k, {du, dv});
    return outer.slabs[k].low < slab.low + kParamResolution &&
           slab.high < outer.slabs[k].high + kParamResolution;
  });
}

}  // namespace qmr
