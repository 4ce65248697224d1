#pragma once

#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/surface.h"

namespace qk {

// A 2-D B-curve carried into model space by a surface: S(c(t)), over c's interval. It is periodic
// where c is, and closed also where c's ends are one point of the surface. Its breaks are c's knots
// and the places where c crosses a break of the surface.
class SpCurve final : public Curve {
 public:
  static constexpr QK_CLASS_t kKind = QK_CLASS_spcurve;
  SpCurve(SurfacePtr surface, BCurvePtr uv_curve);

  const SurfacePtr& surface() const { return surface_; }
  const BCurvePtr& uv_curve() const { return uv_curve_; }
  Vec2 Uv(double t) const { return InPlane(uv_curve_->Position(t)); }

  QK_CLASS_t kind() const override { return kKind; }
  GeometryPtr With(std::span<const GeometryPtr> dependents) const override;
  GeometryPtr Transformed(const Transform& transform) const override;
  std::vector<GeometryPtr> Dependents() const override { return {surface_, uv_curve_}; }

 private:
  CurveJet Jet(double t, int order, Side side) const override;
  std::vector<double> FindBreaks() const override;

  SurfacePtr surface_;
  BCurvePtr uv_curve_;
};

using SpCurvePtr = std::shared_ptr<const SpCurve>;

}  // namespace qk
