#pragma once

#include "qdkernel/geom/basis/bspline_data.h"
#include "qdkernel/geom/curve.h"
#include "qk/classes.h"

namespace qk {

// A B-spline curve, 3-D or 2-D. The data must be well formed, but its shape may be faulty: it is
// kept bit for bit, and the range follows its flags, not its shape.
class BCurve final : public Curve {
 public:
  static constexpr QK_CLASS_t kKind = QK_CLASS_bcurve;
  explicit BCurve(BCurveData data);

  const BCurveData& data() const { return data_; }
  const KnotVector& knots() const { return data_.knots; }
  int degree() const { return data_.knots.degree; }
  bool is_2d() const { return data_.dimension == 2; }

  QK_CLASS_t kind() const override { return kKind; }
  GeometryPtr With(std::span<const GeometryPtr> dependents) const override;
  GeometryPtr Transformed(const Transform& transform) const override;
  Net Enclose(Interval part) const override;

 private:
  CurveJet Jet(double t, int order, Side side) const override;
  std::vector<double> FindBreaks() const override { return data_.knots.InnerBreaks(); }

  BCurveData data_;
};

using BCurvePtr = std::shared_ptr<const BCurve>;

// The straight 2-D curve that runs from `start` to `end` over `range`.
BCurvePtr MakeUvSegment(Vec2 start, Vec2 end, Interval range = {0, 1});

}  // namespace qk
