// The range of one parameter of a curve or surface, and what happens at its ends.
#pragma once

#include "qdkernel/geom/vector.h"

namespace qk {

// Indices of a surface's parameters, for Vec2, UvBox and every `direction` argument.
inline constexpr int kU = 0;
inline constexpr int kV = 1;

// The finite range that an unbounded direction reports. It spans the size box from anywhere in it.
inline constexpr Interval kUnboundedInterval{-2000, 2000};
inline constexpr Interval kFullTurn{0, kTwoPi};

// The angle of `local` about the z axis, in [0, 2 pi). One that is a rounding error short of a full
// turn is 0.
inline double AngleInTurn(const Vec3& local) {
  const double angle = std::atan2(local.y, local.x);
  return angle >= 0 ? angle : angle > -1e-14 ? 0 : angle + kTwoPi;
}

enum class Bound {
  kUnbounded,
  kExtendable,
  kJoined,     // coincides with the opposite end
  kCollapsed,  // a side of a surface that is one point: a pole or an apex
};

// Which piece to evaluate at a parameter where two pieces meet.
enum class Side {
  kAny,    // the one above, but the last piece at the high end of the range
  kBelow,  // the one below; across the seam at the low end of a periodic range
  kAbove,  // the one above; across the seam at the high end of a periodic range
};

// How far from a break a parameter of `range` may be and still count as on it when a side is given.
inline double SideSlack(Interval range) {
  return 1e-12 * std::max(std::abs(range.low), std::abs(range.high));
}

// The side that stays within `part` when evaluating at `t`.
constexpr Side SideWithin(Interval part, double t) {
  return t >= part.high ? Side::kBelow : t <= part.low ? Side::kAbove : Side::kAny;
}

// The rounding error to expect in a position computed near `point`.
inline double Noise(const Vec3& point) {
  return 4 * kEpsilon * (std::abs(point.x) + std::abs(point.y) + std::abs(point.z) + 1e-4);
}

struct ParameterRange {
  Interval interval;
  Bound low = Bound::kExtendable, high = Bound::kExtendable;
  bool periodic = false;   // implies that both ends are joined
  bool is_length = false;  // the parameter is a length, and scales with the geometry

  static constexpr ParameterRange Unbounded() {
    return {kUnboundedInterval, Bound::kUnbounded, Bound::kUnbounded, false, true};
  }
  static constexpr ParameterRange Periodic(Interval period = kFullTurn) {
    return {period, Bound::kJoined, Bound::kJoined, true};
  }

  // Periodic, or closed without being periodic.
  constexpr bool closed() const { return low == Bound::kJoined; }
  // 0 unless periodic.
  constexpr double period() const { return periodic ? interval.length() : 0; }
  // `t` in the base range if periodic, else as it is.
  double Wrap(double t) const { return periodic ? interval.Wrap(t) : t; }
  // The same, but the seam goes to the end of the range that has a piece on that side.
  double Wrap(double t, Side side) const;
  // `t` as it is if periodic, else clamped to the range.
  constexpr double Confine(double t) const { return periodic ? t : interval.Clamp(t); }
  // `t` moved by whole periods to lie nearest `near`.
  double Near(double t, double near) const { return NearestImage(t, near, period()); }
  // The part of this range over `part`. An end that moved becomes extendable; a whole period,
  // wherever it starts, stays periodic.
  ParameterRange Restricted(Interval part) const;
  // What `transform` multiplies this parameter by.
  constexpr double ScaleUnder(const Transform& transform) const {
    return is_length ? transform.scale : 1;
  }
};

}  // namespace qk
