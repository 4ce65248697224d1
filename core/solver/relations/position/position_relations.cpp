// Which construction serves which classes of surface.
#include "core/solver/relations/position/position_relations.h"

#include "core/solver/relations/position/placement.h"

namespace qmr {

// Chooses which geometric construction decides how the working surface must move, from the classes
// of that surface and its neighbours. Two ways of dispatching share the same helpers: RelateTriple
// and RelateQuadruple look for a construction that fits the whole group, while the priority
// methods may settle for one neighbour through Pair. Pair's table holds each combination of
// classes in one order only, though callers use both, as with a torus and then a plane. Tests run
// from the top and the first fit is taken, so their order is part of the behaviour.
Relation PositionRelations::Pair(const Surface& working, const Surface& other) const {
  using Self = PositionRelations;
  // A sphere has no row with a plane or with another sphere. A row must name the classes in the
  // order of its method's parameters, as ConeCylinder takes the cone first.
  static constexpr PairRule<Self> kRules[] = {
      {QK_CLASS_plane, QK_CLASS_plane, &Self::PlanePlane},
      {QK_CLASS_plane, QK_CLASS_cyl, &Self::PlaneCylinder},
      {QK_CLASS_plane, QK_CLASS_cone, &Self::PlaneCone},
      {QK_CLASS_plane, QK_CLASS_torus, &Self::PlaneTorus},
      {QK_CLASS_cyl, QK_CLASS_cyl, &Self::CylinderCylinder},
      {QK_CLASS_cyl, QK_CLASS_torus, &Self::CylinderTorus},
      {QK_CLASS_cone, QK_CLASS_cyl, &Self::ConeCylinder},
      {QK_CLASS_cone, QK_CLASS_cone, &Self::ConeCone},
      {QK_CLASS_cone, QK_CLASS_torus, &Self::ConeTorus},
      {QK_CLASS_sphere, QK_CLASS_cyl, &Self::SphereCylinder},
      {QK_CLASS_sphere, QK_CLASS_cone, &Self::SphereCone},
      {QK_CLASS_sphere, QK_CLASS_torus, &Self::SphereTorus},
      {QK_CLASS_torus, QK_CLASS_torus, &Self::TorusTorus}};
  return RelateByTable(*this, kRules, working, other);
}

Relation PositionRelations::RelatePair(const Surface& working, const Surface& other) const {
  // The gate depends on which surface moves: a sphere against a torus waits for From(16, 1), but a
  // torus against a sphere goes straight to Pair. Likewise a torus against a cone is held back,
  // and a cone against a torus is not.
  const bool came_later = (working.kind == QK_CLASS_sphere && other.kind == QK_CLASS_torus) ||
                          (working.kind == QK_CLASS_torus && other.kind == QK_CLASS_cone);
  return came_later && !From(16, 1) ? kNoRelation : Pair(working, other);
}

Relation PositionRelations::RelatePairByPriority(const Surface& working,
                                                 const Surface& other) const {
  if (working.kind == QK_CLASS_sphere && other.kind == QK_CLASS_torus) return kNoRelation;
  const bool ruled = other.kind == QK_CLASS_cyl || other.kind == QK_CLASS_cone;
  return working.kind == QK_CLASS_torus && ruled ? kNoRelation : Pair(working, other);
}

// A cylinder or cone, with planes and others of its own class.
Relation PositionRelations::RuledWithTwo(const Surface& working, const Neighbours& others) const {
  const bool cone = working.kind == QK_CLASS_cone;
  // Planes come first, so a working cylinder with two planes and another cylinder is set in the
  // corner, and that other cylinder is not looked at.
  if (const auto two = others.Two(QK_CLASS_plane)) {
    return cone ? ConeInCorner(working, two[0], two[1]) : CylinderInCorner(working, two[0], two[1]);
  }
  if (const auto two = others.OneOfEach(QK_CLASS_plane, working.kind)) {
    return cone ? ConeTangentToPlaneAndCone(working, two[0], two[1])
                : CylinderTangentToPlaneAndCylinder(working, two[0], two[1]);
  }
  if (const auto two = others.Two(working.kind)) {
    return cone ? ConeTangentToCones(working, two[0], two[1])
                : CylinderTangentToCylinders(working, two[0], two[1]);
  }
  return kNoRelation;
}

Relation PositionRelations::RuledByPriority(const Surface& working,
                                            const Neighbours& others) const {
  const Relation together = RuledWithTwo(working, others);
  // Only undefined falls through. A violated construction is returned as it is, so a misfit is not
  // replaced by a relation with one neighbour.
  if (together.code != RelationCode::kUndefined) return together;
  // Of two others the first torus is taken, otherwise the last, so with two tori among three
  // neighbours their order changes the answer.
  const auto torus =
      others.size() == 2 ? others.First(QK_CLASS_torus) : others.Last(QK_CLASS_torus);
  if (torus) return Pair(working, torus[0]);
  if (const auto sphere = others.First(QK_CLASS_sphere)) return Pair(working, sphere[0]);
  return kNoRelation;
}

Relation PositionRelations::SphereWithTwo(const Surface& sphere, const Neighbours& others) const {
  if (const auto two = others.Two(QK_CLASS_cyl))
    return SphereAtCylinderJoint(sphere, two[0], two[1]);
  if (const auto two = others.Two(QK_CLASS_torus))
    return SphereAtTorusJoint(sphere, two[0], two[1]);
  // The size test keeps this joint for exactly two neighbours: on the priority side, a sphere
  // beside a cylinder, a torus and a plane gets no relation.
  if (const auto two = others.OneOfEach(QK_CLASS_cyl, QK_CLASS_torus); two && others.size() == 2) {
    return SphereAtCylinderTorusJoint(sphere, two[0], two[1]);
  }
  return kNoRelation;
}

// The constructions that both ways of dispatching have for a torus; none where no class fits.
std::optional<Relation> PositionRelations::TorusWithTwo(const Surface& torus,
                                                        const Neighbours& others) const {
  // The order strings settle which torus becomes two[0], and that matters because
  // TorusTangentToTori compares the tube of its first neighbour before that of the second.
  if (const auto two =
          others.Find({QK_CLASS_torus, QK_CLASS_torus}, others.size() == 2 ? "ab" : "bc ac ba")) {
    return TorusTangentToTori(torus, two[0], two[1]);
  }
  if (const auto two = others.Find({QK_CLASS_sphere, QK_CLASS_torus}, "ab ba ca ac cb bc")) {
    return TorusWithSphereAndTorus(torus, two[0], two[1]);
  }
  if (const auto two = others.Find({kRuledClass, QK_CLASS_torus}, "ab ba ac ca bc cb")) {
    return two[0].kind == QK_CLASS_cone ? TorusWithConeAndTorus(torus, two[0], two[1])
                                        : TorusWithCylinderAndTorus(torus, two[0], two[1]);
  }
  if (const auto two = others.Find({QK_CLASS_cyl, QK_CLASS_cyl}, "ab ac cb")) {
    return TorusWithTwoCylinders(torus, two[0], two[1]);
  }
  if (const auto two = others.Find({QK_CLASS_cone, QK_CLASS_cone}, "ab ac cb")) {
    return TorusBetweenAxesByPairs(torus, two[0], two[1]);
  }
  if (const auto two = others.Find({kRuledClass, QK_CLASS_sphere}, "ab ba ac ca cb bc")) {
    return TorusWithRuledAndSphere(torus, two[0], two[1]);
  }
  if (const auto two = others.Find({QK_CLASS_sphere, QK_CLASS_sphere}, "ab ac cb")) {
    return TorusThroughSphereCentres(torus, two[0], two[1]);
  }
  if (const auto two = others.Find({kRuledClass, QK_CLASS_plane}, "ab bc ac ba ca cb")) {
    return InSequence(torus, two[0], two[1]);
  }
  // Two planes, a plane with a torus or a sphere, and a cylinder with a cone all end here.
  // RelateTriple turns the empty answer into no relation, whereas TorusByPriority may go on to a
  // single neighbour.
  return std::nullopt;
}

// On the priority side: as above, or else the relation with one sphere or torus. Of two others,
// that needs the other one to be a plane: beside a surface of no known class, nothing is chosen.
Relation PositionRelations::TorusByPriority(const Surface& torus, const Neighbours& others) const {
  // Of two planes only the first is used here, unlike RelateTriple, which can put the axis on the
  // corner of both.
  if (others.size() == 2 && others.Two(QK_CLASS_plane)) return Pair(torus, others[0]);
  // A construction may find that its surfaces are no joint at all, and that too is final.
  if (const std::optional<Relation> together = TorusWithTwo(torus, others)) return *together;
  if (others.size() == 2 && !others.First(QK_CLASS_plane)) return kNoRelation;
  for (const QK_CLASS_t kind : {QK_CLASS_sphere, QK_CLASS_torus}) {
    if (const auto other = others.First(kind)) return Pair(torus, other[0]);
  }
  return kNoRelation;
}

Relation PositionRelations::RelateTriple(const Surface& working, const Neighbours& others) const {
  switch (working.kind) {
    case QK_CLASS_cyl:
    case QK_CLASS_cone:
      return RuledWithTwo(working, others);
    case QK_CLASS_sphere:
      // Only a torus followed by a cylinder waits for From(27, 0); the other order goes straight
      // to SphereWithTwo.
      if (others.Find({QK_CLASS_torus, QK_CLASS_cyl}, "ab") && !From(27, 0)) return kNoRelation;
      return SphereWithTwo(working, others);
    case QK_CLASS_torus:
      // Before From(32, 0, 7) two planes drop through to TorusWithTwo, which has no rule for them,
      // so the answer is no relation. A plane with a torus does the same before From(16, 0).
      if (others.Two(QK_CLASS_plane) && From(32, 0, 7))
        return TorusAxisOnCorner(working, others[1], others[0]);
      if (const auto two = others.OneOfEach(QK_CLASS_plane, QK_CLASS_torus); two && From(16, 0)) {
        return TorusWithPlaneAndTorus(working, two[0], two[1]);
      }
      return TorusWithTwo(working, others).value_or(kNoRelation);
    default:
      return kNoRelation;
  }
}

// Pipework of one bore that lies on a floor.
Relation PositionRelations::RelateQuadruple(const Surface& working,
                                            const Neighbours& others) const {
  // Each search below lists the plane first, so three[0] is the floor. The other two must rest on
  // it at the working surface's own tube size.
  const auto on_floor = [&](const Neighbours::Pick& three) {
    return RestsOn(three[1], three[0], TubeOf(working)) &&
           RestsOn(three[2], three[0], TubeOf(working));
  };
  if (const auto three = others.Find({QK_CLASS_plane, QK_CLASS_torus, QK_CLASS_torus}, "abc");
      three && working.kind == QK_CLASS_cyl) {
    // Classes that fit but fail the floor test give violated, not undefined, because the
    // arrangement itself is a known one.
    return on_floor(three) ? CylinderBetweenTwoTori(working, three[1], three[2])
                           : kViolatedRelation;
  }
  if (working.kind != QK_CLASS_torus) return kNoRelation;
  if (const auto three = others.Find({QK_CLASS_plane, QK_CLASS_cyl, QK_CLASS_cyl}, "abc bac cab")) {
    return on_floor(three) ? TorusWithTwoCylinders(working, three[1], three[2]) : kViolatedRelation;
  }
  if (const auto three =
          others.Find({QK_CLASS_plane, QK_CLASS_cyl, QK_CLASS_torus}, "abc acb bac bca cab cba")) {
    return on_floor(three) ? TorusWithCylinderAndTorus(working, three[1], three[2])
                           : kViolatedRelation;
  }
  return kNoRelation;
}

Relation PositionRelations::RelateTwoByPriority(const Surface& working,
                                                const Neighbours& others) const {
  return RelateThreeByPriority(working, others);
}

Relation PositionRelations::RelateThreeByPriority(const Surface& working,
                                                  const Neighbours& others) const {
  switch (working.kind) {
    case QK_CLASS_plane:
      // The order here is the preference: a pair of cones, a pair of cylinders, then the last
      // torus. One cone or cylinder alone does not count, and of a pair only the first is used.
      for (const auto& first :
           {others.Two(QK_CLASS_cone), others.Two(QK_CLASS_cyl), others.Last(QK_CLASS_torus)}) {
        if (first) return Pair(working, first[0]);
      }
      return kNoRelation;
    case QK_CLASS_cyl:
    case QK_CLASS_cone:
      return RuledByPriority(working, others);
    case QK_CLASS_sphere:
      return SphereWithTwo(working, others);
    case QK_CLASS_torus:
      return TorusByPriority(working, others);
    default:
      return kNoRelation;
  }
}

}  // namespace qmr
