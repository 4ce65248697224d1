/*
 * Answers evaluation and enclosure from the chart alone, while the two surfaces are carried along
 * as dependents that can be replaced or transformed with it.
 */
#include "qdkernel/geom/intersect/intersection_curve.h"

#include <utility>

#include "qdkernel/geom/net.h"

namespace qk {

// The base class reads the chart's range before the chart is moved into its member.
IntersectionCurve::IntersectionCurve(SurfacePtr surface_a, SurfacePtr surface_b, BCurvePtr chart)
    : Curve(chart->range()),
      surface_a_(std::move(surface_a)),
      surface_b_(std::move(surface_b)),
      chart_(std::move(chart)) {}

// Expects the surfaces in the order Dependents() gives them; the chart is shared, not refitted.
GeometryPtr IntersectionCurve::With(std::span<const GeometryPtr> dependents) const {
  return std::make_shared<IntersectionCurve>(AsSurface(dependents[0]), AsSurface(dependents[1]),
                                             chart_);
}

GeometryPtr IntersectionCurve::Transformed(const Transform& transform) const {
  return std::make_shared<IntersectionCurve>(
      AsSurface(surface_a_->Transformed(transform)), AsSurface(surface_b_->Transformed(transform)),
      std::static_pointer_cast<const BCurve>(chart_->Transformed(transform)));
}

Net IntersectionCurve::Enclose(Interval part) const { return chart_->Enclose(part); }

CurveJet IntersectionCurve::Jet(double t, int order, Side side) const {
  return chart_->Evaluate(t, order, side);
}

}  // namespace qk
