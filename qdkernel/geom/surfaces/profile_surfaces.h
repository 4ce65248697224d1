// The surfaces that a moving curve leaves behind. On both, u is the profile's parameter.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "qdkernel/geom/net.h"
#include "qdkernel/geom/numeric/turn_memo.h"
#include "qdkernel/geom/surface.h"
#include "qk/classes.h"

namespace qk {

// profile(u) + v direction, the direction being unit.
class Swept final : public Surface {
 public:
  static constexpr QK_CLASS_t kKind = QK_CLASS_swept;
  Swept(CurvePtr profile, const Vec3& direction);

  const CurvePtr& profile() const { return profile_; }
  const Vec3& direction() const { return direction_; }

  QK_CLASS_t kind() const override { return kKind; }
  GeometryPtr With(std::span<const GeometryPtr> dependents) const override;
  GeometryPtr Transformed(const Transform& transform) const override;
  std::vector<GeometryPtr> Dependents() const override { return {profile_}; }
  Net Enclose(const UvBox& part) const override;

 private:
  SurfaceJet Jet(Vec2 uv, int order, Sides sides) const override;
  std::vector<double> FindBreaks(int direction) const override;

  CurvePtr profile_;
  Vec3 direction_;
};

// A half-plane bounded by the axis of a spun surface, within `slack` of which its profile lies.
struct ProfilePlane {
  Vec3 outward;  // unit, from the axis into the half-plane
  double slack;
  Net net;       // the profile's, which holds it strictly
  double noise;  // the rounding to allow in a position on the surface
};

// profile(u), turned right-handedly by v about the unit `axis` through `location`. It uses `part`
// of the profile, by default all of it; an end that lies on the axis is a pole.
class Spun final : public Surface {
 public:
  static constexpr QK_CLASS_t kKind = QK_CLASS_spun;
  Spun(CurvePtr profile, const Vec3& location, const Vec3& axis,
       std::optional<Interval> part = std::nullopt);

  const CurvePtr& profile() const { return profile_; }
  const Vec3& location() const { return location_; }
  const Vec3& axis() const { return axis_; }
  const std::optional<Interval>& part() const { return part_; }

  QK_CLASS_t kind() const override { return kKind; }
  GeometryPtr With(std::span<const GeometryPtr> dependents) const override;
  GeometryPtr Transformed(const Transform& transform) const override;
  std::vector<GeometryPtr> Dependents() const override { return {profile_}; }
  Net Enclose(const UvBox& part) const override;

 private:
  SurfaceJet Jet(Vec2 uv, int order, Sides sides) const override;
  std::vector<double> FindBreaks(int direction) const override;

  CurvePtr profile_;
  Vec3 location_, axis_;
  std::optional<Interval> part_;
  // The profile's net over the u part of the last piece enclosed, and the turns over its v part.
  // The cells of a search split one way at a time, so each half has one of its parent's parts;
  // the parts are compared bit for bit, so what is kept is what would be made again. Geometry is
  // evaluated from one thread.
  mutable std::optional<std::pair<Interval, Net>> profile_net_;
  mutable std::optional<std::pair<Interval, std::vector<Vec2>>> turns_;
  TurnMemo turn_;  // of v
  // What ProfilePlaneOf finds, kept once asked for.
  mutable std::optional<std::optional<ProfilePlane>> profile_plane_;

  friend const std::optional<ProfilePlane>& ProfilePlaneOf(const Spun& spun);
};

// The half-plane that the profile keeps to, as its net over the surface's range shows; none where
// the net holds the profile only by sampling, or it lies on the axis. It is kept with the surface.
const std::optional<ProfilePlane>& ProfilePlaneOf(const Spun& spun);

// `vector` turned about the unit `axis` by the angle whose cosine and sine are `turn`.
inline Vec3 Turned(const Vec3& vector, const Vec3& axis, Vec2 turn) {
  const Vec3 along = axis * Dot(vector, axis);
  return along + (vector - along) * turn.u + Cross(axis, vector) * turn.v;
}

}  // namespace qk
