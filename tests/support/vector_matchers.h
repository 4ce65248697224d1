// Matchers and random input for tests of the library's geometry.
#pragma once

#include <gmock/gmock.h>

#include <ostream>
#include <random>

#include "core/math/vector.h"

namespace qmr {

// Must stay in the namespace of Vector3, where GoogleTest finds it by argument-dependent lookup.
inline void PrintTo(const Vector3& v, std::ostream* out) {
  *out << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}
inline void PrintTo(const Vector2& v, std::ostream* out) {
  *out << '(' << v.u << ", " << v.v << ')';
}

// Compares the distance, so a failure reports how far off the point was.
inline testing::Matcher<Vector3> IsAt(const Vector3& expected, double tolerance = 1e-12) {
  return testing::ResultOf(
      "distance from " + testing::PrintToString(expected),
      [=](const Vector3& v) { return VectorDistance(v, expected); }, testing::Le(tolerance));
}

// In either sense.
inline testing::Matcher<Vector3> IsAlong(const Vector3& direction, double tolerance = 1e-12) {
  // Length counts too: (0, 0, 2) is not along (0, 0, 1).
  return testing::AnyOf(IsAt(direction, tolerance), IsAt(-direction, tolerance));
}

// The same sequence on every run.
class RandomInput {
 public:
  double Between(double low, double high) {
    return std::uniform_real_distribution(low, high)(engine_);
  }
  // The distribution includes both its ends, hence the minus one: Below(3) gives 0, 1 or 2. The
  // limit must be at least 1.
  int Below(int limit) { return std::uniform_int_distribution(0, limit - 1)(engine_); }
  Vector3 Within(double reach) {
    // Braces evaluate left to right, which fixes which draw becomes x, y and z.
    return {Between(-reach, reach), Between(-reach, reach), Between(-reach, reach)};
  }
  Vector3 Direction() { return VectorUnit(Within(1)); }

 private:
  std::mt19937 engine_{1};
};

}  // namespace qmr
