// A cheap, tight outline of points in a parameter plane: their bounds along eight directions,
// 22.5 degrees apart. Every test allows the parameter resolution.
#pragma once

#include <array>
#include <span>

#include "core/math/interval.h"

namespace qmr {

struct SlabBox2D {
  static constexpr int kDirections = 8;

  // Slab k bounds the projections on the direction k x 22.5 degrees from u.
  std::array<Interval, kDirections> slabs;
};

struct Segment2D {
  Vector2 start, end;
};

// False when there are no points.
bool SlabBoxOfPoints(std::span<const Vector2> points, SlabBox2D& box);

bool SlabBoxContainsPoint(const Vector2& p, const SlabBox2D& box);

// Whether some of the segment is inside; if so `midpoint` is the middle of that part.
bool ClipSegmentToSlabBox(const Segment2D& segment, const SlabBox2D& box,
                          Vector2* midpoint = nullptr);

// Whether the first box, once moved by (du, dv), overlaps the second, or lies inside it.
bool SlabBoxesOverlapShifted(const SlabBox2D& moved, const SlabBox2D& other, double du, double dv);
bool SlabBoxContainsShifted(const SlabBox2D& inner, const SlabBox2D& outer, double du, double dv);

}  // namespace qmr
