#pragma once

#include <vector>

#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/surface.h"

namespace qk {

// A surface's parameter plane, unrolled: a direction that closes repeats for ever, whether or not
// the surface calls it periodic. Outlines are drawn on this, so that they are continuous.
class Chart {
 public:
  explicit Chart(SurfacePtr surface);

  const Surface& surface() const { return *surface_; }
  // 0 in a direction that does not close.
  Vec2 periods() const { return periods_; }

  // `uv` moved by whole periods: into the base range, or to lie nearest `near`.
  Vec2 Wrap(Vec2 uv) const;
  Vec2 Near(Vec2 uv, Vec2 near) const;

  SurfaceJet Evaluate(Vec2 uv, int order) const { return surface_->Evaluate(Wrap(uv), order); }
  Vec3 Position(Vec2 uv) const { return surface_->Position(Wrap(uv)); }
  Vec3 Normal(Vec2 uv) const { return surface_->Normal(Wrap(uv)); }

  // The nearest point reached downhill from `guess`, across seams too, in the guess's period.
  SurfacePoint Project(const Vec3& point, Vec2 guess) const;

  // As Surface::Pieces and Surface::Bounds, for a part anywhere on the chart.
  std::vector<double> Pieces(int direction, Interval part) const;
  Box3 Bounds(const UvBox& part) const;
  // `part` as far as the surface can take it: whole in a direction where it passes a seam that is
  // not periodic, and else within the range.
  UvBox OnSurface(const UvBox& part) const;

 private:
  SurfacePtr surface_;
  Vec2 periods_;
};

}  // namespace qk
