// The order of curves round a point of a surface at which they all start or end.
#pragma once

#include <span>
#include <vector>

#include "core/math/interval.h"
#include "core/math/tag.h"

namespace qmr {

enum CyclicOrderResult : int {
  kCurvesOrdered = 0,
  kCurvesNotOrdered = 1,
  kCurvesOrderedWithMerges = 2,
};

// `order` gets the indices of the curves, counter-clockwise about the surface's natural normal and
// beginning with 0. Curves that never part by more than their precisions count as one, provided
// that there is a `merged` to say, for each curve, which stands for it. A single curve, or one that
// does not get clear of the point by `tolerance` and its precision, gives kCurvesNotOrdered.
CyclicOrderResult OrderCurvesAtSurfacePoint(int version, std::span<const Tag> curves,
                                            std::span<const Interval> intervals,
                                            std::span<const double> precisions,
                                            const std::vector<bool>& starts_at_point,
                                            const Vector3& point, double tolerance, Tag surf,
                                            std::vector<int>& order,
                                            std::vector<int>* merged = nullptr);

}  // namespace qmr
