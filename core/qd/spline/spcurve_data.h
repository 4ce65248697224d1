// The 2-D curve of an SP-curve as a value.
#pragma once

#include "core/qd/spline/bcurve_data.h"

namespace qmr {

// The x and y of its control points are u and v.
struct SPCurveData : BCurveData {
  using BCurveData::BCurveData;

  // A new 2-D curve, which is the caller's and is always rational; null when the kernel refuses.
  Tag CreateBCurve2D() const;

  // Removes the first control point at `uv`, and a knot with it. Does nothing when there is none.
  void RemoveControlPointAt(const Vector2& uv);

  bool SeparateDegeneratePoint(const Vector2& uv) {
    return SeparateControlPointsAt({uv.u, uv.v, 0});
  }
};

}  // namespace qmr
