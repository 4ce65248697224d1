/*
 * Evaluates, encloses and inverts planes and round surfaces in closed form. A round surface is a
 * meridian, line or circle, turned about the frame's axis: MeridianJet gives the meridian's
 * derivatives, and JetFrom combines them with the cosine and sine of u. Jet and RoundJets both go
 * through these two, which keeps their results identical. The section chosen at construction fixes
 * the v range and its poles, and selects the line or circle branch wherever the two differ.
 */
#include "qdkernel/geom/surfaces/analytic_surfaces.h"

#include "qdkernel/geom/net.h"

namespace qk {

Plane::Plane(const Frame& frame)
    : Surface(ParameterRange::Unbounded(), ParameterRange::Unbounded()),
      frame_(frame),
      y_(frame.y()) {}

// A plane depends on no other geometry, so the argument is ignored. The copy starts without
// derived data.
GeometryPtr Plane::With(std::span<const GeometryPtr>) const {
  return std::make_shared<Plane>(*this);
}

GeometryPtr Plane::Transformed(const Transform& transform) const {
  return std::make_shared<Plane>(transform.Apply(frame_));
}

Net Plane::Enclose(const UvBox& part) const {
  const auto corner = [&](double s, double t) { return Position(part.At(s, t)); };
  // A flat patch is the hull of its corners. They are listed with v running fastest, the order
  // that Surface::Enclose uses too.
  return {{corner(0, 0), corner(0, 1), corner(1, 0), corner(1, 1)}, 2};
}

Box3 Plane::Bounds(const UvBox& part) const { return Enclose(part).Bounds(); }

std::optional<Vec2> Plane::Invert(const Vec3& point) const {
  const Vec3 offset = point - frame_.location;
  // Plain dot products suffice because ref and y_ are orthogonal unit vectors; the offset along
  // the axis drops out.
  return Vec2{Dot(offset, frame_.ref), Dot(offset, y_)};
}

SurfaceJet Plane::Jet(Vec2 uv, int, Sides) const {
  SurfaceJet jet;
  jet.p = frame_.location + frame_.ref * uv.u + y_ * uv.v;
  jet.du = frame_.ref;
  jet.dv = y_;
  return jet;
}

// MeridianRange is static because it runs for the base's constructor, before section_ is set.
RoundSurface::RoundSurface(const Frame& frame, const Section& section)
    : Surface(ParameterRange::Periodic(), MeridianRange(section)),
      frame_(frame),
      y_(frame.y()),
      section_(section) {}

ParameterRange RoundSurface::MeridianRange(const Section& section) {
  if (section.tube > 0) {
    if (section.radius > section.tube) return ParameterRange::Periodic({-kPi, kPi});
    // The circle meets the axis where radius + tube cos v = 0. A sphere has radius 0 and gets
    // pi/2; radius 1 with tube 2 gives acos(-1/2) = 2 pi/3. The cap keeps acos in its domain when
    // the radius is below -tube.
    const double pole = std::acos(std::min(-section.radius / section.tube, 1.0));
    return {{-pole, pole}, Bound::kCollapsed, Bound::kCollapsed};
  }
  ParameterRange range = ParameterRange::Unbounded();
  if (section.slope > 0) {
    // The apex, where the radius falls to zero: radius 2 and slope 0.5 put it at v = -4.
    range.interval.low = -section.radius / section.slope;
    range.low = Bound::kCollapsed;
  }
  return range;
}

RoundSurface::MeridianJets RoundSurface::MeridianJet(double v) const {
  // The entries not listed are zero, as the higher derivatives of a line are.
  if (section_.tube <= 0)
    return {Vec2{section_.radius + v * section_.slope, v}, {section_.slope, 1}};
  const Vec2 spoke = across_.At(v) * section_.tube;
  // Each derivative of a circle is the one before it turned left by a quarter. The centre's offset
  // belongs to the position alone.
  return {Vec2{section_.radius, 0} + spoke, LeftOf(spoke), -spoke, -LeftOf(spoke)};
}

// Built in place where it is called, since every evaluation makes one.
[[gnu::always_inline]] inline SurfaceJet RoundSurface::JetFrom(Vec2 turn,
                                                               const MeridianJets& meridian,
                                                               int order) const {
  const double cos = turn.u, sin = turn.v;
  // These are e(u) and its derivative e'(u). Differentiating e'(u) gives -e(u), hence the minus
  // signs in duu and duuv, and duuu = -du.
  const Vec3 outward = frame_.ref * cos + y_ * sin, around = y_ * cos - frame_.ref * sin;
  const auto along = [&](int k) { return outward * meridian[k].u + frame_.axis * meridian[k].v; };
  SurfaceJet jet;
  jet.p = frame_.location + along(0);
  if (order < 1) return jet;
  jet.du = around * meridian[0].u;
  jet.dv = along(1);
  if (order < 2) return jet;
  jet.duu = outward * -meridian[0].u;
  jet.duv = around * meridian[1].u;
  jet.dvv = along(2);
  if (order < 3) return jet;
  jet.duuu = -jet.du;
  jet.duuv = outward * -meridian[1].u;
  jet.duvv = around * meridian[2].u;
  jet.dvvv = along(3);
  return jet;
}

// Integrals over a face come back to the same places line after line, and on a torus or a sphere
// each new place of the meridian costs a cosine and a sine.
class RoundJets final : public PlacedJets {
 public:
  // Keeps a reference, so the surface must outlive this object.
  RoundJets(const RoundSurface& surface, int direction, int order)
      : surface_(surface), direction_(direction), order_(order) {}

