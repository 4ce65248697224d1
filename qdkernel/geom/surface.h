#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "qdkernel/geom/curve.h"

namespace qk {

class Surface;
class SurfaceCell;
using SurfacePtr = std::shared_ptr<const Surface>;

// A position and its raw partial derivatives. Those above the order asked for are unspecified.
struct SurfaceJet {
  Vec3 p;
  Vec3 du, dv;
  Vec3 duu, duv, dvv;
  Vec3 duuu, duuv, duvv, dvvv;

  const Vec3& d(int direction) const { return direction == kU ? du : dv; }
  const Vec3& dd(int direction) const { return direction == kU ? duu : dvv; }
  // The change of position for a small step in parameter space.
  Vec3 Push(Vec2 step) const { return du * step.u + dv * step.v; }
  // The step in parameter space that best gives the small displacement `offset`. Where one partial
  // vanishes, only the other parameter moves.
  Vec2 Pull(const Vec3& offset) const;
};

struct Sides {
  Side u = Side::kAny, v = Side::kAny;
};

// The sides that stay within `part` when evaluating at `uv`.
constexpr Sides SidesWithin(const UvBox& part, Vec2 uv) {
  return {SideWithin(part.u, uv.u), SideWithin(part.v, uv.v)};
}

// A side of a surface's range that is one point.
struct Pole {
  int direction;     // the parameter that is constant along the side
  double parameter;  // its value
  bool at_high_end;
  Vec3 position;
  bool sharp;  // a tip, like a cone's apex: there is no one tangent plane
};

// Evaluations of a surface at places of one parameter that are kept, on lines of the other.
class PlacedJets {
 public:
  virtual ~PlacedJets() = default;
  // Keeps a place, and gives the index by which At knows it: 0 for the first, and one more for
  // each after it.
  virtual std::size_t Place(double t) = 0;
  // Evaluate(UvWith(direction, place, across), order), bit for bit.
  virtual SurfaceJet At(std::size_t index, double across) const = 0;
};

// A parametric surface. A class supplies its ranges and Jet; it may improve on the defaults of
// FindBreaks, Enclose, Bounds and Invert. All other algorithms are written on these.
class Surface : public Geometry {
 public:
  ~Surface() override;

  const ParameterRange& range(int direction) const { return ranges_[direction]; }
  UvBox uv_box() const { return {ranges_[kU].interval, ranges_[kV].interval}; }
  // 0 in a direction that is not periodic.
  Vec2 periods() const { return {ranges_[kU].period(), ranges_[kV].period()}; }
  // As those of ParameterRange, in both directions.
  Vec2 Wrap(Vec2 uv) const { return {ranges_[kU].Wrap(uv.u), ranges_[kV].Wrap(uv.v)}; }
  Vec2 Confine(Vec2 uv) const { return {ranges_[kU].Confine(uv.u), ranges_[kV].Confine(uv.v)}; }
  Vec2 Near(Vec2 uv, Vec2 near) const {
    return {ranges_[kU].Near(uv.u, near.u), ranges_[kV].Near(uv.v, near.v)};
  }

  // Derivatives up to total order `order` <= kMaxDerivative. Never fails and allocates nothing: a
  // periodic direction wraps, any other continues its end pieces.
  SurfaceJet Evaluate(Vec2 uv, int order, Sides sides = {}) const { return Jet(uv, order, sides); }
  Vec3 Position(Vec2 uv) const { return Jet(uv, 0, {}).p; }
  // For evaluations that come back to the same places of one parameter line after line of the
  // other, as integration over a face makes them: what finds once what the places alone decide, or
  // none where a class has nothing to keep.
  virtual std::unique_ptr<PlacedJets> JetsAt(int direction, int order) const;
  // The unit natural normal, along du x dv. Where that vanishes, its limit from inside the range:
  // at a pole, along the line of the other parameter. Zero only where the surface has no area.
  virtual Vec3 Normal(Vec2 uv, Sides sides = {}) const;

  const std::vector<Pole>& poles() const;

  // The values of one parameter, strictly inside its base range, at which smooth pieces meet.
  const std::vector<double>& breaks(int direction) const;
  // As Curve::Pieces.
  std::vector<double> Pieces(int direction, Interval part) const;

  // The net of the surface over `part`.
  virtual Net Enclose(const UvBox& part) const;
  // A box that holds the surface over `part`: exact for analytic ones, else a few percent large.
  virtual Box3 Bounds(const UvBox& part) const;
  // The root of the box hierarchy over the base range; built as it is visited, and kept.
  const SurfaceCell& root_cell() const;

  // The parameters, in the base range, of the point of the whole surface nearest `point`, for
  // classes that need no search. Use Nearest (measure/nearest.h) rather than this.
  virtual std::optional<Vec2> Invert(const Vec3& point) const;

 protected:
  Surface(const ParameterRange& u, const ParameterRange& v);
  explicit Surface(const std::array<ParameterRange, 2>& ranges);
  // Copies no derived data.
  Surface(const Surface& other);

  virtual SurfaceJet Jet(Vec2 uv, int order, Sides sides) const = 0;
  virtual std::vector<double> FindBreaks(int direction) const;

 private:
  // What is derived on demand. Most surfaces of a body never need it, so it is held apart and made
  // with the first of its parts.
  struct Derived;
  Derived& derived() const;

  std::array<ParameterRange, 2> ranges_;
  mutable std::unique_ptr<Derived> derived_;
};

// `geometry`, which must be a surface.
inline SurfacePtr AsSurface(const GeometryPtr& geometry) {
  return std::static_pointer_cast<const Surface>(geometry);
}

// The place whose parameter `direction` is `value` and whose other parameter is `other`.
constexpr Vec2 UvWith(int direction, double value, double other) {
  return direction == kU ? Vec2{value, other} : Vec2{other, value};
}

// The derivatives of S(c(t)) from those of S and of the 2-D curve c.
CurveJet Compose(const SurfaceJet& surface, const CurveJet& uv, int order);

// The least and greatest normal curvature, positive where the surface bends towards its natural
// normal. Needs order 2. Zero where the jet is singular.
Interval PrincipalCurvatures(const SurfaceJet& jet);

}  // namespace qk
