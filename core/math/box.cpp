/*
 * Joins, fits and compares boxes one coordinate at a time, with the parameter resolution as the
 * margin for lying strictly inside.
 */
#include "core/math/box.h"

#include <algorithm>

namespace qmr {

Box3& BoxUnion(Box3& box, const Box3& other) {
  for (int axis = 0; axis < 3; ++axis) {
    box.min[axis] = std::min(box.min[axis], other.min[axis]);
    box.max[axis] = std::max(box.max[axis], other.max[axis]);
  }
  return box;
}

bool UVBoxOfPoints(std::span<const Vector2> points, UVBox& box) {
  if (points.empty()) return false;
  // Starting from a point, not from zeros, keeps the origin out: the single point (2, 3) gives a
  // box with both corners there.
  box.low = box.high = points.front();
  for (const Vector2& p : points) {
    box.low = {std::min(box.low.u, p.u), std::min(box.low.v, p.v)};
    box.high = {std::max(box.high.u, p.u), std::max(box.high.v, p.v)};
  }
  return true;
}

bool UVBoxEqual(const UVBox& a, const UVBox& b) {
  return IntervalsEqual(a.low, b.low) && IntervalsEqual(a.high, b.high);
}

bool UVBoxStrictlyInside(const UVBox& inner, const UVBox& outer) {
  const auto clear = [](const Vector2& gap) {
    return gap.u > kParamResolution && gap.v > kParamResolution;
  };
  // Each gap is taken so that it is positive inside; one equal to the resolution already fails.
  return clear(inner.low - outer.low) && clear(outer.high - inner.high);
}

}  // namespace qmr
