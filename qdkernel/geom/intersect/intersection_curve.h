#pragma once

#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/surface.h"

namespace qk {

// A curve in which two surfaces meet. It is carried by a B-curve, its chart, that lies within the
// linear resolution of both, so evaluating it never touches the surfaces. The chart is data, not a
// dependent. The parameter is close to arc length.
class IntersectionCurve final : public Curve {
 public:
  static constexpr QK_CLASS_t kKind = QK_CLASS_icurve;
  IntersectionCurve(SurfacePtr surface_a, SurfacePtr surface_b, BCurvePtr chart);

  const SurfacePtr& surface_a() const { return surface_a_; }
  const SurfacePtr& surface_b() const { return surface_b_; }
  const BCurvePtr& chart() const { return chart_; }

  QK_CLASS_t kind() const override { return kKind; }
  GeometryPtr With(std::span<const GeometryPtr> dependents) const override;
  GeometryPtr Transformed(const Transform& transform) const override;
  std::vector<GeometryPtr> Dependents() const override { return {surface_a_, surface_b_}; }
  Net Enclose(Interval part) const override;

 private:
  CurveJet Jet(double t, int order, Side side) const override;
  std::vector<double> FindBreaks() const override { return chart_->breaks(); }

  SurfacePtr surface_a_, surface_b_;
  BCurvePtr chart_;
};

}  // namespace qk
