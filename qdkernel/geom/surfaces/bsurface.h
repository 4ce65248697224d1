#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qdkernel/geom/basis/bspline_data.h"
#include "qdkernel/geom/surface.h"
#include "qk/classes.h"

namespace qk {

// The basis functions and their derivatives at the parameters last asked for in one direction.
// Evaluations along a line of the other parameter, as integration over a face makes them, ask for
// the same one again and again; a search that projects points of one place onto another goes back
// and forth between two. The parameter is compared bit for bit, and the rows of lower derivatives
// do not depend on how many are made, so the answer is always what the knots would give afresh.
class BasisMemo {
 public:
  struct Basis {
    int span = 0;
    std::array<BasisRow, kMaxDerivative + 1> rows;

   private:
    friend class BasisMemo;
    int order = -1;
    uint64_t bits = 0;
    Side side = Side::kAny;
  };

  // The basis at t, approached from `side`, up to the derivatives of at least `order`.
  const Basis& At(const KnotVector& knots, double t, Side side, int order);

 private:
  std::array<Basis, 2> kept_;
  int latest_ = 0;
};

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
  // The homogeneous Bezier vertices of the surface over `part`, (degree + 1) each way, v varying
  // fastest; none where `part` passes a break, where the surface is not one polynomial.
  std::optional<std::vector<Vec4>> BezierNet(const UvBox& part) const;
  // The bases at the places are found once, and those across are kept as Evaluate keeps them.
  std::unique_ptr<PlacedJets> JetsAt(int direction, int order) const override;

 private:
  SurfaceJet Jet(Vec2 uv, int order, Sides sides) const override;
  std::vector<double> FindBreaks(int direction) const override;

  BSurfaceData data_;
  // Of the last evaluation, in u and in v. The kernel is called from one thread.
  mutable std::array<BasisMemo, 2> memos_;
};

using BSurfacePtr = std::shared_ptr<const BSurface>;

}  // namespace qk
