#pragma once

#include "core/math/vector.h"

namespace qmr {

// A control point in homogeneous form: `position` is the point in space times `weight`. Points are
// blended on all four components alike.
struct WeightedPoint {
  Vector3 position;
  double weight = 1;

  constexpr Vector3 Cartesian() const { return position / weight; }

  constexpr bool operator==(const WeightedPoint&) const = default;

  static constexpr WeightedPoint Zero() { return {{}, 0}; }
  static constexpr WeightedPoint Scaled(double s, const WeightedPoint& p) {
    return {s * p.position, s * p.weight};
  }
  static constexpr WeightedPoint Sum(const WeightedPoint& p, const WeightedPoint& q) {
    return {p.position + q.position, p.weight + q.weight};
  }
  constexpr void AddInPlace(const WeightedPoint& q) { *this = Sum(*this, q); }

  // The weight counts as a fourth coordinate, added to the distance of the positions.
  static double Distance(const WeightedPoint& a, const WeightedPoint& b) {
    const double apart = VectorDistance(a.position, b.position);
    return std::sqrt(apart * apart + Square(b.weight - a.weight));
  }
  // By that distance, which may pass the tolerance by the linear resolution.
  bool IsWithin(double tolerance, const WeightedPoint& other) const {
    return Distance(*this, other) - tolerance <= kLinearResolution;
  }
};

constexpr WeightedPoint operator*(double s, const WeightedPoint& p) {
  return WeightedPoint::Scaled(s, p);
}
constexpr WeightedPoint operator+(const WeightedPoint& p, const WeightedPoint& q) {
  return WeightedPoint::Sum(p, q);
}
constexpr WeightedPoint Midpoint(const WeightedPoint& p, const WeightedPoint& q) {
  return 0.5 * (p + q);
}

}  // namespace qmr
