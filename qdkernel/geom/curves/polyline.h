#pragma once

#include "qdkernel/geom/curve.h"
#include "qk/classes.h"

namespace qk {

// Straight segments through at least two points, parameterised by length from `base_parameter`.
// A closed one is periodic and does not repeat its first point.
class Polyline final : public Curve {
 public:
  static constexpr QK_CLASS_t kKind = QK_CLASS_pline;
  Polyline(std::vector<Vec3> points, bool closed, double base_parameter = 0);

  const std::vector<Vec3>& points() const { return points_; }
  // Of each point, and last of the return to the first if closed.
  const std::vector<double>& parameters() const { return parameters_; }

  QK_CLASS_t kind() const override { return kKind; }
  GeometryPtr With(std::span<const GeometryPtr> dependents) const override;
  GeometryPtr Transformed(const Transform& transform) const override;
  Net Enclose(Interval part) const override;

 private:
  CurveJet Jet(double t, int order, Side side) const override;
  std::vector<double> FindBreaks() const override;

  std::vector<Vec3> points_;
  std::vector<double> parameters_;
};

}  // namespace qk
