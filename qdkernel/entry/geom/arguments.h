// Checks of the arguments that the geometry calls share.
#pragma once

#include <memory>

#include "qdkernel/entry/entry.h"
#include "qdkernel/geom/surface.h"
#include "qdkernel/topol/geometry_entity.h"
#include "qk/curve.h"

namespace qk {

// The value of an entity of the concrete class T.
template <class T>
const T& ValueArg(Tag tag) {
  const T* value = Arg<ShapeEntity>(tag).geometry()->template As<T>();
  Require(value != nullptr, QK_ERROR_wrong_class, tag);
  return *value;
}

// The tags of what an entity of the concrete class T is made from.
template <class T>
std::vector<Tag> DependentsArg(Tag tag) {
  ValueArg<T>(tag);
  std::vector<Tag> tags;
  for (ShapeEntity dependent : ShapeEntity(tag).dependents()) tags.push_back(dependent.tag());
  return tags;
}

inline const Curve& CurveArg(Tag tag) { return Arg<CurveEntity>(tag).value(); }
inline const Surface& SurfaceArg(Tag tag) { return Arg<SurfaceEntity>(tag).value(); }

// Makes a value of class T, and hands it back as a new orphan.
template <class T, class... Arguments>
void HandBackNew(Tag* out, Arguments&&... arguments) {
  RequirePointers(out);
  *out = ShapeEntity::Create(std::make_shared<T>(std::forward<Arguments>(arguments)...)).tag();
}

std::vector<Vec3> PositionsArg(int count, const QK_VECTOR_t* positions);

// Unit; one that is so already keeps its bits. Refuses a vector with no direction.
Vec3 DirectionArg(const QK_VECTOR_t& direction);

// Orthonormal; one that is so within the angular resolution keeps its bits.
Frame FrameArg(const QK_FRAME_t& frame);

// Refuses what is not a positive number.
double PositiveArg(double value);

// Refuse parameters far outside a range that is neither periodic nor unbounded.
double ParameterArg(const ParameterRange& range, double t);
Vec2 UvArg(const Surface& surface, const QK_UV_t& uv);

// Also refuses an empty or backward interval, and one of very many periods.
Interval IntervalArg(const ParameterRange& range, const QK_INTERVAL_t& interval);
UvBox UvBoxArg(const Surface& surface, const QK_UVBOX_t& box);

// How near its geometry a position must be to have parameters.
inline constexpr double kParameteriseReach = 10 * kLinearResolution;

QK_PARAM_sf_t FormOf(const ParameterRange& range);

}  // namespace qk
