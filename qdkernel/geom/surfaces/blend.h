#pragma once

#include <cstdint>

#include "qdkernel/geom/surface.h"
#include "qk/classes.h"

namespace qk {

// The surface that a ball sweeps as it rolls on two supports. Its centre follows `spine`, whose
// parameter is u, at offsets[i] along the natural normal of support i; both offsets have the ball's
// radius as their size. v runs round the ball from 0, on the first support, to 1, on the second.
class Blend final : public Surface {
 public:
  static constexpr QK_CLASS_t kKind = QK_CLASS_blendsf;
  Blend(std::array<SurfacePtr, 2> supports, std::array<double, 2> offsets, CurvePtr spine);

  const std::array<SurfacePtr, 2>& supports() const { return supports_; }
  const std::array<double, 2>& offsets() const { return offsets_; }
  const CurvePtr& spine() const { return spine_; }
  double radius() const { return std::abs(offsets_[0]); }
  // Whether the ball does touch both supports all along the spine.
  bool TouchesSupports() const;

  QK_CLASS_t kind() const override { return kKind; }
  GeometryPtr With(std::span<const GeometryPtr> dependents) const override;
  GeometryPtr Transformed(const Transform& transform) const override;
  std::vector<GeometryPtr> Dependents() const override {
    return {supports_[0], supports_[1], spine_};
  }

 private:
  SurfaceJet Jet(Vec2 uv, int order, Sides sides) const override;
  std::vector<double> FindBreaks(int direction) const override;
  // The position and its derivatives across the ball.
  CurveJet Section(Vec2 uv) const;

  // The centre of the ball at a parameter of the spine, and the unit spokes from it towards its
  // contacts with the two supports.
  struct Spokes {
    Vec3 centre, first, second;
  };
  Spokes SpokesAt(double u) const;

  // Where the ball touches the supports at one parameter of the spine.
  struct Station {
    double u;
    std::array<Vec2, 2> contacts;
  };
  // The nearest of a fixed set, from which the contacts at `u` are found by a local search. The set
  // is dense enough that the search takes few steps, for it runs for every section of the ball.
  const Station& StationNear(double u) const;

  std::array<SurfacePtr, 2> supports_;
  std::array<double, 2> offsets_;
  CurvePtr spine_;
  mutable std::vector<Station> stations_;
  // Names the blend's data, which never changes, for the spokes that are kept.
  std::uint64_t serial_;
};

}  // namespace qk
