// Lines, circles and ellipses. Constructors store what they are given; entry/ checks it.
#pragma once

#include "qdkernel/geom/curve.h"
#include "qdkernel/geom/numeric/turn_memo.h"
#include "qk/classes.h"

namespace qk {

// location + t direction, the direction being unit.
class Line final : public Curve {
 public:
  static constexpr QK_CLASS_t kKind = QK_CLASS_line;
  Line(const Vec3& location, const Vec3& direction);

  const Vec3& location() const { return location_; }
  const Vec3& direction() const { return direction_; }

  QK_CLASS_t kind() const override { return kKind; }
  // A line refers to no other geometry, so the dependents are ignored and a plain copy is
  // returned.
  GeometryPtr With(std::span<const GeometryPtr> dependents) const override;
  GeometryPtr Transformed(const Transform& transform) const override;
  Net Enclose(Interval part) const override;
  Box3 Bounds(Interval part) const override;
  // A true projection only while the direction is unit; the result may be any real number, as the
  // range is unbounded.
  std::optional<double> Invert(const Vec3& point) const override;

 private:
  // Neither order nor side matters: the first derivative is constant and the higher ones are zero.
  CurveJet Jet(double t, int order, Side side) const override;

  Vec3 location_, direction_;
};

// location + major cos t X + minor sin t Y: what circles and ellipses share.
class Conic : public Curve {
 public:
  const Frame& frame() const { return frame_; }
  double major_radius() const { return major_radius_; }
  double minor_radius() const { return minor_radius_; }

  Net Enclose(Interval part) const override;
  Box3 Bounds(Interval part) const override;

 protected:
  // The major radius goes with the frame's reference direction and the minor with its y. Nothing
  // here puts the larger one first.
  Conic(const Frame& frame, double major_radius, double minor_radius);

 private:
  CurveJet Jet(double t, int order, Side side) const override;

  Frame frame_;
  double major_radius_, minor_radius_;
  // Worked out from the frame and radii at construction. There are no setters, so they cannot
  // drift apart; code that changes one must renew the others.
  Vec3 major_, minor_;  // the semi-axes
  // Supplies Jet with the cosine of t as u and the sine as v.
  TurnMemo turn_;
};

// Both radii of the base are the same number, so either may be read as the radius.
class Circle final : public Conic {
 public:
  static constexpr QK_CLASS_t kKind = QK_CLASS_circle;
  Circle(const Frame& frame, double radius) : Conic(frame, radius, radius) {}

  double radius() const { return major_radius(); }

  QK_CLASS_t kind() const override { return kKind; }
  GeometryPtr With(std::span<const GeometryPtr> dependents) const override;
  GeometryPtr Transformed(const Transform& transform) const override;
  std::optional<double> Invert(const Vec3& point) const override;
};

// Leaves Invert at the default, which returns nothing, so the nearest point has to be found by
// search.
class Ellipse final : public Conic {
 public:
  static constexpr QK_CLASS_t kKind = QK_CLASS_ellipse;
  Ellipse(const Frame& frame, double major_radius, double minor_radius)
      : Conic(frame, major_radius, minor_radius) {}

  QK_CLASS_t kind() const override { return kKind; }
  GeometryPtr With(std::span<const GeometryPtr> dependents) const override;
  GeometryPtr Transformed(const Transform& transform) const override;
};

// The curve as a circle or ellipse, or null.
const Conic* AsConic(const Curve& curve);

}  // namespace qk
