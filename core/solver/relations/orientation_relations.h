/*
 * Declares the rule set for directions, one method for each combination of classes, on top of
 * RelationFamily. A caller builds it for one release and one centre, then asks either for separate
 * pair and joint relations or, through the ByPriority methods, for a single relation that stands
 * for all neighbours. The methods are const and keep no results, so they may be called in any
 * order.
 */
#pragma once

#include "core/solver/relations/relation_family.h"

namespace qmr {

// The directions of normals and axes: parallel, square, coplanar, at a cone's angle. Corrections
// are rotations about a line through the centre. Spheres take no part.
class OrientationRelations : public RelationFamily {
 public:
  // The centre is fixed for the object's life. Use a new object for another working point, as the
  // corrections depend on it.
  OrientationRelations(int version, const Vector3& centre)
      : RelationFamily(version), centre_(centre) {}

  // `working` is the surface being judged; `other` is its neighbour.
  Relation RelatePair(const Surface& working, const Surface& other) const;
  // Only what the two others demand together.
  Relation RelateTriple(const Surface& working, const Neighbours& others) const;

  // Each picks one relation for all the others.
  Relation RelatePairByPriority(const Surface& working, const Surface& other) const {
    // With one neighbour there is nothing to choose, so this is the plain pair rule.
    return RelatePair(working, other);
  }
  // Falls back on RelateThreeByPriority when no special case for two neighbours applies.
  Relation RelateTwoByPriority(const Surface& working, const Neighbours& others) const;
  Relation RelateThreeByPriority(const Surface& working, const Neighbours& others) const;

 private:
  // Takes the angle in radians. Every direct comparison in this class goes through here, so all
  // corrections share one fixed point and can follow one another without shifting it.
  Relation Match(const Vector3& direction, const Vector3& other, double angle) const {
    return RelationComparer::MatchAngle(direction, other, angle, centre_);
  }
  Relation ParallelOrSquare(const Surface& a, const Surface& b) const;
  // The angles are alternatives: meeting one of them is enough.
  Relation CoplanarThenAtAngle(const Surface& a, const Surface& b,
                               std::initializer_list<double> angles) const;
  Relation RelateToFirstOf(const Surface& working, const Neighbours& others,
                           std::initializer_list<QK_CLASS_t> classes) const;

  Relation PlanePlane(const Surface& a, const Surface& b) const;
  Relation PlaneCylinder(const Surface& plane, const Surface& cylinder) const;
  Relation PlaneCone(const Surface& plane, const Surface& cone) const;
  Relation PlaneTorus(const Surface& plane, const Surface& torus) const;
  Relation CylinderCylinder(const Surface& a, const Surface& b) const;
  Relation CylinderTorus(const Surface& cylinder, const Surface& torus) const;
  Relation ConeCylinder(const Surface& cone, const Surface& cylinder) const;
  Relation ConeCone(const Surface& a, const Surface& b) const;
  Relation ConeTorus(const Surface& cone, const Surface& torus) const;
  Relation TorusTorus(const Surface& a, const Surface& b) const;

  Relation PlaneWithTwoCylinders(const Surface& plane, const Surface& a, const Surface& b) const;
  Relation CylinderWithTwoPlanes(const Surface& cylinder, const Surface& a, const Surface& b) const;
  Relation CylinderWithTwoCylinders(const Surface& cylinder, const Surface& a,
                                    const Surface& b) const;
  Relation CylinderWithTwoTori(const Surface& cylinder, const Surface& a, const Surface& b) const;
  Relation ConeWithTwoPlanes(const Surface& cone, const Surface& a, const Surface& b) const;
  Relation ConeWithPlaneAndCone(const Surface& cone, const Surface& plane,
                                const Surface& other) const;
  // A torus or a cone.
  Relation RingWithTwoPlanes(const Surface& ring, const Surface& a, const Surface& b) const;

  // The point that corrections leave in place.
  Vector3 centre_;
};

}  // namespace qmr
