// Axis-aligned boxes in space and in the parameter plane.
#pragma once

#include <span>

#include "core/math/interval.h"
#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// Valid when no coordinate of `min` is above that of `max`; nothing here checks it.
struct Box3 {
  using KernelRecord = QK_BOX_t;

  Vector3 min, max;

  constexpr Box3() = default;
  constexpr Box3(const Vector3& min, const Vector3& max) : min(min), max(max) {}
  constexpr Box3(const QK_BOX_t& box)
      : min(box.min_x, box.min_y, box.min_z), max(box.max_x, box.max_y, box.max_z) {}
  constexpr operator QK_BOX_t() const { return {min.x, min.y, min.z, max.x, max.y, max.z}; }

  constexpr bool operator==(const Box3&) const = default;
};

// Grow the box to hold another box, a point, or all that lies within a distance of it.
Box3& BoxUnion(Box3& box, const Box3& other);
inline Box3& BoxAddPoint(Box3& box, const Vector3& point) { return BoxUnion(box, {point, point}); }
constexpr Box3 BoxGrown(const Box3& box, double distance) {
  const Vector3 margin{distance, distance, distance};
  return {box.min - margin, box.max + margin};
}
constexpr Box3& BoxGrow(Box3& box, double distance) { return box = BoxGrown(box, distance); }

inline double BoxDiagonal(const Box3& box) { return VectorDistance(box.max, box.min); }
constexpr Vector3 BoxCentre(const Box3& box) { return PointMidpoint(box.min, box.max); }

struct UVBox {
  using KernelRecord = QK_UVBOX_t;

  Vector2 low, high;

  constexpr UVBox() = default;
  constexpr UVBox(double u_low, double v_low, double u_high, double v_high)
      : low(u_low, v_low), high(u_high, v_high) {}
  constexpr UVBox(const QK_UVBOX_t& box) : UVBox(box.u_low, box.v_low, box.u_high, box.v_high) {}
  constexpr operator QK_UVBOX_t() const { return {low.u, low.v, high.u, high.v}; }

  static constexpr UVBox FromRanges(const Interval& u, const Interval& v) {
    return {u.low, v.low, u.high, v.high};
  }

  // Direction 0 is u, direction 1 is v.
  constexpr Interval Range(int direction) const { return {low[direction], high[direction]}; }
  constexpr Interval URange() const { return Range(0); }
  constexpr Interval VRange() const { return Range(1); }
  constexpr Vector2 Centre() const { return (low + high) * 0.5; }

  constexpr bool operator==(const UVBox&) const = default;
};

// False, with the box untouched, when there are no points.
bool UVBoxOfPoints(std::span<const Vector2> points, UVBox& box);

// Both within the parameter resolution: `inner` must clear every side of `outer` by more than it.
bool UVBoxEqual(const UVBox& a, const UVBox& b);
bool UVBoxStrictlyInside(const UVBox& inner, const UVBox& outer);

// The parameter ranges of a surface.
struct SurfParamBox {
  ParamInterval u, v;

  constexpr SurfParamBox() = default;
  constexpr SurfParamBox(const ParamInterval& u, const ParamInterval& v) : u(u), v(v) {}

  // Asks the kernel. What it cannot tell stays [0, 0], or of undetermined periodicity.
  explicit SurfParamBox(Tag surf);

  constexpr ParamInterval& operator[](int direction) { return direction == 0 ? u : v; }
  constexpr const ParamInterval& operator[](int direction) const { return direction == 0 ? u : v; }
  constexpr UVBox Box() const { return UVBox::FromRanges(u.Range(), v.Range()); }
};

}  // namespace qmr
