// The position of one surface against one other.
#include "core/math/geometry/circle.h"
#include "core/math/geometry/linear.h"
#include "core/math/geometry/quadric.h"
#include "core/math/solver_tolerances.h"
#include "core/solver/relations/position/placement.h"
#include "core/solver/relations/position/position_relations.h"

namespace qmr {
namespace {

std::optional<Vector3> FootOnCone(const AnalyticSurface& cone, const Vector3& p) {
  Vector3 foot;
  if (!ClosestPointOnCone(p, cone.apex(), cone.axis, cone.half_angle, foot)) return std::nullopt;
  return foot;
}

// Slides the plane along its normal until the point is that far from it.
Relation MovePlaneToDistance(const AnalyticSurface& plane, const Vector3& point, double distance) {
  // The foot is a point of the plane straight below or above the given point, so the move has no
  // part along the plane.
  return MoveToDistance(plane.FootOnPlane(point), point, distance);
}

// Touching from outside is preferred.
Relation MoveToTouch(const Vector3& p, const Vector3& q, double radius, double other_radius) {
  // For radii 5 and 2 the centres end up 7 or 3 apart. Here p is the point that moves and q stays.
  return EitherRelation(MoveToDistance(p, q, std::abs(radius + other_radius)),
                        MoveToDistance(p, q, std::abs(radius - other_radius)));
}

// The first relation, and the second too if it can be had.
Relation WithIfPossible(const Relation& first, const Relation& second) {
  // A second relation that cannot be had is dropped instead of spoiling the first.
  return second.violated() ? first : BothRelations(first, second);
}

// As releases before 16.0 stack them: onto the axis, and then along it.
Relation StackedToriInTwoMoves(const AnalyticSurface& a, const AnalyticSurface& b) {
  const Vector3 foot = b.FootOnAxis(a.location);
  // Gives the distance along the axis at which the tube centres are `distance` apart. Major radii
  // 5 and 2 with tubes 3 and 2 give 25 - 9 = 16 from outside, so 4 along the axis; from inside, 1
  // - 9 is negative and there is no such place.
  const auto tubes_at = [&](double distance) {
    const double squared = Square(distance) - Square(a.radius - b.radius);
    return squared > kLinearResolution ? MoveToDistance(foot, b.location, std::sqrt(squared))
                                       : kViolatedRelation;
  };
  // One common centre is tried first, and touching tubes are considered just when that is
  // violated. The move starts from the foot, since the torus is taken to be on the axis by then.
  Relation along = MoveTo(foot, b.location);
  if (along.violated()) {
    along = EitherRelation(tubes_at(a.minor_radius + b.minor_radius),
                           tubes_at(a.minor_radius - b.minor_radius));
  }
  return WithIfPossible(MoveTo(a.location, foot), along);
}

// Moves the torus so that its core circle passes through one or both of two points of its plane.
Relation CoreThroughPoints(const AnalyticSurface& torus, std::span<const Vector3> points) {
  // An index past the end counts as violated, so the caller may pass no point, one or two.
  const auto through = [&](std::size_t index) {
    return index < points.size() ? MoveToDistance(torus.location, points[index], torus.radius)
                                 : kViolatedRelation;
  };
  const Relation first = through(0), second = through(1);
  // Unless both points together call for a correction, one of the two relations is enough.
  // Otherwise the separate moves would disagree, and a centre that suits both points is worked out
  // below.
  if (!BothRelations(first, second).corrected()) return EitherRelation(first, second);

  const Vector3 middle = PointMidpoint(points[0], points[1]);
  // The centre lies on the perpendicular bisector of the points. With radius 5 and points 6 apart
  // it is 4 from their middle. The absolute value keeps rounding from giving a negative root when
  // the points are a full diameter apart.
  const double setback =
      std::sqrt(std::abs(Square(torus.radius) - Square(VectorDistance(points[1], points[0]) / 2)));
  const Vector3 aside = UnitCross(VectorUnit(points[1] - points[0]), torus.axis);
  // Of the two possible centres, the one on the side where the torus now is gets chosen.
  return MoveTo(
      torus.location,
      middle + aside * (VectorDot(torus.location - middle, aside) < 0 ? -setback : setback));
}

}  // namespace

Relation PositionRelations::PlanePlane(const Surface& a, const Surface& b) const {
  // Earlier releases do not test the angle, and move the plane's location onto the other plane
  // even when the two are not parallel.
  if (From(16, 0) && !AreParallel(a.axis, b.axis)) return kViolatedRelation;
  return MoveTo(a.location, b.FootOnPlane(a.location));
}

Relation PositionRelations::PlaneCylinder(const Surface& plane, const Surface& cylinder) const {
  if (From(16, 0) && !ArePerpendicular(plane.axis, cylinder.axis)) return kViolatedRelation;
  return MovePlaneToDistance(plane, cylinder.location, cylinder.radius);
}

Relation PositionRelations::PlaneCone(const Surface& plane, const Surface& cone) const {
  // From 16.0 the plane is brought to pass through the apex. Before that, the foot of the cone's
  // location is moved to the nearest point of the cone, and the relation is violated if there is
  // none.
  if (From(16, 0)) return MovePlaneToDistance(plane, cone.apex(), 0);
  const Vector3 foot = plane.FootOnPlane(cone.location);
  return MoveTo(foot, FootOnCone(cone, foot));
}

Relation PositionRelations::PlaneTorus(const Surface& plane, const Surface& torus) const {
  // A plane square to the torus axis touches the tube at its minor radius from the centre.
  // Releases before 16.1 use this distance at whatever angle the plane has.
  if (AreParallel(plane.axis, torus.axis) || !From(16, 1)) {
    return MovePlaneToDistance(plane, torus.location, torus.minor_radius);
  }
  // A plane that contains the direction of the torus axis is made to pass through the centre, from
  // 32.0.7 on.
  if (!ArePerpendicular(plane.axis, torus.axis) || !From(32, 0, 7)) return kViolatedRelation;
  return MovePlaneToDistance(plane, torus.location, 0);
}

Relation PositionRelations::CylinderCylinder(const Surface& a, const Surface& b) const {
  // The resolution squared as computed, which falls a hair below kAngularResolutionSquared.
  if (VectorLengthSquared(VectorCross(a.axis, b.axis)) < Square(kAngularResolution)) {
    return MoveToTouch(a.location, b.FootOnAxis(a.location), a.radius, b.radius);
  }
  if (!From(16, 0)) return kViolatedRelation;
  Vector3 on_a, on_b;
  bool parallel = false;
  LineLineClosestPoints(a.location, a.axis, b.location, b.axis, on_a, on_b, parallel);
  // Meeting axes take precedence, and the walls are made to touch only if that relation does not
  // hold. The move joins the nearest points of the axes, so it runs along their common
  // perpendicular.
  const Relation axes_meet = MoveTo(on_a, on_b);
  return axes_meet.holds() ? axes_meet : MoveToTouch(on_a, on_b, a.radius, b.radius);
}

Relation PositionRelations::CylinderTorus(const Surface& cylinder, const Surface& torus) const {
  Vector3 level = torus.location, crossing;
  bool parallel = false;
  // An axis square to that of the torus runs along the torus plane and has no single crossing with
  // it, so its point nearest the centre is used. Other axes use their crossing, and `level` keeps
  // the torus centre if none is found.
  if (ArePerpendicular(cylinder.axis, torus.axis)) {
    level = cylinder.FootOnAxis(torus.location);
  } else if (LinePlaneIntersect(cylinder.location, cylinder.axis, torus.location, torus.axis,
                                crossing, parallel)) {
    level = crossing;
  }
  // Either the cylinder's location goes onto the torus axis, or its axis is led through the core
  // circle.
  return EitherRelation(MoveTo(cylinder.location, torus.FootOnAxis(cylinder.location)),
                        MoveTo(level, torus.FootOnCore(level)));
}

Relation PositionRelations::ConeCylinder(const Surface& cone, const Surface& cylinder) const {
  const Vector3 apex = cone.apex(), foot = cylinder.FootOnAxis(apex);
  if (const Relation on_axis = MoveTo(apex, foot); From(16, 0) && on_axis.holds()) return on_axis;
  // Guards the division below, and an apex on the axis has no direction in which to reach the wall
  // anyway.
  if (apex == foot) return kViolatedRelation;
  // Scales the offset from the axis to the radius: an apex 4 from the axis of a cylinder of radius
  // 2 is scaled by 0.5 and ends on the wall.
  return MoveTo(apex, foot + (apex - foot) * (cylinder.radius / VectorDistance(apex, foot)));
}

Relation PositionRelations::ConeCone(const Surface& a, const Surface& b) const {
  const std::optional<Vector3> on_b = FootOnCone(b, a.apex());
  if (!on_b) return kViolatedRelation;
  // An apex on the axis inside the first cone has no one nearest point of it: only the first
  // apex can then be moved.
  const std::optional<Vector3> on_a = FootOnCone(a, b.apex());
  // In the second case the point that moves is one of the first cone's wall, so the first cone is
  // corrected either way. MoveTo accepts an empty target but needs a point to move.
  return EitherRelation(MoveTo(a.apex(), *on_b),
                        on_a ? MoveTo(*on_a, b.apex()) : kViolatedRelation);
}

Relation PositionRelations::ConeTorus(const Surface& cone, const Surface& torus) const {
  const double sine = std::sin(cone.half_angle), cosine = std::cos(cone.half_angle);
  // A half angle near 0 or a right angle would make the divisions by tangent or sine below blow up
  // or lose their meaning.
  if (std::min(std::abs(sine), std::abs(cosine)) < kLinearResolution ||
      !AreParallel(cone.axis, torus.axis)) {
    return kViolatedRelation;
  }
  // The apex of the cone through the core circle, and the shift that makes it touch the tube.
  const Vector3 through_core =
      torus.location - cone.axis * (torus.radius / std::tan(cone.half_angle));
  const Vector3 shift = cone.axis * (torus.minor_radius / sine);
  // For 45 degrees, a major radius of 4 and a tube of 1, the cone through the core has its apex 4
  // behind the centre, and the shift is 1.414. The candidates are 5.414 and 2.586 behind it,
  // touching the tube on opposite sides.
  return MoveToNearest(cone.apex(), std::array{through_core - shift, through_core + shift});
}

Relation PositionRelations::SphereCylinder(const Surface& sphere, const Surface& cylinder) const {
  return MoveTo(sphere.location, cylinder.FootOnAxis(sphere.location));
}

Relation PositionRelations::SphereCone(const Surface& sphere, const Surface& cone) const {
  const double sine = std::sin(cone.half_angle);
  if (std::abs(sine) < kAngularResolution) return kViolatedRelation;
  // A ball inside the cone touches the wall when its centre is radius / sine from the apex: at 30
  // degrees, a radius of 2 gives 4.
  return MoveTo(sphere.location, cone.apex() + cone.axis * (sphere.radius / sine));
}

Relation PositionRelations::SphereTorus(const Surface& sphere, const Surface& torus) const {
  const Relation in_tube = LengthsAgree(sphere.radius, torus.minor_radius)
                               ? MoveTo(sphere.location, torus.FootOnCore(sphere.location))
                               : kViolatedRelation;
  return EitherRelation(SphereOnTorusAxis(sphere, torus), in_tube);
}

Relation PositionRelations::SphereOnTorusAxis(const Surface& sphere, const Surface& torus) const {
  const Vector3& centre = sphere.location;
  // The ball is not brought onto the axis here; it must be there already, within the solver's
  // tolerance. What follows moves it to a place on the axis.
  if (VectorDistanceSquared(centre, torus.FootOnAxis(centre)) > Square(SolverTolerances().linear))
    return kViolatedRelation;
  Relation relation = MoveTo(centre, torus.location);
  // The torus centre is the starting answer, replaced by each height that exists, so touching from
  // inside overrides touching from outside. With a major radius of 3, a tube of 1 and a ball of 6,
  // the heights are the root of 40 and then 4, and 4 is the result.
  for (const double to_core :
       {sphere.radius + torus.minor_radius, sphere.radius - torus.minor_radius}) {
    const double squared = Square(to_core) - Square(torus.radius);
    if (relation.holds() && squared > kLinearResolutionSquared) {
      relation = MoveOntoAxisAt(centre, torus, std::sqrt(squared));
    }
  }
  return relation;
}

Relation PositionRelations::TorusTorus(const Surface& a, const Surface& b) const {
  const std::optional<Vector3> on_a = a.FootOnCore(b.location), on_b = b.FootOnCore(a.location);
  // Linked tori have the core circle of one passing through the centre of the other. Both feet
  // must exist, because the first is dereferenced as the point to move.
  const Relation linked = on_a && on_b
                              ? EitherRelation(MoveTo(*on_a, b.location), MoveTo(a.location, on_b))
                              : kViolatedRelation;
  return EitherRelation(StackedTori(a, b), linked, TouchingCoreCircles(a, b));
}

// On one axis, with the tubes touching. Touching from inside, where that is possible, decides.
Relation PositionRelations::StackedTori(const Surface& a, const Surface& b) const {
  if (!From(16, 0)) return StackedToriInTwoMoves(a, b);
  const double radial = std::abs(a.radius - b.radius);
  for (const double apart :
       {std::abs(a.minor_radius - b.minor_radius), a.minor_radius + b.minor_radius}) {
    // Tested before the comparison below, so that lengths equal within tolerance give one common
    // centre and not a small height made of rounding. Major radii 5 and 3 with tubes 3 and 1 end
    // here.
    if (LengthsAgree(apart, radial)) return MoveTo(a.location, b.location);
    if (apart > radial)
      return MoveOntoAxisAt(a.location, b, std::sqrt(Square(apart) - Square(radial)));
  }
  return kViolatedRelation;
}

Relation PositionRelations::TouchingCoreCircles(const Surface& a, const Surface& b) const {
  if (AreParallel(a.axis, b.axis)) {
    const Vector3 level = b.FootOnPlane(a.location);
    // Levelling runs along the axis and touching runs within the plane, so the two moves can be
    // added. If the circles cannot be made to touch, levelling alone remains.
    return WithIfPossible(MoveTo(a.location, level),
                          MoveToTouch(level, b.location, a.radius, b.radius));
  }
  // Circles in different planes can only meet on the line that the planes have in common.
  Vector3 origin, direction;
  if (!PlanePlaneIntersect(a.location, a.axis, b.location, b.axis, origin, direction))
    return kViolatedRelation;
  // Asks for each core circle to be tangent to the common line. The second move takes a point of
  // that line, which belongs to the first torus's plane, so that again the first torus is the one
  // corrected.
  const Relation touching = BothOrEitherRelation(
      MoveToDistance(a.location, ProjectPointToLine(a.location, origin, direction), a.radius),
      MoveToDistance(ProjectPointToLine(b.location, origin, direction), b.location, b.radius));
  if (touching.holds()) return touching;
  // Otherwise the first core circle is led through the points where the second crosses the line.
  // They lie in the first torus's plane, as CoreThroughPoints requires, and if there are none the
  // relation is violated.
  return CoreThroughPoints(
      a, PointsOf(LineCircleIntersect, origin, direction, b.location, b.axis, b.radius));
}

}  // namespace qmr
