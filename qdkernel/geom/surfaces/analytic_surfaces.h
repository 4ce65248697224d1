// Planes, cylinders, cones, spheres and tori. Constructors store what they are given; entry/ checks
// it. With the frame's location L, axis A and reference direction X, e(u) = cos u X + sin u Y.
#pragma once

#include "qdkernel/geom/numeric/turn_memo.h"
#include "qdkernel/geom/surface.h"
#include "qk/classes.h"

namespace qk {

// L + u X + v Y.
class Plane final : public Surface {
 public:
  static constexpr QK_CLASS_t kKind = QK_CLASS_plane;
  explicit Plane(const Frame& frame);

  const Frame& frame() const { return frame_; }

  QK_CLASS_t kind() const override { return kKind; }
  GeometryPtr With(std::span<const GeometryPtr> dependents) const override;
  GeometryPtr Transformed(const Transform& transform) const override;
  Vec3 Normal(Vec2 = {}, Sides = {}) const override { return frame_.axis; }
  Net Enclose(const UvBox& part) const override;
  Box3 Bounds(const UvBox& part) const override;
  std::optional<Vec2> Invert(const Vec3& point) const override;

 private:
  SurfaceJet Jet(Vec2 uv, int order, Sides sides) const override;

  Frame frame_;
  Vec3 y_;
};

// L + radius(v) e(u) + height(v) A, the meridian (radius, height) being a line or a circle: what
// the four round surfaces share. The natural normal points away from the axis, or out of the tube.
class RoundSurface : public Surface {
 public:
  const Frame& frame() const { return frame_; }
  // The meridian's (radius, height) at v.
  Vec2 Meridian(double v) const { return MeridianJet(v)[0]; }

  Vec3 Normal(Vec2 uv, Sides sides = {}) const override;
  Net Enclose(const UvBox& part) const override;
  Box3 Bounds(const UvBox& part) const override;
  std::optional<Vec2> Invert(const Vec3& point) const override;
  // The turns or the meridian's jets at the places are found once, and those across are kept as
  // Evaluate keeps them.
  std::unique_ptr<PlacedJets> JetsAt(int direction, int order) const override;

 protected:
  // The meridian is the line (radius + v slope, v) or, where `tube` is positive, the circle
  // (radius + tube cos v, tube sin v).
  struct Section {
    double radius = 0, slope = 0, tube = 0;
  };
  RoundSurface(const Frame& frame, const Section& section);

  const Section& section() const { return section_; }

 private:
  friend class RoundJets;
  using MeridianJets = std::array<Vec2, kMaxDerivative + 1>;

  SurfaceJet Jet(Vec2 uv, int order, Sides sides) const override;
  // From {cos u, sin u} and the meridian's jet at v.
  SurfaceJet JetFrom(Vec2 turn, const MeridianJets& meridian, int order) const;
  MeridianJets MeridianJet(double v) const;
  static ParameterRange MeridianRange(const Section& section);

  Frame frame_;
  Vec3 y_;
  Section section_;
  TurnMemo around_, across_;  // u, and v on a tube
};

// L + r e(u) + v A.
class Cylinder final : public RoundSurface {
 public:
  static constexpr QK_CLASS_t kKind = QK_CLASS_cyl;
  Cylinder(const Frame& frame, double radius) : RoundSurface(frame, {.radius = radius}) {}

  double radius() const { return section().radius; }

  QK_CLASS_t kind() const override { return kKind; }
  GeometryPtr With(std::span<const GeometryPtr> dependents) const override;
  GeometryPtr Transformed(const Transform& transform) const override;
};

// L + (r + v tan a) e(u) + v A: one nappe, from the apex upwards.
class Cone final : public RoundSurface {
 public:
  static constexpr QK_CLASS_t kKind = QK_CLASS_cone;
  Cone(const Frame& frame, double radius, double half_angle)
      : RoundSurface(frame, {.radius = radius, .slope = std::tan(half_angle)}),
        half_angle_(half_angle) {}

  double radius() const { return section().radius; }
  double half_angle() const { return half_angle_; }
  Vec3 apex() const { return frame().location + frame().axis * range(kV).interval.low; }

  QK_CLASS_t kind() const override { return kKind; }
  GeometryPtr With(std::span<const GeometryPtr> dependents) const override;
  GeometryPtr Transformed(const Transform& transform) const override;

 private:
  double half_angle_;
};

// L + R (cos v e(u) + sin v A).
class Sphere final : public RoundSurface {
 public:
  static constexpr QK_CLASS_t kKind = QK_CLASS_sphere;
  Sphere(const Frame& frame, double radius) : RoundSurface(frame, {.tube = radius}) {}

  double radius() const { return section().tube; }

  QK_CLASS_t kind() const override { return kKind; }
  GeometryPtr With(std::span<const GeometryPtr> dependents) const override;
  GeometryPtr Transformed(const Transform& transform) const override;
};

// L + (R + r cos v) e(u) + r sin v A. With R <= r only the outer sheet exists, between two poles on
// the axis; R may then be negative.
class Torus final : public RoundSurface {
 public:
  static constexpr QK_CLASS_t kKind = QK_CLASS_torus;
  Torus(const Frame& frame, double major_radius, double minor_radius)
      : RoundSurface(frame, {.radius = major_radius, .tube = minor_radius}) {}

  double major_radius() const { return section().radius; }
  double minor_radius() const { return section().tube; }

  QK_CLASS_t kind() const override { return kKind; }
  GeometryPtr With(std::span<const GeometryPtr> dependents) const override;
  GeometryPtr Transformed(const Transform& transform) const override;
};

// The surface as a cylinder, cone, sphere or torus, or null.
const RoundSurface* AsRound(const Surface& surface);

// A plane or a round surface.
bool IsAnalytic(const Surface& surface);

}  // namespace qk
