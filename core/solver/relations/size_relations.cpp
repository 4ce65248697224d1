/*
 * Compares the radius of a cylinder, sphere or torus with the sizes its neighbours imply, and
 * gives the scaling that would make a near match exact. RelatePair looks up a rule for one
 * neighbour, RelateTriple one that needs both of two, and the ByPriority methods choose between
 * them. The rules hand their target radii to Match. Exact also stands for neighbours that set no
 * size, and kNoRelation for classes that no rule covers.
 */
#include "core/solver/relations/size_relations.h"

#include <optional>

#include "core/math/geometry/linear.h"

namespace qmr {
namespace {

// Where two lines that are not parallel meet.
std::optional<Vector3> Crossing(const Vector3& p, const Vector3& along_p, const Vector3& q,
                                const Vector3& along_q) {
  Vector3 point;
  bool parallel = false;
  if (!LineLineIntersect(p, along_p, q, along_q, point, parallel) || parallel) return std::nullopt;
  return point;
}

// The centre of a sphere that can touch both tori all round.
std::optional<Vector3> CentreBetween(const AnalyticSurface& a, const AnalyticSurface& b,
                                     const Vector3& near) {
  // A sphere touching a torus all round is centred on its axis, so axes that are not parallel
  // leave only their crossing.
  if (!AreParallel(a.axis, b.axis)) return Crossing(a.location, a.axis, b.location, b.axis);
  if (!PointOnLine(a.location, b.location, a.axis) ||
      !LengthsAgree(a.minor_radius, b.minor_radius)) {
    return std::nullopt;
  }
  // On the axis, as far from one core circle as from the other.
  const Vector3 outwards = VectorPerpendicular(a.axis);
  // Taking one outward direction for both puts the points in one section. Core circles of radius 5
  // at height 0 and 3 at height 4 give (5, 0) and (3, 4), whose bisector meets the axis at height
  // 0, 5 from each.
  const Vector3 on_a = a.location + outwards * a.radius, on_b = b.location + outwards * b.radius;
  const Vector3 chord = VectorUnit(on_b - on_a);
  const Vector3 bisector = UnitCross(VectorCross(chord, VectorUnit(on_b - near)), chord);
  return Crossing(PointMidpoint(on_a, on_b), bisector, a.location, a.axis);
}

bool AreNear(const Vector3& a, const Vector3& b) {
  return RelationComparer::DistanceWithin(a, b, 0) != RelationCode::kViolated;
}

}  // namespace

Relation SizeRelations::Match(double radius, std::initializer_list<double> targets) const {
  // A radius near none of the targets stays violated. Their order matters, as the first near one
  // wins.
  Relation relation = kViolatedRelation;
  for (const double target : targets) {
    relation =
        EitherRelation(relation, RelationComparer::MatchRadius(radius, target, fixed_point_));
  }
  return relation;
}

Relation SizeRelations::CylinderCylinder(const Surface& a, const Surface& b) const {
  return Match(a.radius, {b.radius});
}

Relation SizeRelations::CylinderTorus(const Surface& cylinder, const Surface& torus) const {
  return Match(cylinder.radius, {torus.outer_radius(), torus.inner_radius(), torus.minor_radius});
}

Relation SizeRelations::SphereCylinder(const Surface& sphere, const Surface& cylinder) const {
  return Match(sphere.radius, {cylinder.radius});
}

// A sphere of any size can touch a torus, so none is wrong.
Relation SizeRelations::SphereTorus(const Surface& sphere, const Surface& torus) const {
  return EitherRelation(
      Match(sphere.radius, {torus.inner_radius(), torus.outer_radius(), torus.minor_radius}),
      kExactRelation);
}

Relation SizeRelations::TorusTorus(const Surface& a, const Surface& b) const {
  // ConcentricTori answers exact when the centres differ, so only tori with a common centre can be
  // violated.
  return EitherRelation(ConcentricTori(a, b), CrossedTori(a, b),
                        Match(a.minor_radius, {b.minor_radius}));
}

Relation SizeRelations::ConcentricTori(const Surface& a, const Surface& b) const {
  const Vector3 foot = b.FootOnAxis(a.location);
  // The foot must be near both centres, so the centres agree; the directions of the axes are not
  // compared.
  if (!AreNear(a.location, foot) || !AreNear(foot, b.location)) return kExactRelation;
  return EitherRelation(Match(a.inner_radius(), {b.inner_radius(), b.outer_radius()}),
                        Match(a.outer_radius(), {b.outer_radius(), b.inner_radius()}));
}

Relation SizeRelations::CrossedTori(const Surface& a, const Surface& b) const {
  return EitherRelation(Match(a.outer_radius(), {b.minor_radius}),
                        Match(a.inner_radius(), {b.minor_radius}),
                        Match(a.minor_radius, {b.outer_radius(), b.inner_radius()}));
}

Relation SizeRelations::CylinderWithTwoPlanes(const Surface& cylinder, const Surface& a,
                                              const Surface& b) const {
  if (!AreParallel(a.axis, b.axis)) return kExactRelation;
  return Match(cylinder.radius, {VectorDot(a.location - b.location, a.axis) / 2});
}

// Here and below, only a cylinder that is too thin to touch both neighbours has a size to meet.
Relation SizeRelations::CylinderWithPlaneAndCylinder(const Surface& cylinder, const Surface& plane,
                                                     const Surface& other) const {
  // A plane 10 from the axis of a cylinder of radius 4 leaves a gap of 6. A working radius of 2.9
  // is then held against 3, while 3 or more passes as exact.
  const double gap = VectorDot(plane.location - other.location, plane.axis) - other.radius;
  return gap > 2 * cylinder.radius ? Match(cylinder.radius, {gap / 2}) : kExactRelation;
}

Relation SizeRelations::CylinderWithTwoCylinders(const Surface& cylinder, const Surface& a,
                                                 const Surface& b) const {
  // Crossing with the unit axis drops the offset along it, which leaves the distance between axes
  // that run parallel to it.
  const double apart = VectorLength(VectorCross(a.location - b.location, cylinder.axis));
  if (apart <= 2 * cylinder.radius + a.radius + b.radius) return kExactRelation;
  return Match(cylinder.radius, {(apart - a.radius - b.radius) / 2});
}

Relation SizeRelations::SphereWithTwoTori(const Surface& sphere, const Surface& a,
                                          const Surface& b) const {
  for (const double tube : {a.minor_radius, b.minor_radius}) {
    if (const Relation relation = Match(sphere.radius, {tube}); relation.holds()) return relation;
  }
  // With a shared centre the bisector of the core circles runs along the axis and never meets it,
  // so the first torus alone decides.
  if (AreParallel(a.axis, b.axis) && PointsCoincide(a.location, b.location))
    return SphereTorus(sphere, a);
  const std::optional<Vector3> centre = CentreBetween(a, b, sphere.location);
  if (!centre) return kViolatedRelation;
  // The centre lies on a's axis, so one point of the core circle stands for all. At distance 5
  // with a tube of 1, the sphere has radius 6 or 4.
  const double to_core =
      VectorDistance(*centre, a.location + VectorPerpendicular(a.axis) * a.radius);
  return Match(sphere.radius, {to_core + a.minor_radius, to_core - a.minor_radius});
}

Relation SizeRelations::TorusWithCylinderAndPlane(const Surface& torus, const Surface& cylinder,
                                                  const Surface& plane) const {
  const double height = VectorDistance(cylinder.location, plane.FootOnPlane(cylinder.location));
  // The cylinder must lie along the plane and touch it, with its axis one radius away; otherwise
  // the torus has no size to meet.
  if (!From(16, 0) || !ArePerpendicular(cylinder.axis, plane.axis) ||
      !LengthsAgree(height, cylinder.radius)) {
    return kExactRelation;
  }
  return EitherRelation(CylinderTorus(cylinder, torus).Reversed(), kExactRelation);
}

Relation SizeRelations::TorusWithConeAndPlane(const Surface& torus, const Surface& cone,
                                              const Surface& plane) const {
  // The bisector needs a torus with a hole and a cone square to the plane. If it gives no relation
  // that holds, the proportion decides.
  if (From(16, 1) && torus.radius - torus.minor_radius > kLinearResolution &&
      AreParallel(cone.axis, plane.axis)) {
    if (const Relation relation = BlendByBisector(torus, cone, plane); relation.holds())
      return relation;
  }
  return BlendByProportion(torus, cone, plane);
}

// In a section through the axis, the tube's centre lies on the bisector of the corner between cone
// and plane. Scaling the torus slides it along a line from the foot of the apex; the two lines meet
// at the major radius that is wanted.
Relation SizeRelations::BlendByBisector(const Surface& torus, const Surface& cone,
                                        const Surface& plane) const {
  const Vector3 apex = cone.apex(), foot = plane.FootOnPlane(apex);
  // Turned to the side of the cone's axis, so that `height` is positive for a plane ahead of the
  // apex, whichever way the plane faces.
  const Vector3 normal = VectorDot(cone.axis, plane.axis) >= 0 ? plane.axis : -plane.axis;
  const double height = VectorDot(plane.location - apex, normal), slope = std::tan(cone.half_angle);
  const Vector3 across = VectorPerpendicular(cone.axis), outwards = UnitCross(across, normal);
  const Vector3 generator = VectorRotateAboutAxis(cone.axis, across, cone.half_angle);
  const Vector3 corner = foot + outwards * (height * slope);

  // `side` is 1 for a tube outside the cone, -1 for one inside it.
  const auto centre_for = [&](double major_radius, int side) {
    const double reach = major_radius - side * torus.minor_radius * std::cos(cone.half_angle);
    return apex + cone.axis * (reach / slope);
  };
  const int side = VectorDistanceSquared(centre_for(torus.radius, 1), torus.location) <
                           VectorDistanceSquared(centre_for(torus.radius, -1), torus.location)
                       ? 1
                       : -1;
  const int beyond = VectorDot(centre_for(torus.radius, side) - apex, cone.axis) > height ? 1 : -1;

  // A tube touching the plane is centred one tube radius from it. Scaling keeps the ratio, so
  // radii 5 and 1 stay on a line that runs 5 out for 1 along the axis.
  const Vector3 spine =
      VectorUnit(outwards * torus.radius + cone.axis * (beyond * torus.minor_radius));
  const auto tube_centre =
      Crossing(foot, spine, corner, VectorUnit(outwards * side + generator * beyond));
  if (!tube_centre) return kViolatedRelation;
  const double wanted = VectorDot(*tube_centre - foot, outwards);
  return AreNear(centre_for(wanted, side), torus.location) ? Match(torus.radius, {wanted})
                                                           : kViolatedRelation;
}

// Keeps the torus's centre and the ratio of its radii, and finds the tube that fits the corner.
Relation SizeRelations::BlendByProportion(const Surface& torus, const Surface& cone,
                                          const Surface& plane) const {
  const double slope = std::tan(cone.half_angle);
  const bool outside =
      torus.radius >= std::abs(VectorDistance(torus.location, cone.apex()) * slope);
  // How far the tube's centre is from the corner along the plane, in tube radii: a half angle
  // whose sine is 0.6 gives 0.5.
  const double setback = std::tan((kHalfPi - cone.half_angle) / 2);
  const double corner_in_tubes =
      std::abs(torus.radius / torus.minor_radius + (outside ? -setback : setback));
  // Keeps the division below from blowing up when the corner falls on the axis.
  if (corner_in_tubes < kAngularResolution) return kViolatedRelation;

  // Positive when the plane's normal points to the apex. A corner at 9, radii of 5 to 1 and a
  // setback of 0.5 outside the cone give a tube of 9 / 4.5 = 2.
  const double corner = slope * VectorDot(cone.apex() - plane.location, plane.axis);
  const Relation scaling = Match(torus.minor_radius, {corner / corner_in_tubes});
  // Scaling about the fixed point can carry the centre away, so a move back is joined to it.
  return BothRelations(
      scaling, RelationComparer::MoveToDistance(scaling.frame.TransformPoint(torus.location),
                                                torus.location, 0));
}

Relation SizeRelations::RelatePair(const Surface& working, const Surface& other) const {
  // A row serves both orders: with the working surface second, the relation is found for the other
  // one and reversed. A pair not listed, such as two spheres, gives no relation.
  static constexpr PairRule<SizeRelations> kRules[] = {
      {QK_CLASS_cyl, QK_CLASS_cyl, &SizeRelations::CylinderCylinder},
      {QK_CLASS_cyl, QK_CLASS_torus, &SizeRelations::CylinderTorus},
      {QK_CLASS_sphere, QK_CLASS_cyl, &SizeRelations::SphereCylinder},
      {QK_CLASS_sphere, QK_CLASS_torus, &SizeRelations::SphereTorus},
      {QK_CLASS_torus, QK_CLASS_torus, &SizeRelations::TorusTorus}};
  return RelateByTable(*this, kRules, working, other);
}

Relation SizeRelations::RelateTriple(const Surface& working, const Neighbours& others) const {
  const auto plane_and_cylinder = others.OneOfEach(QK_CLASS_plane, QK_CLASS_cyl);
  switch (working.kind) {
    case QK_CLASS_cyl:
      // Taking others[0] and others[1] relies on there being exactly two neighbours, as Two could
      // otherwise have matched a and c.
      if (others.Two(QK_CLASS_plane)) return CylinderWithTwoPlanes(working, others[0], others[1]);
      if (others.Two(QK_CLASS_cyl)) return CylinderWithTwoCylinders(working, others[0], others[1]);
      if (!plane_and_cylinder) break;
      return CylinderWithPlaneAndCylinder(working, plane_and_cylinder[0], plane_and_cylinder[1]);
    case QK_CLASS_sphere:
      if (others.Two(QK_CLASS_torus)) return SphereWithTwoTori(working, others[0], others[1]);
      break;
    case QK_CLASS_torus:
      if (const auto two = others.OneOfEach(QK_CLASS_cone, QK_CLASS_plane)) {
        return TorusWithConeAndPlane(working, two[0], two[1]);
      }
      if (!plane_and_cylinder) break;
      return TorusWithCylinderAndPlane(working, plane_and_cylinder[1], plane_and_cylinder[0]);
  }
  return kNoRelation;
}

// The pair relation with the first of the choices that there is.
Relation SizeRelations::RelateTo(const Surface& working,
                                 std::initializer_list<Neighbours::Pick> choices) const {
  for (const Neighbours::Pick& other : choices) {
    // The first pick that exists decides, even when its relation is violated.
    if (other) return RelatePair(working, other[0]);
  }
  return kNoRelation;
}

Relation SizeRelations::RelatePairByPriority(const Surface& working, const Surface& other) const {
  const Relation relation = RelatePair(working, other);
  if (working.kind != QK_CLASS_cyl || other.kind != QK_CLASS_cyl) return relation;
  // Keeps the code and drops the frame, so nothing moves; a mismatch counts as no relation.
  return relation.violated() ? kNoRelation : Relation{relation.code};
}

Relation SizeRelations::RelateTwoByPriority(const Surface& working,
                                            const Neighbours& others) const {
  const Relation together = RelateTriple(working, others);
  // A violated triple is an answer too, and only classes without a rule go on to the pairs.
  if (together.code != RelationCode::kUndefined) return together;
  const auto cylinder = others.First(QK_CLASS_cyl), sphere = others.First(QK_CLASS_sphere),
             torus = others.First(QK_CLASS_torus);
  switch (working.kind) {
    case QK_CLASS_cyl:
      return RelateTo(working, {sphere, torus});
    case QK_CLASS_sphere:
      return RelateTo(working, {cylinder, torus});
    case QK_CLASS_torus:
      return RelateTo(working, {cylinder, sphere, torus});
    default:
      return kNoRelation;
  }
}

Relation SizeRelations::RelateThreeByPriority(const Surface& working,
                                              const Neighbours& others) const {
  switch (working.kind) {
    case QK_CLASS_cyl:
      return RelateTo(working, {others.First(QK_CLASS_sphere), others.Last(QK_CLASS_torus)});
    case QK_CLASS_sphere:
      // SphereWithTwoTori measures to its first torus, so the order counts: with tori at b and c
      // alone, "cb" measures to c.
      if (const auto tori = others.Find({QK_CLASS_torus, QK_CLASS_torus}, "ab ac cb")) {
        return SphereWithTwoTori(working, tori[0], tori[1]);
      }
      return RelateTo(working, {others.First(QK_CLASS_cyl)});
    case QK_CLASS_torus:
      return RelateTo(working, {others.First(QK_CLASS_cyl), others.First(QK_CLASS_torus)});
    default:
      return kNoRelation;
  }
}

}  // namespace qmr
