// Single points at which two surfaces meet. They are found in model space, from the tangent planes
// at the point's feet, so seams and poles need no care.
#pragma once

#include <array>

#include "qdkernel/geom/intersect/foot.h"
#include "qdkernel/store/function_ref.h"

namespace qk {

// How far from a surface a point of an intersection may lie: a little short of the resolution,
// since it is only ever sampled.
inline constexpr double kOnSurface = 0.9 * kLinearResolution;

// Surfaces graze where the sine of their angle is below this. Their meeting is then so badly
// defined sideways that a point is moved that way only as far as it must be.
inline constexpr double kGrazingSine = 1e-2;

// Surfaces that meet at less than this all along a curve touch there rather than cross.
inline constexpr double kTouchingSine = 1e-3;

// The gap that grazing surfaces are ordinarily allowed to keep.
inline constexpr double kGrazingSlack = 2e-9;

// A step shorter than this ends an iteration.
inline constexpr double kSettledStep = 1e-12;

// What is left of `residual` after forgiving `slack` of it.
inline double BeyondSlack(double residual, double slack) {
  return std::copysign(std::max(std::abs(residual) - slack, 0.0), residual);
}

struct Meeting {
  Vec3 point;
  std::array<SurfaceFoot, 2> feet;

  double gap() const { return std::max(feet[0].distance, feet[1].distance); }
  bool on_both() const { return gap() <= kOnSurface; }
  // The direction of the intersection. Its length is the sine of the surfaces' angle.
  Vec3 crossing() const { return Cross(feet[0].normal, feet[1].normal); }
  bool grazing() const { return NormSquared(crossing()) < Square(kGrazingSine); }
  bool touching() const { return NormSquared(crossing()) < Square(kTouchingSine); }
};

// A place where the surfaces have a common normal, and how they part around it.
struct Tangency {
  enum class Shape {
    kIsolated,  // they part in every direction
    kSaddle,    // two branches cross
    kValley,    // they stay together along `direction`
    kFlat,      // they have the same curvature
  };
  Meeting meeting;
  Shape shape = Shape::kFlat;
  Vec3 direction;
};

// Two surfaces, which may be the same one.
class SurfacePair {
 public:
  SurfacePair(const Surface& a, const Surface& b) : surfaces_{&a, &b} {}

  const Surface& operator[](int index) const { return *surfaces_[index]; }

  // The point as it is, with its nearest feet or with those reached from `near`.
  Meeting Measure(const Vec3& point) const;
  Meeting Measure(const Vec3& point, const Meeting& near) const;

  // The best approach to both surfaces within about `reach` of `start`. Where they graze, it stops
  // once they are within `slack` of each other.
  Meeting Settle(const Meeting& start, double reach, double slack = kGrazingSlack) const;

  // The nearest place to `start`, within about `reach`, where the normals agree; it lies midway
  // between the surfaces, which need not touch there.
  std::optional<Tangency> SettleTangent(const Meeting& start, double reach) const;

  // Whether the path, which runs from one meeting to the other as its argument goes from 0 to 1,
  // keeps within `limit` of both surfaces. It is sampled more densely the more pieces it crosses.
  bool Holds(FunctionRef<Vec3(double)> path, const Meeting& from, const Meeting& to,
             double limit) const;

 private:
  Meeting PulledInside(Meeting meeting) const;

  std::array<const Surface*, 2> surfaces_;
};

}  // namespace qk
