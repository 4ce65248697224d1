#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "qdkernel/geom/geometry.h"
#include "qdkernel/geom/parameter.h"

namespace qk {

class Curve;
class CurveCell;
struct Net;
using CurvePtr = std::shared_ptr<const Curve>;

inline constexpr int kMaxDerivative = 3;

// A position and its raw derivatives. Those above the order asked for are unspecified.
struct CurveJet {
  Vec3 p, d1, d2, d3;
};

// A parametric curve in model space. A class supplies its range and Jet; it may improve on the
// defaults of FindBreaks, Enclose, Bounds and Invert. All other algorithms are written on these.
class Curve : public Geometry {
 public:
  ~Curve() override;

  const ParameterRange& range() const { return range_; }
  Interval interval() const { return range_.interval; }
  bool periodic() const { return range_.periodic; }
  bool closed() const { return range_.closed(); }
  double period() const { return range_.period(); }

  // Derivatives up to `order` <= kMaxDerivative. Never fails and allocates nothing: a periodic
  // curve wraps, any other continues its end pieces.
  CurveJet Evaluate(double t, int order, Side side = Side::kAny) const {
    return Jet(t, order, side);
  }
  Vec3 Position(double t) const { return Jet(t, 0, Side::kAny).p; }
  // The unit tangent towards rising parameter; its limit where the derivative vanishes; zero only
  // where the curve stands still altogether.
  Vec3 Tangent(double t, Side side = Side::kAny) const;

  // The parameters strictly inside the base range at which smooth pieces meet, ascending.
  const std::vector<double>& breaks() const;
  // The ends of `part` with the breaks between them, ascending; seams and the breaks of other
  // periods included.
  std::vector<double> Pieces(Interval part) const;

  // The net of the curve over `part`.
  virtual Net Enclose(Interval part) const;
  // A box that holds the curve over `part`: exact for lines and conics, else a few percent large.
  virtual Box3 Bounds(Interval part) const;
  // The root of the box hierarchy over the base range; built as it is visited, and kept.
  const CurveCell& root_cell() const;

  // The parameter, in the base range, of the point of the whole curve nearest `point`, for classes
  // that need no search. Use Nearest (measure/nearest.h) rather than this.
  virtual std::optional<double> Invert(const Vec3& point) const;

 protected:
  explicit Curve(const ParameterRange& range);
  // Copies no derived data.
  Curve(const Curve& other);

  virtual CurveJet Jet(double t, int order, Side side) const = 0;
  virtual std::vector<double> FindBreaks() const { return {}; }

 private:
  // What is derived on demand. Most curves of a body never need it, so it is held apart and made
  // with the first of its parts.
  struct Derived;
  Derived& derived() const;

  ParameterRange range_;
  mutable std::unique_ptr<Derived> derived_;
};

// `geometry`, which must be a curve.
inline CurvePtr AsCurve(const GeometryPtr& geometry) {
  return std::static_pointer_cast<const Curve>(geometry);
}

// The ends of `part` with those of `breaks` between them, repeated with the period of `range`.
std::vector<double> PiecesBetween(std::span<const double> breaks, const ParameterRange& range,
                                  Interval part);

}  // namespace qk
