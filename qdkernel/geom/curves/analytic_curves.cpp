/*
 * Gives lines, circles and ellipses their evaluation, nets and boxes in closed form, in place of
 * the sampling and subdivision that Curve falls back on. A conic is the image of the unit circle
 * under its two semi-axes, which the constructor works out and Jet, Enclose and Bounds then share.
 * Circle and Ellipse add little more than their copies and transforms, and only the circle has an
 * Invert.
 */
#include "qdkernel/geom/curves/analytic_curves.h"

#include "qdkernel/geom/net.h"

namespace qk {

Line::Line(const Vec3& location, const Vec3& direction)
    : Curve(ParameterRange::Unbounded()), location_(location), direction_(direction) {}

GeometryPtr Line::With(std::span<const GeometryPtr>) const { return std::make_shared<Line>(*this); }

GeometryPtr Line::Transformed(const Transform& transform) const {
  // The direction must stay unit, so it is turned but not scaled and t remains a length: under a
  // scale of 2 the point at t = 3 moves to t = 6.
  return std::make_shared<Line>(transform.Apply(location_), transform.Turn(direction_));
}

Net Line::Enclose(Interval part) const { return {{Position(part.low), Position(part.high)}}; }

Box3 Line::Bounds(Interval part) const {
  Box3 box = Box3::Around(Position(part.low));
  box.Include(Position(part.high));
  return box;
}

std::optional<double> Line::Invert(const Vec3& point) const {
  // The foot of the perpendicular, with no division because the direction is unit.
  return Dot(point - location_, direction_);
}

CurveJet Line::Jet(double t, int, Side) const {
  return {location_ + direction_ * t, direction_, {}, {}};
}

Conic::Conic(const Frame& frame, double major_radius, double minor_radius)
    : Curve(ParameterRange::Periodic()),
      frame_(frame),
      major_radius_(major_radius),
      minor_radius_(minor_radius),
      major_(frame.ref * major_radius),
      minor_(frame.y() * minor_radius) {}

Net Conic::Enclose(Interval part) const {
  const TangentPolygon corners(part);
  Net net;
  net.points.reserve(corners.size());
  for (int i = 0; i < corners.size(); ++i) {
    const Vec2 corner = corners.corner(i);
    // The affine map that Jet applies to (cos t, sin t); it keeps hulls, so a polygon around the
    // unit arc is still around the conic.
    net.points.push_back(frame_.location + major_ * corner.u + minor_ * corner.v);
  }
  return net;
}

Box3 Conic::Bounds(Interval part) const {
  Box3 box;
  for (int i = 0; i < 3; ++i) {
    // Each coordinate is a sinusoid in t of its own, so its range is exact. With major_[i] = 2,
    // minor_[i] = 0 and a centre at 5, a full turn gives 3 to 7.
    const Interval range = SinusoidRange(major_[i], minor_[i], part).Shifted(frame_.location[i]);
    box.min[i] = range.low;
    box.max[i] = range.high;
  }
  return box;
}

CurveJet Conic::Jet(double t, int, Side) const {
  const Vec2 turn = turn_.At(t);
  const double cos = turn.u, sin = turn.v;
  const Vec3 radial = major_ * cos + minor_ * sin, velocity = minor_ * cos - major_ * sin;
  // Differentiating twice only negates the radial part, so all orders cost no further trigonometry
  // and the order asked for is ignored.
  return {frame_.location + radial, velocity, -radial, -velocity};
}

GeometryPtr Circle::With(std::span<const GeometryPtr>) const {
  return std::make_shared<Circle>(*this);
}

GeometryPtr Circle::Transformed(const Transform& transform) const {
  return std::make_shared<Circle>(transform.Apply(frame()), radius() * transform.scale);
}

std::optional<double> Circle::Invert(const Vec3& point) const {
  // The nearest point of a circle has the same angle as the point itself, whatever its height or
  // distance. That fails for unequal radii.
  return AngleInTurn(frame().ToLocal(point));
}

GeometryPtr Ellipse::With(std::span<const GeometryPtr>) const {
  return std::make_shared<Ellipse>(*this);
}

GeometryPtr Ellipse::Transformed(const Transform& transform) const {
  return std::make_shared<Ellipse>(transform.Apply(frame()), major_radius() * transform.scale,
                                   minor_radius() * transform.scale);
}

const Conic* AsConic(const Curve& curve) {
  // The static_cast rests on this test: a further class derived from Conic is not recognised until
  // its kind is added here.
  const bool conic = curve.kind() == Circle::kKind || curve.kind() == Ellipse::kKind;
  return conic ? static_cast<const Conic*>(&curve) : nullptr;
}

}  // namespace qk
