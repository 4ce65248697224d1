/*
 * Puts the recognisers' questions to the kernel and turns a non-zero error code into an empty
 * optional, so a caller has one thing to test before it uses a point, a normal or a size.
 */
#include "core/simplify/recognise/surface_probe.h"

#include "core/kernel/surf.h"

namespace qmr {

using namespace ToQKApi;

std::optional<SurfPoint> PointOfSurf(Tag surf, const Vector2& uv) {
  SurfPoint point;
  if (Surf::EvalWithNormalAt(surf, uv.u, uv.v, point.position, point.normal)) return {};
  Vec3Normalise(point.normal);
  return point;
}

std::optional<SurfPoint> NearestPointOfSurf(Tag surf, const Vector3& position) {
  Vector2 uv;
  if (Surf::FindNearestParams(surf, position, uv.u, uv.v)) return {};
  return PointOfSurf(surf, uv);
}

std::optional<double> SurfSize(Tag surf) {
  UVBox box;
  std::array<double, 3> sizes;
  if (Surf::AskUVBox(surf, box) || Surf::FindNonAlignedBox(surf, box, nullptr, nullptr, &sizes))
    return {};
  return std::hypot(sizes[0], sizes[1], sizes[2]) / 2;
}

IntervalRelation CompareUVBoxes(const UVBox& first, const UVBox& second) {
  const auto compare = [&](int direction) {
    return CompareParamIntervals({first.low[direction], first.high[direction]},
                                 {second.low[direction], second.high[direction]},
                                 kLinearResolution);
  };
  const IntervalRelation u = compare(0), v = compare(1);
  // A direction that is equal leaves the answer to the other. If neither is equal they must agree,
  // or the result is kOther, whatever each says alone.
  if (u == IntervalRelation::kEqual) return v;
  return v == IntervalRelation::kEqual || v == u ? u : IntervalRelation::kOther;
}

}  // namespace qmr
