// The few questions that the recognisers put to a surface. There is no answer when the kernel
// fails.
#pragma once

#include <optional>

#include "core/math/box.h"
#include "core/math/tag.h"

namespace qmr {

// Of the grids and rows on which a candidate is tried, ends included.
inline constexpr int kProbeCount = 10;

constexpr double ProbeParameter(const Interval& range, int index) {
  return range.low + index * range.Length() / (kProbeCount - 1);
}

struct SurfPoint {
  Vector3 position, normal;
};

std::optional<SurfPoint> PointOfSurf(Tag surf, const Vector2& uv);
std::optional<SurfPoint> NearestPointOfSurf(Tag surf, const Vector3& position);

// Half the diagonal of a close box round the whole surface.
std::optional<double> SurfSize(Tag surf);

// Whether `test(uv)` holds all over the grid, less `border` rows on every side.
bool AllOnGrid(const UVBox& box, const auto& test, int border = 0) {
  for (int j = border; j < kProbeCount - border; ++j) {
    for (int i = border; i < kProbeCount - border; ++i) {
      if (!test(Vector2(ProbeParameter(box.URange(), i), ProbeParameter(box.VRange(), j))))
        return false;
    }
  }
  return true;
}

// As CompareParamIntervals, in both directions at once and without regard to periods.
IntervalRelation CompareUVBoxes(const UVBox& first, const UVBox& second);

}  // namespace qmr
