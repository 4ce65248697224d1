/*
 * Decides whether the axis or normal of a working surface stands rightly to those of one, two or
 * three neighbours, and yields a Relation that can carry the correcting frame. RelatePair looks up
 * a rule for two classes; RelateTriple handles what two neighbours fix jointly; the priority
 * methods choose a single rule and fall back on RelatePair. Most rules reduce to one wanted
 * direction and an angle given to Match. Joint rules first derive that direction from the
 * neighbours, by cross products, common tangents or bisectors. Release checks select between
 * rules, so their bounds are part of the behaviour.
 */
#include "core/solver/relations/orientation_relations.h"

#include <optional>
#include <vector>

#include "core/math/geometry/circle.h"
#include "core/math/geometry/linear.h"

namespace qmr {
namespace {

// The unit directions square to `across` that make the angle with `normal`: none, one or two lines.
std::vector<Vector3> DirectionsAtAngle(const Vector3& across, const Vector3& normal, double angle) {
  // About the sine of 45 degrees, where the choice between the two forms of `squared` switches.
  constexpr double kSineOfHalfRightAngle = 0.707;
  const double sine = std::sin(angle), cosine = std::cos(angle);
  const double along = std::abs(VectorDot(normal, across));
  const double reach = VectorLength(VectorCross(normal, across));
  // `side` is square to both inputs, and `up` is the unit part of `normal` square to `across`. If
  // the two are parallel there is no such part, so an arbitrary perpendicular stands in and the
  // cross product does not vanish.
  const Vector3 side =
      UnitCross(reach < kAngularResolution ? VectorPerpendicular(across) : normal, across);
  const Vector3 up = VectorCross(across, side);

  // With `along` as the sine of a tilt and `reach` as its cosine, this is the sine of (angle -
  // tilt). Zero means the two solutions merge into `up`; negative means the angle is too small for
  // any direction square to `across` to reach.
  const double margin = reach * sine - along * cosine;
  if (std::abs(margin) < kAngularResolution) return {up};
  if (margin < 0) return {};
  // Two forms of one value; each cancels badly at one end of the range.
  const double squared =
      sine > kSineOfHalfRightAngle ? Square(reach) - Square(cosine) : Square(sine) - Square(along);
  // A direction with a part cosine / reach along `up` has the dot product `cosine` with `normal`,
  // and `side` adds nothing to it. With `normal` square to `across` and an angle of 60 degrees,
  // reach is 1 and squared is 0.75, giving parts of 0.5 up and 0.866 to either side.
  const Vector3 sideways = side * (std::sqrt(squared) / reach);
  return {sideways + up * (cosine / reach), sideways - up * (cosine / reach)};
}

struct Disc {
  Vector3 centre;
  double radius;
};

// The directions of an outer and of an inner common tangent of two coplanar circles, where there is
// one. Of each mirrored pair it is the first if `prefer(first, second)`.
template <class Prefer>
std::array<std::optional<Vector3>, 2> CommonTangents(Disc a, Disc b, const Vector3& normal,
                                                     const Prefer& prefer) {
  const bool alike = LengthsAgree(a.radius, b.radius);
  // The larger circle must be `a` so that the difference of radii below is positive.
  if (!alike && a.radius < b.radius) std::swap(a, b);
  // Shrinks circle `b` to its centre and changes the radius of `a` to match, which keeps the
  // tangent's direction. For radii 5 and 2, the outer tangent touches a circle of radius 3 and the
  // inner one a circle of radius 7.
  const auto tangent = [&](double radius) -> std::optional<Vector3> {
    Vector3 first, second;
    if (!CircleTangentsFromPoint(a.centre, b.centre, normal, radius, first, second))
      return std::nullopt;
    return prefer(first, second) ? first : second;
  };
  // With equal radii the difference would be a circle of no size, but the outer tangents then
  // simply run along the line of centres.
  return {alike ? VectorUnit(b.centre - a.centre) : tangent(a.radius - b.radius),
          tangent(a.radius + b.radius)};
}

}  // namespace

Relation OrientationRelations::ParallelOrSquare(const Surface& a, const Surface& b) const {
  return EitherRelation(Match(a.axis, b.axis, 0), Match(a.axis, b.axis, kHalfPi));
}

// Two demands in sequence: first that both axes lie in one plane, then that they make one of the
// angles. `a` is the surface that is turned.
Relation OrientationRelations::CoplanarThenAtAngle(const Surface& a, const Surface& b,
                                                   std::initializer_list<double> angles) const {
  const bool parallel = AreParallel(a.axis, b.axis);
  // From 33.1.1 a cone whose axis is already parallel to the other's is accepted as it stands,
  // without testing the listed angles.
  if (parallel && a.kind == QK_CLASS_cone && From(33, 1, 1)) return kExactRelation;

  const Vector3 apart = VectorUnit(a.location - b.location);
  // These are the cases where the axes already share a plane. They must be settled first, because
  // the cross product below has no direction when the locations coincide or lie along the axis of
  // `b`.
  const bool in_one_plane = parallel || PointsCoincide(a.location, b.location) ||
                            AreParallel(apart, a.axis) || AreParallel(apart, b.axis);
  const Relation coplanar =
      in_one_plane ? kExactRelation : Match(a.axis, UnitCross(b.axis, apart), kHalfPi);
  Relation at_angle = kViolatedRelation;
  for (const double angle : angles) {
    // The angle is judged on the axis as the coplanar correction leaves it, so that both
    // corrections fit together.
    at_angle =
        EitherRelation(at_angle, Match(coplanar.frame.TransformVector(a.axis), b.axis, angle));
  }
  return BothRelations(at_angle, coplanar);
}

Relation OrientationRelations::PlanePlane(const Surface& a, const Surface& b) const {
  return Match(a.axis, b.axis, 0);
}

Relation OrientationRelations::PlaneCylinder(const Surface& plane, const Surface& cylinder) const {
  return Match(plane.axis, cylinder.axis, kHalfPi);
}

Relation OrientationRelations::PlaneCone(const Surface& plane, const Surface& cone) const {
  // A touching plane holds a line of the cone, which leans from the axis by the half angle, and
  // the normal is square to that line. A half angle of 30 degrees therefore asks for 60 degrees
  // between normal and axis.
  return Match(plane.axis, cone.axis, kHalfPi - cone.half_angle);
}

Relation OrientationRelations::PlaneTorus(const Surface& plane, const Surface& torus) const {
  // Before 32.0.7 only a plane square to the torus's axis is recognised; later a plane along the
  // axis counts as well.
  return From(32, 0, 7) ? ParallelOrSquare(plane, torus) : Match(plane.axis, torus.axis, 0);
}

Relation OrientationRelations::CylinderCylinder(const Surface& a, const Surface& b) const {
  return CoplanarThenAtAngle(a, b, {0});
}

Relation OrientationRelations::CylinderTorus(const Surface& cylinder, const Surface& torus) const {
  return ParallelOrSquare(cylinder, torus);
}

Relation OrientationRelations::ConeCylinder(const Surface& cone, const Surface& cylinder) const {
  return CoplanarThenAtAngle(cone, cylinder, {cone.half_angle});
}

Relation OrientationRelations::ConeCone(const Surface& a, const Surface& b) const {
  // The cones may lean together or apart: half angles of 0.5 and 0.2 allow 0.7 or 0.3 between the
  // axes. The absolute value makes the order of the cones irrelevant.
  return CoplanarThenAtAngle(
      a, b, {std::abs(a.half_angle + b.half_angle), std::abs(a.half_angle - b.half_angle)});
}

Relation OrientationRelations::ConeTorus(const Surface& cone, const Surface& torus) const {
  return ParallelOrSquare(cone, torus);
}

Relation OrientationRelations::TorusTorus(const Surface& a, const Surface& b) const {
  // The alternative to parallel or square axes is that both lie in one plane, at any angle. With
  // coinciding centres there is no direction between them to span that plane, so this alternative
  // is ruled out.
  const Relation coplanar =
      PointsCoincide(a.location, b.location)
          ? kViolatedRelation
          : Match(a.axis, UnitCross(b.axis, VectorUnit(a.location - b.location)), kHalfPi);
  return EitherRelation(ParallelOrSquare(a, b), coplanar);
}

Relation OrientationRelations::PlaneWithTwoCylinders(const Surface& plane, const Surface& a,
                                                     const Surface& b) const {
  // A plane that touches both cylinders runs along both axes, which fixes its normal when these
  // differ. It can touch both only if the axes are the right distance apart: for radii 3 and 1, 4
  // with the plane between them or 2 with both on one side.
  if (!AreParallel(a.axis, b.axis)) {
    const Vector3 normal = UnitCross(a.axis, b.axis);
    const double apart = std::abs(VectorDot(a.location - b.location, normal));
    const bool touch = LengthsAgree(apart, a.radius + b.radius) ||
                       LengthsAgree(apart, std::abs(a.radius - b.radius));
    return touch ? Match(plane.axis, normal, 0) : kViolatedRelation;
  }
  // Prefers the tangent lying closer to the present plane, so the plane is matched to the nearer
  // of two mirrored solutions.
  const auto flatter = [&](const Vector3& first, const Vector3& second) {
    return std::abs(VectorDot(first, plane.axis)) < std::abs(VectorDot(second, plane.axis));
  };
  // With parallel axes the problem becomes two circles in a cross-section. Projecting the location
  // of `a` onto the axis of `b` puts both centres in one plane square to the axes.
  const Disc beside{ProjectPointToLine(a.location, b.location, a.axis), b.radius};
  Relation relation = kViolatedRelation;
  for (const auto& tangent : CommonTangents({a.location, a.radius}, beside, a.axis, flatter)) {
    if (tangent)
      relation = EitherRelation(relation, Match(plane.axis, UnitCross(*tangent, a.axis), 0));
  }
  return relation;
}

Relation OrientationRelations::CylinderWithTwoPlanes(const Surface& cylinder, const Surface& a,
                                                     const Surface& b) const {
  // Parallel planes only require the axis to run along them; planes that cross fix it to the
  // direction of their common line.
  if (AreParallel(a.axis, b.axis)) return Match(cylinder.axis, a.axis, kHalfPi);
  return Match(cylinder.axis, UnitCross(a.axis, b.axis), 0);
}

Relation OrientationRelations::CylinderWithTwoCylinders(const Surface& cylinder, const Surface& a,
                                                        const Surface& b) const {
  if (AreParallel(a.axis, b.axis)) return Match(cylinder.axis, a.axis, 0);
  Vector3 crossing;
  bool parallel = false;
  // Cylinders that are not parallel fix the axis only from release 16.0, and only if their axes
  // meet in a point. The third axis is then square to both.
  if (!From(16, 0) ||
      !LineLineIntersect(a.location, a.axis, b.location, b.axis, crossing, parallel) || parallel) {
    return kViolatedRelation;
  }
  return Match(cylinder.axis, UnitCross(a.axis, b.axis), 0);
}

Relation OrientationRelations::CylinderWithTwoTori(const Surface& cylinder, const Surface& a,
                                                   const Surface& b) const {
  // Common tangents of the two core circles make sense only if the circles share a plane.
  if (!AreParallel(a.axis, b.axis) || !PointOnPlane(a.location, b.location, b.axis)) {
    return kViolatedRelation;
  }
  // Of two mirrored tangents, takes the one closer to the cylinder's present axis, whichever way
  // that axis points.
  const auto straighter = [&](const Vector3& first, const Vector3& second) {
    return std::abs(VectorDot(first, cylinder.axis)) > std::abs(VectorDot(second, cylinder.axis));
  };
  // The foot moves the second centre exactly into the plane of the first, removing what the
  // tolerance of the check above let through. The radii here are the major ones.
  const Disc beside{a.FootOnPlane(b.location), b.radius};
  Relation relation = kViolatedRelation;
  for (const auto& tangent : CommonTangents({a.location, a.radius}, beside, a.axis, straighter)) {
    if (tangent) relation = EitherRelation(relation, Match(cylinder.axis, *tangent, 0));
  }
  return relation;
}

// A cone that touches both planes has its axis in one of the two planes that bisect them.
Relation OrientationRelations::ConeWithTwoPlanes(const Surface& cone, const Surface& a,
                                                 const Surface& b) const {
  // For parallel normals either the sum or the difference below would vanish and leave no
  // bisector.
  if (AreParallel(a.axis, b.axis)) return kViolatedRelation;
  // A direction square to a.axis - b.axis makes equal angles with both normals, so testing against
  // `a` alone is enough. The sum covers normals of opposite sense. Up to four candidates are
  // tried, and the first that holds is returned.
  for (const Vector3& bisector : {VectorUnit(a.axis - b.axis), VectorUnit(a.axis + b.axis)}) {
    for (const Vector3& axis : DirectionsAtAngle(bisector, a.axis, kHalfPi - cone.half_angle)) {
      if (const Relation relation = Match(cone.axis, axis, 0); relation.holds()) return relation;
    }
  }
  return kViolatedRelation;
}

Relation OrientationRelations::ConeWithPlaneAndCone(const Surface& cone, const Surface& plane,
                                                    const Surface& other) const {
  // Applies only when the plane runs along the other cone's axis; the two cones must then have
  // parallel axes.
  return ArePerpendicular(plane.axis, other.axis) ? Match(cone.axis, other.axis, 0)
                                                  : kViolatedRelation;
}

Relation OrientationRelations::RingWithTwoPlanes(const Surface& ring, const Surface& a,
                                                 const Surface& b) const {
  constexpr double kParallelCosine = 0.99999999999;
  const double cosine = VectorDot(a.axis, b.axis);
  // Crossing planes put the axis along their common line. Near parallel that cross product would
  // be too short to trust, so the mean normal is used instead.
  if (std::abs(cosine) <= kParallelCosine) return Match(ring.axis, UnitCross(a.axis, b.axis), 0);
  // The sign brings the normals to one sense before they are added. For z and -z the cosine is -1,
  // and z - (-z) = 2z gives z, where a sum would give zero.
  return Match(ring.axis, VectorUnit(cosine > 0 ? a.axis + b.axis : a.axis - b.axis), 0);
}

Relation OrientationRelations::RelatePair(const Surface& working, const Surface& other) const {
  using Self = OrientationRelations;
  // The two classes in a row stand in the parameter order of its method, which matters to rules
  // such as PlaneCone that read a half angle from one side only.
  static constexpr PairRule<Self> kRules[] = {{QK_CLASS_plane, QK_CLASS_plane, &Self::PlanePlane},
                                              {QK_CLASS_plane, QK_CLASS_cyl, &Self::PlaneCylinder},
                                              {QK_CLASS_plane, QK_CLASS_cone, &Self::PlaneCone},
                                              {QK_CLASS_plane, QK_CLASS_torus, &Self::PlaneTorus},
                                              {QK_CLASS_cyl, QK_CLASS_cyl, &Self::CylinderCylinder},
                                              {QK_CLASS_cyl, QK_CLASS_torus, &Self::CylinderTorus},
                                              {QK_CLASS_cone, QK_CLASS_cyl, &Self::ConeCylinder},
                                              {QK_CLASS_cone, QK_CLASS_cone, &Self::ConeCone},
                                              {QK_CLASS_cone, QK_CLASS_torus, &Self::ConeTorus},
                                              {QK_CLASS_torus, QK_CLASS_torus, &Self::TorusTorus}};
  return RelateByTable(*this, kRules, working, other);
}

// kNoRelation says that the classes have no joint rule in this release, whereas kViolatedRelation
// comes from a rule that applies and cannot be met.
Relation OrientationRelations::RelateTriple(const Surface& working,
                                            const Neighbours& others) const {
  const auto planes = others.Two(QK_CLASS_plane), cylinders = others.Two(QK_CLASS_cyl);
  switch (working.kind) {
    case QK_CLASS_plane:
      if (cylinders) return PlaneWithTwoCylinders(working, cylinders[0], cylinders[1]);
      break;
    case QK_CLASS_cyl:
      if (planes) return CylinderWithTwoPlanes(working, planes[0], planes[1]);
      // The neighbours are passed in reverse, so with parallel axes it is the second one that the
      // working axis is matched to.
      if (cylinders) return CylinderWithTwoCylinders(working, cylinders[1], cylinders[0]);
      if (const auto tori = others.Two(QK_CLASS_torus))
        return CylinderWithTwoTori(working, tori[1], tori[0]);
      break;
    case QK_CLASS_cone:
      if (!planes || !From(16, 0)) break;
      // Cones use the ring rule only from 32.0.7 up to, but not including, 33.0.4. Releases from
      // 16.0 before that span, and those after it, use the bisector rule.
      if (From(32, 0, 7) && !From(33, 0, 4))
        return RingWithTwoPlanes(working, planes[0], planes[1]);
      return ConeWithTwoPlanes(working, planes[0], planes[1]);
    case QK_CLASS_torus:
      if (planes && From(32, 0, 7)) return RingWithTwoPlanes(working, planes[0], planes[1]);
      break;
  }
  return kNoRelation;
}

// The pair relation with the first neighbour of the first of the classes that there is one of.
Relation OrientationRelations::RelateToFirstOf(const Surface& working, const Neighbours& others,
                                               std::initializer_list<QK_CLASS_t> classes) const {
  // The list order is the priority. The search ends at the first class present, even if its
  // relation turns out violated.
  for (const QK_CLASS_t kind : classes) {
    if (const auto other = others.First(kind)) return RelatePair(working, other[0]);
  }
  return kNoRelation;
}

Relation OrientationRelations::RelateTwoByPriority(const Surface& working,
                                                   const Neighbours& others) const {
  // The special cases for exactly these combinations must come before the general choice at the
  // end, which would otherwise settle on a pair rule.
  if (const auto two = others.Two(QK_CLASS_cyl); two && working.kind == QK_CLASS_cyl) {
    return CylinderWithTwoCylinders(working, two[1], two[0]);
  }
  if (const auto two = others.OneOfEach(QK_CLASS_plane, QK_CLASS_cone);
      two && working.kind == QK_CLASS_cone) {
    return ConeWithPlaneAndCone(working, two[0], two[1]);
  }
  if (working.kind == QK_CLASS_torus && From(16, 1) &&
      others.OneOfEach(QK_CLASS_plane, QK_CLASS_cyl)) {
    // Here the order of the neighbours decides, not their class, and the second is consulted only
    // if the first does not hold. Before 16.1 this combination falls through to the general list,
    // which puts the cylinder ahead of the plane.
    const Relation first = RelatePair(working, others[0]);
    return first.holds() ? first : RelatePair(working, others[1]);
  }
  return RelateThreeByPriority(working, others);
}

Relation OrientationRelations::RelateThreeByPriority(const Surface& working,
                                                     const Neighbours& others) const {
  switch (working.kind) {
    case QK_CLASS_plane:
      if (const auto two = others.Two(QK_CLASS_cyl))
        return PlaneWithTwoCylinders(working, two[0], two[1]);
      // Planes are missing from this list, so a plane with only planes around it gets no relation.
      return RelateToFirstOf(working, others, {QK_CLASS_torus, QK_CLASS_cone, QK_CLASS_cyl});
    case QK_CLASS_cyl:
      if (const auto two = others.Two(QK_CLASS_plane))
        return CylinderWithTwoPlanes(working, two[0], two[1]);
      // A cylinder without two planes shares the cone's list. Neither has cylinders or cones in
      // it, so such neighbours alone give no relation.
      [[fallthrough]];
    case QK_CLASS_cone:
      return RelateToFirstOf(working, others, {QK_CLASS_torus, QK_CLASS_plane});
    case QK_CLASS_torus:
      return RelateToFirstOf(working, others,
                             {QK_CLASS_torus, QK_CLASS_cone, QK_CLASS_cyl, QK_CLASS_plane});
    default:
      return kNoRelation;
  }
}

}  // namespace qmr
