#pragma once

#include "qdkernel/geom/basis/bspline_data.h"
#include "qdkernel/geom/surface.h"
#include "qk/classes.h"

namespace qk {

// A B-spline surface. The data must be well formed, but its shape may be faulty: it is kept bit for
// bit, and the ranges follow its flags. A side that is one point to within the resolution is a
// pole.
class BSurface final : public Surface {
 public:
  static constexpr QK_CLASS_t kKind = QK_CLASS_bsurf;
  explicit BSurface(BSurfaceData data);

  const BSurfaceData& data() const { return data_; }
  const KnotVector& knots(int direction) const { return data_.knots[direction]; }

  QK_CLASS_t kind() const override { return kKind; }
  GeometryPtr With(std::span<const GeometryPtr> dependents) const override;
  GeometryPtr Transformed(const Transform& transform) const override;
  Net Enclose(const UvBox& part) const override;

 private:
  SurfaceJet Jet(Vec2 uv, int order, Sides sides) const override;
  std::vector<double> FindBreaks(int direction) const override;

  BSurfaceData data_;
};

using BSurfacePtr = std::shared_ptr<const BSurface>;

}  // namespace qk