  std::size_t Place(double t) override {
    if (direction_ == kU) {
      // A memo of its own gives the same turn as the surface's, and leaves around_ to the values
      // that At asks for.
      turns_.push_back(TurnMemo().At(t));
    } else {
      meridians_.push_back(surface_.MeridianJet(t));
    }
    // Only the list for direction_ ever fills, so the greater size is its size.
    return std::max(turns_.size(), meridians_.size()) - 1;
  }

  SurfaceJet At(std::size_t index, double across) const override {
    return direction_ == kU
               ? surface_.JetFrom(turns_[index], surface_.MeridianJet(across), order_)
               : surface_.JetFrom(surface_.around_.At(across), meridians_[index], order_);
  }

 private:
  const RoundSurface& surface_;
  int direction_, order_;
  std::vector<Vec2> turns_;
  std::vector<RoundSurface::MeridianJets> meridians_;
};

std::unique_ptr<PlacedJets> RoundSurface::JetsAt(int direction, int order) const {
  return std::make_unique<RoundJets>(*this, direction, order);
}

SurfaceJet RoundSurface::Jet(Vec2 uv, int order, Sides) const {
  const Vec2 turn = around_.At(uv.u);
  return JetFrom(turn, MeridianJet(uv.v), order);
}

Vec3 RoundSurface::Normal(Vec2 uv, Sides) const {
  // The meridian's tangent turned by a quarter, without du, so it holds at poles too. At a
  // sphere's v = pi/2 the tangent is (-1, 0) and the normal is the axis.
  const Vec2 tangent = Normalised(MeridianJet(uv.v)[1]);
  return frame_.Radial(uv.u) * tangent.v - frame_.axis * tangent.u;
}

Net RoundSurface::Enclose(const UvBox& part) const {
  std::vector<Vec2> meridian{Meridian(part.v.low), Meridian(part.v.high)};
  if (section_.tube > 0) {
    meridian = ArcPolygon(part.v);
    for (Vec2& corner : meridian) corner = Vec2{section_.radius, 0} + corner * section_.tube;
  }
  Net net;
  net.columns = static_cast<int>(meridian.size());
  // A surface point is linear in the turn and in the meridian point separately. So if both are
  // weighted means of their polygon's corners, the point is a weighted mean of the products listed
  // here, and the net needs no margin.
  for (Vec2 turn : ArcPolygon(part.u)) {
    const Vec3 outward = frame_.ref * turn.u + y_ * turn.v;
    for (Vec2 corner : meridian) {
      net.points.push_back(frame_.location + outward * corner.u + frame_.axis * corner.v);
    }
  }
  return net;
}

// A coordinate is linear in its share of e(u), so it is extreme on a meridian where that share is.
Box3 RoundSurface::Bounds(const UvBox& part) const {
  Box3 box;
  for (int i = 0; i < 3; ++i) {
    const Interval shares = SinusoidRange(frame_.ref[i], y_[i], part.u);
    Interval range = Interval::Empty();
    // With the share fixed, what remains is a function of v alone: a sinusoid shifted by share *
    // radius on a tube, or a linear function, extreme at the ends of part.v, on a line.
    for (double share : {shares.low, shares.high}) {
      const Vec2 weights{share, frame_.axis[i]};
      if (section_.tube > 0) {
        range.Include(SinusoidRange(weights.u * section_.tube, weights.v * section_.tube, part.v)
                          .Shifted(share * section_.radius));
      } else {
        for (double v : {part.v.low, part.v.high}) range.Include(Dot(Meridian(v), weights));
      }
    }
    box.min[i] = frame_.location[i] + range.low;
    box.max[i] = frame_.location[i] + range.high;
  }
  return box;
}

std::optional<Vec2> RoundSurface::Invert(const Vec3& point) const {
  const Vec3 local = frame_.ToLocal(point);
  const double outward = Norm(InPlane(local)) - section_.radius;
  const Interval range = this->range(kV).interval;
  // The angle about the tube's centre. With radius 1 and tube 2, a point at the frame's location
  // has outward = -1 and angle pi, which is clamped to the pole at 2 pi/3.
  if (section_.tube > 0) return Vec2{AngleInTurn(local), range.Clamp(std::atan2(local.z, outward))};
  // The foot of the perpendicular on the meridian line. For radius 1 and slope 1, a point 3 from
  // the axis at height 0 gives v = (2 + 0) / 2 = 1. Beyond a cone's apex the next line holds v at
  // the apex.
  const double v = (outward * section_.slope + local.z) / (1 + Square(section_.slope));
  return Vec2{AngleInTurn(local), section_.slope > 0 ? std::max(v, range.low) : v};
}

GeometryPtr Cylinder::With(std::span<const GeometryPtr>) const {
  return std::make_shared<Cylinder>(*this);
}

GeometryPtr Cylinder::Transformed(const Transform& transform) const {
  return std::make_shared<Cylinder>(transform.Apply(frame()), radius() * transform.scale);
}

GeometryPtr Cone::With(std::span<const GeometryPtr>) const { return std::make_shared<Cone>(*this); }

GeometryPtr Cone::Transformed(const Transform& transform) const {
  // Scaling is uniform, so lengths scale and angles do not. The stored angle is passed on, which
  // spares a round trip through the slope.
  return std::make_shared<Cone>(transform.Apply(frame()), radius() * transform.scale, half_angle_);
}

GeometryPtr Sphere::With(std::span<const GeometryPtr>) const {
  return std::make_shared<Sphere>(*this);
}

GeometryPtr Sphere::Transformed(const Transform& transform) const {
  return std::make_shared<Sphere>(transform.Apply(frame()), radius() * transform.scale);
}

GeometryPtr Torus::With(std::span<const GeometryPtr>) const {
  return std::make_shared<Torus>(*this);
}

GeometryPtr Torus::Transformed(const Transform& transform) const {
  return std::make_shared<Torus>(transform.Apply(frame()), major_radius() * transform.scale,
                                 minor_radius() * transform.scale);
}

// The cast rests on this list alone: each kind in it must derive from RoundSurface, and a new
// round class counts as round only once it is added.
const RoundSurface* AsRound(const Surface& surface) {
  const QK_CLASS_t kind = surface.kind();
  const bool round = kind == Cylinder::kKind || kind == Cone::kKind || kind == Sphere::kKind ||
                     kind == Torus::kKind;
  return round ? static_cast<const RoundSurface*>(&surface) : nullptr;
}

bool IsAnalytic(const Surface& surface) {
  return surface.kind() == Plane::kKind || AsRound(surface);
}

}  // namespace qk
