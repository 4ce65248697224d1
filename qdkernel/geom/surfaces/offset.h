/*
 * Declares a surface that stores just a base and a distance, and takes its normals and breaks from
 * that base at the same u and v.
 */
#pragma once

#include "qdkernel/geom/surface.h"
#include "qk/classes.h"

namespace qk {

// base(u, v) + distance x the base's unit natural normal, with the base's ranges and normal.
class Offset final : public Surface {
 public:
  static constexpr QK_CLASS_t kKind = QK_CLASS_offset;
  Offset(SurfacePtr base, double distance);

  const SurfacePtr& base() const { return base_; }
  double distance() const { return distance_; }

  QK_CLASS_t kind() const override { return kKind; }
  GeometryPtr With(std::span<const GeometryPtr> dependents) const override;
  GeometryPtr Transformed(const Transform& transform) const override;
  std::vector<GeometryPtr> Dependents() const override { return {base_}; }
  // Not taken from the offset's own du x dv, which can reverse: over a cylinder of radius 1, a
  // distance of -2 turns it round.
  Vec3 Normal(Vec2 uv, Sides sides = {}) const override { return base_->Normal(uv, sides); }

 private:
  SurfaceJet Jet(Vec2 uv, int order, Sides sides) const override;
  std::vector<double> FindBreaks(int direction) const override { return base_->breaks(direction); }

  SurfacePtr base_;
  double distance_;
};

}  // namespace qk
