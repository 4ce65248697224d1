/*
 * Evaluates and encloses the surfaces made by moving a profile curve along a direction or turning
 * it about an axis. Both take u to the profile and apply v in closed form, to its derivatives in
 * Jet and to its net points in Enclose. Spun also turns profile ends on the axis into poles when
 * it is built. Its const calls keep the last net, turns and half-plane in mutable members, so they
 * write to state that later calls read.
 */
#include "qdkernel/geom/surfaces/profile_surfaces.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/net.h"

namespace qk {
namespace {

ParameterRange SpunRange(const Curve& profile, const Vec3& location, const Vec3& axis,
                         std::optional<Interval> part) {
  // The part is applied first, so the ends tested against the axis are those that the surface
  // really uses.
  ParameterRange range = part ? profile.range().Restricted(*part) : profile.range();
  const auto on_axis = [&](double t) {
    return Norm(Rejection(profile.Position(t) - location, axis)) <= kLinearResolution;
  };
  // A whole periodic profile has no ends, wherever it happens to start.
  if (range.periodic && !part) return range;
  const bool low = on_axis(range.interval.low), high = on_axis(range.interval.high);
  if (low) range.low = Bound::kCollapsed;
  if (high) range.high = Bound::kCollapsed;
  // A range with a pole at either end cannot run on past it into the other end.
  if (low || high) range.periodic = false;
  return range;
}

}  // namespace

Swept::Swept(CurvePtr profile, const Vec3& direction)
    : Surface(profile->range(), ParameterRange::Unbounded()),
      profile_(std::move(profile)),
      direction_(direction) {}

GeometryPtr Swept::With(std::span<const GeometryPtr> dependents) const {
  return std::make_shared<Swept>(AsCurve(dependents[0]), direction_);
}

GeometryPtr Swept::Transformed(const Transform& transform) const {
  return std::make_shared<Swept>(AsCurve(profile_->Transformed(transform)),
                                 transform.Turn(direction_));
}

// Each profile point gives two net points, one at either end of v. Moving the profile does not
// distort it, so its margin still holds. The v part must be finite, or the points are not.
Net Swept::Enclose(const UvBox& part) const {
  const Net profile = profile_->Enclose(part.u);
  Net net{{}, 2, profile.margin};
  for (const Vec3& point : profile.points) {
    for (double v : {part.v.low, part.v.high}) net.points.push_back(point + direction_ * v);
  }
  return net;
}

SurfaceJet Swept::Jet(Vec2 uv, int order, Sides sides) const {
  const CurveJet profile = profile_->Evaluate(uv.u, order, sides.u);
  SurfaceJet jet;
  jet.p = profile.p + direction_ * uv.v;
  jet.du = profile.d1;
  // v enters linearly, so the direction is the whole of dv, and the higher derivatives that
  // involve v are left at zero.
  jet.dv = direction_;
  jet.duu = profile.d2;
  jet.duuu = profile.d3;
  return jet;
}

std::vector<double> Swept::FindBreaks(int direction) const {
  return direction == kU ? profile_->breaks() : std::vector<double>{};
}

Spun::Spun(CurvePtr profile, const Vec3& location, const Vec3& axis, std::optional<Interval> part)
    : Surface(SpunRange(*profile, location, axis, part), ParameterRange::Periodic()),
      profile_(std::move(profile)),
      location_(location),
      axis_(axis),
      part_(part) {}

GeometryPtr Spun::With(std::span<const GeometryPtr> dependents) const {
  // The constructor works out the range again, so poles follow the new profile and not the old
  // one.
  return std::make_shared<Spun>(AsCurve(dependents[0]), location_, axis_, part_);
}

GeometryPtr Spun::Transformed(const Transform& transform) const {
  std::optional<Interval> part = part_;
  const double scale = range(kU).ScaleUnder(transform);
  // The part is in the profile's parameter, so it must scale as that does: with a factor of 3, a
  // part from 0 to 2 becomes 0 to 6.
  if (part) part = Interval{part->low * scale, part->high * scale};
  return std::make_shared<Spun>(AsCurve(profile_->Transformed(transform)),
                                transform.Apply(location_), transform.Turn(axis_), part);
}

Net Spun::Enclose(const UvBox& part) const {
  // Stricter than ==, which takes 0.0 and -0.0 as equal.
  const auto same = [](Interval a, Interval b) {
    return std::bit_cast<uint64_t>(a.low) == std::bit_cast<uint64_t>(b.low) &&
           std::bit_cast<uint64_t>(a.high) == std::bit_cast<uint64_t>(b.high);
  };
  if (!profile_net_ || !same(profile_net_->first, part.u)) {
    profile_net_.emplace(part.u, profile_->Enclose(part.u));
  }
  if (!turns_ || !same(turns_->first, part.v)) turns_.emplace(part.v, ArcPolygon(part.v));
  const Net& profile = profile_net_->second;
  const std::vector<Vec2>& turns = turns_->second;
  Net net{{}, static_cast<int>(turns.size()), profile.margin};
  net.points.reserve(profile.points.size() * turns.size());
  for (const Vec3& point : profile.points) {
    // Turned, with what does not depend on the turn made once for each point.
    const Vec3 arm = point - location_;
    // Crossing the axis with the whole arm is enough, as its part along the axis contributes
    // nothing. A turn scales only across and aside, so each point keeps its height along the axis.
    const Vec3 along = axis_ * Dot(arm, axis_), across = arm - along, aside = Cross(axis_, arm);
    for (Vec2 turn : turns) {
      net.points.push_back(location_ + (along + across * turn.u + aside * turn.v));
    }
  }
  return net;
}

SurfaceJet Spun::Jet(Vec2 uv, int order, Sides sides) const {
  const CurveJet profile = profile_->Evaluate(uv.u, order, sides.u);
  const Vec2 turn = turn_.At(uv.v);
  const Vec3 arm = Turned(profile.p - location_, axis_, turn);
  SurfaceJet jet;
  jet.p = location_ + arm;
  if (order < 1) return jet;
  jet.du = Turned(profile.d1, axis_, turn);
  // Turning about a unit axis makes each derivative by v one more cross product with the axis, so
  // the lines below build on earlier results and their order matters.
  jet.dv = Cross(axis_, arm);
  if (order < 2) return jet;
  jet.duu = Turned(profile.d2, axis_, turn);
  jet.duv = Cross(axis_, jet.du);
  jet.dvv = Cross(axis_, jet.dv);
  if (order < 3) return jet;
  jet.duuu = Turned(profile.d3, axis_, turn);
  jet.duuv = Cross(axis_, jet.duu);
  jet.duvv = Cross(axis_, jet.duv);
  // Crossing with the unit axis twice negates a vector square to it, so the third derivative is
  // the first reversed.
  jet.dvvv = -jet.dv;
  return jet;
}

std::vector<double> Spun::FindBreaks(int direction) const {
  if (direction == kV) return {};
  const std::vector<double> pieces = profile_->Pieces(range(kU).interval);
  // The first and last pieces are the ends of the range, not breaks inside it. There must be at
  // least two entries.
  return {pieces.begin() + 1, pieces.end() - 1};
}

namespace {

std::optional<ProfilePlane> FindProfilePlane(const Spun& spun) {
  const Curve& profile = *spun.profile();
  if (const BCurve* spline = profile.As<BCurve>()) {
    // With positive weights each point of the spline is a weighted mean of its vertices, so it
    // cannot leave their hull; a zero or negative weight loses that.
    if (!std::ranges::all_of(spline->data().vertices, [](const Vec4& v) { return v.w > 0; }))
      return std::nullopt;
  } else if (!profile.As<Circle>()) {
    return std::nullopt;
  }
  Net net = profile.Enclose(spun.uv_box().u);
  const Vec3& axis = spun.axis();
  const Vec3& location = spun.location();
  // The farthest from the origin that a point of the surface may be, and that of the net from the
  // axis, with the way out to it.
  double reach = 0, farthest = 0;
  Vec3 outward;
  for (const Vec3& point : net.points) {
    // By the triangle inequality this bounds the distance from the origin whatever the turn, since
    // turning keeps a point's distance from the location.
    reach = std::max(reach, Norm(location) + Norm(point - location) + net.margin);
    const Vec3 radial = Rejection(point - location, axis);
    if (Norm(radial) > farthest) farthest = Norm(radial), outward = radial / farthest;
  }
  const double noise = 1024 * Noise({reach, reach, reach});
  // Written as a negation so that NaN fails too. A farthest of 0 means that the net lies on the
  // axis and gives no way out.
  if (!(farthest > 0) || !std::isfinite(noise)) return std::nullopt;
  const Vec3 across = Normalised(Cross(axis, outward));  // the normal of the half-plane's plane
  const auto over_net = [&](const Vec3& direction) {
    Interval values = Interval::Empty();
    for (const Vec3& point : net.points) values.Include(Dot(point - location, direction));
    return values.Grown(net.margin + noise);
  };
  // Off the plane of the half-plane, and over the axis into the other half.
  const Interval off_plane = over_net(across), radii = over_net(outward);
  // With off_plane from -1e-9 to 3e-9 and radii.low at -2e-9, the slack is 5e-9. A positive
  // radii.low adds nothing, as the net then stays on its own side of the axis.
  const double slack =
      std::max(std::abs(off_plane.low), std::abs(off_plane.high)) + std::max(0.0, -radii.low);
  return ProfilePlane{outward, slack, std::move(net), noise};
}

}  // namespace

const std::optional<ProfilePlane>& ProfilePlaneOf(const Spun& spun) {
  // The outer optional records that the search was made and the inner one whether it found a
  // plane, so a failed search is not repeated. The reference returned lives no longer than the
  // surface.
  if (!spun.profile_plane_) spun.profile_plane_.emplace(FindProfilePlane(spun));
  return *spun.profile_plane_;
}

}  // namespace qk
