#pragma once

#include <optional>

#include "core/solver/relations/relation_family.h"

namespace qmr {

// Where a surface must lie to touch its neighbours, share their axis, pass through their apex or
// join them like a pipe. Corrections are translations. Directions and sizes are taken to be right
// already, so they are compared exactly.
class PositionRelations : public RelationFamily {
 public:
  using RelationFamily::RelationFamily;

  // Each gives only what all its others demand together.
  Relation RelatePair(const Surface& working, const Surface& other) const;
  Relation RelateTriple(const Surface& working, const Neighbours& others) const;
  Relation RelateQuadruple(const Surface& working, const Neighbours& others) const;

  // Each picks one relation for all the others.
  Relation RelatePairByPriority(const Surface& working, const Surface& other) const;
  Relation RelateTwoByPriority(const Surface& working, const Neighbours& others) const;
  Relation RelateThreeByPriority(const Surface& working, const Neighbours& others) const;

 private:
  // The relation of any pair, whatever the version.
  Relation Pair(const Surface& working, const Surface& other) const;
  Relation RuledWithTwo(const Surface& working, const Neighbours& others) const;
  Relation RuledByPriority(const Surface& working, const Neighbours& others) const;
  Relation SphereWithTwo(const Surface& sphere, const Neighbours& others) const;
  std::optional<Relation> TorusWithTwo(const Surface& torus, const Neighbours& others) const;
  Relation TorusByPriority(const Surface& torus, const Neighbours& others) const;

  // position_pairs.cpp
  Relation PlanePlane(const Surface& a, const Surface& b) const;
  Relation PlaneCylinder(const Surface& plane, const Surface& cylinder) const;
  Relation PlaneCone(const Surface& plane, const Surface& cone) const;
  Relation PlaneTorus(const Surface& plane, const Surface& torus) const;
  Relation CylinderCylinder(const Surface& a, const Surface& b) const;
  Relation CylinderTorus(const Surface& cylinder, const Surface& torus) const;
  Relation ConeCylinder(const Surface& cone, const Surface& cylinder) const;
  Relation ConeCone(const Surface& a, const Surface& b) const;
  Relation ConeTorus(const Surface& cone, const Surface& torus) const;
  Relation SphereCylinder(const Surface& sphere, const Surface& cylinder) const;
  Relation SphereCone(const Surface& sphere, const Surface& cone) const;
  Relation SphereTorus(const Surface& sphere, const Surface& torus) const;
  Relation SphereOnTorusAxis(const Surface& sphere, const Surface& torus) const;
  Relation TorusTorus(const Surface& a, const Surface& b) const;
  Relation StackedTori(const Surface& a, const Surface& b) const;
  Relation TouchingCoreCircles(const Surface& a, const Surface& b) const;

  // position_tangency.cpp: in a section across a common axis.
  Relation ConeTangentToCones(const Surface& cone, const Surface& b, const Surface& c) const;
  Relation ConeTangentToPlaneAndCone(const Surface& cone, const Surface& plane,
                                     const Surface& other) const;
  Relation CylinderTangentToCylinders(const Surface& cylinder, const Surface& b,
                                      const Surface& c) const;
  Relation CylinderTangentToPlaneAndCylinder(const Surface& cylinder, const Surface& plane,
                                             const Surface& other) const;
  Relation TorusTangentToTori(const Surface& torus, const Surface& b, const Surface& c) const;

  // position_corners.cpp: between two planes, and a torus between two cones or cylinders.
  Relation ConeInCorner(const Surface& cone, const Surface& b, const Surface& c) const;
  Relation CylinderInCorner(const Surface& cylinder, const Surface& b, const Surface& c) const;
  Relation TorusAxisOnCorner(const Surface& torus, const Surface& b, const Surface& c) const;
  Relation InCornerByPairs(const Surface& working, const Surface& b, const Surface& c) const;
  Relation TorusBetweenAxesByPairs(const Surface& torus, const Surface& b, const Surface& c) const;

  // position_joints.cpp: balls, blends and elbows. "Ruled" is a cone or a cylinder.
  Relation SphereAtCylinderJoint(const Surface& sphere, const Surface& b, const Surface& c) const;
  Relation SphereAtCylinderTorusJoint(const Surface& sphere, const Surface& cylinder,
                                      const Surface& torus) const;
  Relation SphereAtTorusJoint(const Surface& sphere, const Surface& b, const Surface& c) const;
  // Related to `first`, and from where that puts it to `second`.
  Relation InSequence(const Surface& working, const Surface& first, const Surface& second) const;
  Relation TorusWithRuledAndSphere(const Surface& torus, const Surface& ruled,
                                   const Surface& sphere) const;
  Relation TorusWithConeAndTorus(const Surface& torus, const Surface& cone,
                                 const Surface& other) const;
  Relation TorusWithPlaneAndTorus(const Surface& torus, const Surface& plane,
                                  const Surface& other) const;
  Relation TorusWithSphereAndTorus(const Surface& torus, const Surface& sphere,
                                   const Surface& other) const;
  Relation TorusThroughSphereCentres(const Surface& torus, const Surface& b,
                                     const Surface& c) const;
  Relation TorusWithTwoCylinders(const Surface& torus, const Surface& b, const Surface& c) const;
  Relation TorusWithCylinderAndTorus(const Surface& torus, const Surface& cylinder,
                                     const Surface& other) const;
  Relation CylinderBetweenTwoTori(const Surface& cylinder, const Surface& b,
                                  const Surface& c) const;
};

}  // namespace qmr
