// Balls, blends and elbows, each placed by the two surfaces that it joins.
#include "core/math/geometry/circle.h"
#include "core/math/geometry/linear.h"
#include "core/solver/relations/position/placement.h"
#include "core/solver/relations/position/position_relations.h"

namespace qmr {
namespace {

// The tube is compared with b alone, so c may differ from it by slightly more than one tolerance.
// A sphere can be passed too, because TubeOf falls back to `radius` for whatever is not a torus.
bool HaveOneBore(double tube, const AnalyticSurface& b, const AnalyticSurface& c) {
  return LengthsAgree(TubeOf(b), TubeOf(c)) && LengthsAgree(TubeOf(b), tube);
}

// Where two lines come nearest each other.
struct Approach {
  Vector3 on_first, on_second;
  bool parallel = false;
  // Must stay the last member. Its initialiser calls LineLineClosestPoints, which writes the three
  // members above; were it declared earlier, the default of `parallel` would be applied after the
  // call and wipe the answer.
  double distance;

  Approach(const Vector3& p, const Vector3& along_p, const Vector3& q, const Vector3& along_q)
      : distance(LineLineClosestPoints(p, along_p, q, along_q, on_first, on_second, parallel)) {}

  bool meet() const { return distance < kLinearResolution; }
  Vector3 middle() const { return PointMidpoint(on_first, on_second); }
};

// Two pipes in one plane: the elbow's centre is its major radius from both axes.
Relation ElbowBetween(const AnalyticSurface& torus, const AnalyticSurface& b,
                      const AnalyticSurface& c, const Vector3& centre_in_plane) {
  if (!HaveOneBore(torus.minor_radius, b, c)) return kViolatedRelation;
  // Gives a point at the major radius from the pipe's axis, on the side where the torus now is, so
  // the present position chooses among the four corners of two crossing pipes.
  const auto beside_axis = [&](const AnalyticSurface& pipe) {
    const Vector3 foot = pipe.FootOnAxis(centre_in_plane);
    return foot + VectorUnit(centre_in_plane - foot) * torus.radius;
  };
  // The lines through those points, parallel to the pipes, cross at the centre sought. With pipes
  // along x and y, a major radius of 3 and a torus at (2.9, 3.1), the points are (2.9, 3) and (3,
  // 3.1), and the centre is (3, 3).
  const Approach centre(beside_axis(b), b.axis, beside_axis(c), c.axis);
  return centre.meet() && !centre.parallel ? MoveTo(torus.location, centre.middle())
                                           : kViolatedRelation;
}

// A pipe that bends round a post: the post fills the elbow's hole, or just holds the elbow.
Relation ElbowRoundPost(const AnalyticSurface& torus, const AnalyticSurface& post,
                        const AnalyticSurface& pipe) {
  // Radii 5 and 2 leave a hole of 3, which a post of radius 3 fills. When the tube reaches the
  // torus axis there is no hole, and a post can then fit by the outer radius alone.
  const double hole = torus.radius - torus.minor_radius;
  const bool post_fits = (hole > kLinearResolution && LengthsAgree(post.radius, hole)) ||
                         LengthsAgree(post.radius, torus.outer_radius());
  // The post goes first because `on_first` is used below as the new centre: the point of the
  // post's axis that is nearest to the pipe. The distance between the axes must already be the
  // major radius, as moving the torus cannot change it.
  const Approach axes(post.location, post.axis, pipe.location, pipe.axis);
  if (!post_fits || !LengthsAgree(pipe.radius, torus.minor_radius) ||
      !LengthsAgree(axes.distance, torus.radius)) {
    return kViolatedRelation;
  }
  return MoveTo(torus.location, axes.on_first);
}

}  // namespace

Relation PositionRelations::SphereAtCylinderJoint(const Surface& sphere, const Surface& b,
                                                  const Surface& c) const {
  const Approach axes(b.location, b.axis, c.location, c.axis);
  if (!HaveOneBore(sphere.radius, b, c) || !axes.meet()) return kViolatedRelation;
  // Parallel axes that meet are one line, on which no point is singled out, so the sphere goes to
  // the nearest one. Otherwise the axes cross at one place.
  return MoveTo(sphere.location, axes.parallel ? b.FootOnAxis(sphere.location) : axes.middle());
}

Relation PositionRelations::SphereAtCylinderTorusJoint(const Surface& sphere,
                                                       const Surface& cylinder,
                                                       const Surface& torus) const {
  if (!HaveOneBore(sphere.radius, cylinder, torus)) return kViolatedRelation;
  // The centre has to lie both on the cylinder's axis and on the core circle of the torus. With no
  // such point the list is empty and the relation is violated.
  return MoveToNearest(sphere.location,
                       PointsOf(LineSpaceCircleIntersect, cylinder.location, cylinder.axis,
                                torus.location, torus.axis, torus.radius));
}

Relation PositionRelations::SphereAtTorusJoint(const Surface& sphere, const Surface& b,
                                               const Surface& c) const {
  // Without one common bore this is no joint, and the sphere is placed against a single torus: c
  // if b's tube already fits the sphere, otherwise b.
  if (!HaveOneBore(sphere.radius, b, c))
    return SphereTorus(sphere, LengthsAgree(b.minor_radius, sphere.radius) ? c : b);
  return MoveToNearest(sphere.location, PointsOf(SpaceCircleCircleIntersect, b.location, b.axis,
                                                 b.radius, c.location, c.axis, c.radius));
}

Relation PositionRelations::InSequence(const Surface& working, const Surface& first,
                                       const Surface& second) const {
  // The second relation is asked of the surface as the first one leaves it, not as it was given,
  // so exchanging `first` and `second` can change the result.
  const Relation with_first = Pair(working, first);
  return BothRelations(with_first, Pair(working.Moved(with_first.frame), second));
}

Relation PositionRelations::TorusWithRuledAndSphere(const Surface& torus, const Surface& ruled,
                                                    const Surface& sphere) const {
  // With a common bore the three form one run of pipe, which needs the ball on the ruled surface's
  // axis. With different bores the ball may lie anywhere, and the two relations are simply taken
  // in turn.
  const bool one_pipe = HaveOneBore(torus.minor_radius, ruled, sphere);
  // The ball's centre may lie off the axis by the resolution itself.
  const double off_axis = VectorDistanceSquared(sphere.location, ruled.FootOnAxis(sphere.location));
  if (one_pipe && off_axis > kLinearResolutionSquared) return kViolatedRelation;
  return InSequence(torus, ruled, sphere);
}

Relation PositionRelations::TorusWithConeAndTorus(const Surface& torus, const Surface& cone,
                                                  const Surface& other) const {
  return AreParallel(torus.axis, cone.axis) ? InSequence(torus, cone, other) : kViolatedRelation;
}

Relation PositionRelations::TorusWithPlaneAndTorus(const Surface& torus, const Surface& plane,
                                                   const Surface& other) const {
  // The plane contributes no move. Once the other torus lies flat on it with the same bore and a
  // parallel axis, placing this torus against the other one is enough.
  if (!AreParallel(torus.axis, other.axis) || !RestsOn(other, plane, torus.minor_radius))
    return kViolatedRelation;
  return TorusTorus(torus, other);
}

Relation PositionRelations::TorusWithSphereAndTorus(const Surface& torus, const Surface& sphere,
                                                    const Surface& other) const {
  // The sphere and the other torus must already fit each other before both are used. Failing that,
  // one neighbour alone decides: the sphere if its radius differs from the tube, else the other
  // torus if its tube differs. Three equal bores that do not fit are a violation.
  if (SphereTorus(sphere, other).exact()) return InSequence(torus, sphere, other);
  if (!LengthsAgree(torus.minor_radius, sphere.radius)) return Pair(torus, sphere);
  if (!LengthsAgree(torus.minor_radius, other.minor_radius)) return TorusTorus(torus, other);
  return kViolatedRelation;
}

// The places that are the major radius from both balls make a circle.
Relation PositionRelations::TorusThroughSphereCentres(const Surface& torus, const Surface& b,
                                                      const Surface& c) const {
  const Vector3 half_chord = (c.location - b.location) / 2;
  // Pythagoras on half the distance between the balls: a major radius of 5 and centres 6 apart
  // give 25 - 9 = 16, so the circle of places has radius 4. A negative value means that the balls
  // are more than two major radii apart.
  const double squared = Square(torus.radius) - VectorLengthSquared(half_chord);
  // Balls at one centre leave the torus its own axis and its own major radius.
  const bool one_centre = PointsCoincide(b.location, c.location);
  if (!HaveOneBore(torus.minor_radius, b, c) || (!one_centre && squared < 0))
    return kViolatedRelation;
  const Surface places{.location = b.location + half_chord,
                       .axis = one_centre ? torus.axis : VectorUnit(half_chord),
                       .radius = one_centre ? torus.radius : std::sqrt(squared)};
  return MoveTo(torus.location, places.FootOnCore(torus.location));
}

Relation PositionRelations::TorusWithTwoCylinders(const Surface& torus, const Surface& b,
                                                  const Surface& c) const {
  if (!From(16, 0)) return TorusBetweenAxesByPairs(torus, b, c);
  if (AreParallel(b.axis, c.axis)) return kViolatedRelation;
  const Vector3 normal = UnitCross(b.axis, c.axis);
  const Vector3 level_with_b = ProjectPointToPlane(torus.location, b.location, normal);
  const Vector3 level_with_c = ProjectPointToPlane(torus.location, c.location, normal);
  // Both points are the torus centre shifted along the common normal, so they coincide exactly
  // when the two axes lie in one plane. Their midpoint then shares out what difference the
  // tolerance allows.
  if (PointsCoincide(level_with_b, level_with_c)) {
    return ElbowBetween(torus, b, c, PointMidpoint(level_with_b, level_with_c));
  }
  if (!ArePerpendicular(b.axis, c.axis)) return kNoRelation;
  // Skew pipes fit just as post and pipe, and the post is the one whose axis is parallel to that
  // of the torus.
  if (AreParallel(b.axis, torus.axis)) return ElbowRoundPost(torus, b, c);
  return AreParallel(c.axis, torus.axis) ? ElbowRoundPost(torus, c, b) : kViolatedRelation;
}

Relation PositionRelations::TorusWithCylinderAndTorus(const Surface& torus, const Surface& cylinder,
                                                      const Surface& other) const {
  if (AreParallel(cylinder.axis, torus.axis)) {
    // From 15.1 until 30.0 this arrangement gives no relation; earlier and later releases take the
    // two neighbours in turn.
    return From(15, 1) && !From(30, 0) ? kNoRelation : InSequence(torus, cylinder, other);
  }
  if (!From(15, 1)) return kViolatedRelation;
  if (!ArePerpendicular(cylinder.axis, torus.axis) || !AreParallel(torus.axis, other.axis) ||
      !PointOnPlane(cylinder.location, other.location, other.axis)) {
    return kNoRelation;
  }
  if (!LengthsAgree(cylinder.radius, other.minor_radius)) return kViolatedRelation;

  // The pipe's axis and the other torus may differ in height within the tolerance. Both are
  // brought halfway, so heights 0 and 2 would become 1, and the line and the circle lie in one
  // plane for the intersections.
  const Vector3 foot = cylinder.FootOnAxis(other.location);
  const Vector3 centre =
      PointMidpoint(other.location, ProjectPointToPlane(other.location, foot, torus.axis));
  const Vector3 on_pipe = ProjectPointToPlane(foot, centre, torus.axis);
  // The core circles stand in for the tori and the pipe's axis for the cylinder. The `across`
  // direction points from the pipe to the other torus, so that side wins a tie.
  return MoveToTouchLineAndRing({torus.location, torus.radius}, on_pipe, cylinder.axis,
                                VectorUnit(centre - on_pipe), {centre, other.radius}, torus.axis);
}

Relation PositionRelations::CylinderBetweenTwoTori(const Surface& cylinder, const Surface& b,
                                                   const Surface& c) const {
  if (!ArePerpendicular(cylinder.axis, b.axis) || !AreParallel(b.axis, c.axis) ||
      !PointOnPlane(c.location, b.location, b.axis) ||
      !LengthsAgree(cylinder.radius, b.minor_radius) ||
      !LengthsAgree(cylinder.radius, c.minor_radius)) {
    return kNoRelation;
  }
  const auto [centre_b, centre_c] = LevelledCentres(b, c, b.axis);
  // The pipe's location is levelled as well, so that everything below happens in the plane of the
  // two levelled centres.
  const Vector3 level = ProjectPointToPlane(cylinder.location, centre_b, b.axis);
  // Where the pipe would be if it only had to meet this elbow.
  const auto place_for = [&](const Surface& elbow,
                             const Vector3& centre) -> std::optional<Vector3> {
    const Surface core{.location = centre, .axis = b.axis, .radius = elbow.radius};
    // The point of the pipe's line nearest the elbow's centre, pushed onto the core circle, is
    // where a pipe in this direction is tangent to it. For a core of radius 3 about the origin and
    // a pipe along x at y = 3.1, that is (0, 3), and the pipe moves to y = 3 without sliding along
    // itself.
    const auto joint = core.FootOnCore(ProjectPointToLine(elbow.location, level, cylinder.axis));
    return joint ? std::optional(ProjectPointToLine(level, *joint, cylinder.axis)) : std::nullopt;
  };
  // An elbow whose centre lies on the pipe's line has no one nearest point of its core circle:
  // no place follows from it, rather than one taken from the origin.
  const std::optional<Vector3> for_b = place_for(b, centre_b), for_c = place_for(c, centre_c);
  // Half the resolution, squared.
  constexpr double kMostSquaredMiss = 2.5e-17;
  // One move has to serve both elbows, so the two places must agree before their midpoint is used.
  if (!for_b || !for_c || VectorDistanceSquared(*for_b, *for_c) > kMostSquaredMiss)
    return kViolatedRelation;
  return MoveTo(cylinder.location, PointMidpoint(*for_b, *for_c));
}

}  // namespace qmr
