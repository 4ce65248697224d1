/*
 * Finds the curve on a surface along which one parameter is fixed, as simple a curve as the class
 * of surface allows. MakeIsoCurve evaluates the point where the other parameter is 0 and builds
 * lines and circles from there, so that their zero is the surface's. Only lines need a scale, as
 * they run at unit speed and the surface may not.
 */
#include "qdkernel/geom/spline/iso_curve.h"

#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"

namespace qk {
namespace {

// The line through the jet's point along `direction`.
IsoCurve Ruling(const SurfaceJet& jet, int direction) {
  return {std::make_shared<Line>(jet.p, Normalised(jet.d(direction))), Norm(jet.d(direction))};
}

// The circle about the axis that starts at `point`.
IsoCurve Parallel(const Vec3& point, const Vec3& location, const Vec3& axis) {
  const Vec3 radial = Rejection(point - location, axis);
  if (Norm(radial) < kLinearResolution) return {};
  // Rejected a second time because rounding can leave a small radial with a part along the axis,
  // and the frame needs a square reference.
  const Frame frame{point - radial, axis, Normalised(Rejection(radial, axis))};
  return {std::make_shared<Circle>(frame, Norm(radial))};
}

// Beyond cylinders and cones, v is an angle, so the length of dv is the radius: 3 for a tube of
// radius 3. With this frame axis the circle sets out from the radial towards the surface's axis,
// as v does.
IsoCurve Meridian(const RoundSurface& surface, double u) {
  const SurfaceJet jet = surface.Evaluate({u, 0}, 1);
  if (surface.As<Cylinder>() || surface.As<Cone>()) return Ruling(jet, kV);
  const Vec3 radial = surface.frame().Radial(u);
  const double tube = Norm(jet.dv);
  const Frame frame{jet.p - radial * tube, Cross(radial, surface.frame().axis), radial};
  return {std::make_shared<Circle>(frame, tube)};
}

// Each row of a rotation matrix is a unit vector turned the opposite way, hence the minus before
// the sine. A quarter turn about z makes the first row (0, -1, 0), so x becomes -y. The
// translation then keeps `location` in place.
Transform Turning(const Vec3& location, const Vec3& axis, double angle) {
  Transform turn;
  for (Vec3& row : turn.rows) {
    const Vec3 radial = Rejection(row, axis);
    row += radial * (std::cos(angle) - 1) - Cross(axis, radial) * std::sin(angle);
  }
  turn.translation = location - turn.Turn(location);
  return turn;
}

// The segment is given the range of the surface's other parameter, so the two agree and the scale
// stays 1.
IsoCurve AsSpCurve(const Surface& surface, int direction, double value) {
  const Interval range = surface.range(1 - direction).interval;
  return {std::make_shared<SpCurve>(Share(surface),
                                    MakeUvSegment(UvWith(direction, value, range.low),
                                                  UvWith(direction, value, range.high), range))};
}

}  // namespace

IsoCurve MakeIsoCurve(const Surface& surface, int direction, double value) {
  const SurfaceJet start = surface.Evaluate(UvWith(direction, value, 0), 1);
  if (surface.As<Plane>()) return Ruling(start, 1 - direction);
  if (const RoundSurface* round = AsRound(surface)) {
    if (direction == kU) return Meridian(*round, value);
    return Parallel(start.p, round->frame().location, round->frame().axis);
  }
  if (const auto* bsurface = surface.As<BSurface>()) {
    // The data is cut at one value and does not wrap by itself, so a value outside a periodic
    // range is brought in first.
    const double wrapped = surface.range(direction).Wrap(value);
    BCurveData data = bsurface->data().IsoCurve(direction, wrapped);
    return {std::make_shared<BCurve>(std::move(data))};
  }
  if (const auto* swept = surface.As<Swept>()) {
    if (direction == kU) return Ruling(start, kV);
    return {AsCurve(swept->profile()->Transformed({.translation = swept->direction() * value}))};
  }
  if (const auto* spun = surface.As<Spun>()) {
    // On a spun surface u is the angle and v follows the profile only if `direction` is read as
    // the fixed one: the circle starts from the point where the free parameter is 0.
    if (direction == kU) return Parallel(start.p, spun->location(), spun->axis());
    return {AsCurve(spun->profile()->Transformed(Turning(spun->location(), spun->axis(), value)))};
  }
  return AsSpCurve(surface, direction, value);
}

}  // namespace qk
