/*
 * Makes a kernel 2-D curve from a rational copy of the data, and removes single control points
 * together with a knot.
 */
#include "core/qd/spline/spcurve_data.h"

#include <algorithm>

#include "core/kernel/memory.h"

namespace qmr {

Tag SPCurveData::CreateBCurve2D() const {
  BCurveData written = *this;
  written.rational = written.two_dimensional = true;
  return written.CreateKernelBCurve();
}

void SPCurveData::RemoveControlPointAt(const Vector2& uv) {
  const auto point = std::ranges::find_if(points, [&](const WeightedPoint& p) {
    return VectorDistanceSquared(p.position, {uv.u, uv.v, 0}) <= kLinearResolutionSquared;
  });
  if (point == points.end()) return;
  // Point i goes with flat knot i + degree, so point 2 of a cubic takes knot 5; dropping both
  // keeps the two counts in step.
  const int knot_index = static_cast<int>(point - points.begin()) + knots.degree;
  points.erase(point);
  for (int entry = 0; entry < Count(knots.entries); ++entry) {
    if (knots.LastIndexOf(entry) < knot_index) continue;
    knots.ReduceMultiplicity(entry, 1);
    return;
  }
}

}  // namespace qmr
