#pragma once

#include "qdkernel/geom/curve.h"
#include "qk/classes.h"

namespace qk {

// A part of another curve, with the same parameter. Any bounds can be stored, backward ones too.
class TrimmedCurve final : public Curve {
 public:
  static constexpr QK_CLASS_t kKind = QK_CLASS_trcurve;
  TrimmedCurve(CurvePtr basis, Interval bounds);

  const CurvePtr& basis() const { return basis_; }

  QK_CLASS_t kind() const override { return kKind; }
  GeometryPtr With(std::span<const GeometryPtr> dependents) const override;
  GeometryPtr Transformed(const Transform& transform) const override;
  std::vector<GeometryPtr> Dependents() const override { return {basis_}; }
  Net Enclose(Interval part) const override;
  Box3 Bounds(Interval part) const override { return basis_->Bounds(part); }

 private:
  CurveJet Jet(double t, int order, Side side) const override;
  std::vector<double> FindBreaks() const override;

  CurvePtr basis_;
};

// The curve under all its trimming.
const Curve& Untrimmed(const Curve& curve);

}  // namespace qk
