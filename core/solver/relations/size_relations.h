#pragma once

#include "core/solver/relations/relation_family.h"

namespace qmr {

// The radii of cylinders, spheres and tori against the sizes that their neighbours imply.
// Corrections are scalings about one point.
class SizeRelations : public RelationFamily {
 public:
  SizeRelations(int version, const Vector3& fixed_point)
      : RelationFamily(version), fixed_point_(fixed_point) {}

  Relation RelatePair(const Surface& working, const Surface& other) const;
  // Only what the two others demand together.
  Relation RelateTriple(const Surface& working, const Neighbours& others) const;

  // Each picks one relation for all the others. Two cylinders are compared, but never changed.
  Relation RelatePairByPriority(const Surface& working, const Surface& other) const;
  Relation RelateTwoByPriority(const Surface& working, const Neighbours& others) const;
  Relation RelateThreeByPriority(const Surface& working, const Neighbours& others) const;

 private:
  // Scales `radius` to the first of the targets that it is near.
  Relation Match(double radius, std::initializer_list<double> targets) const;
  Relation RelateTo(const Surface& working, std::initializer_list<Neighbours::Pick> choices) const;

  Relation CylinderCylinder(const Surface& a, const Surface& b) const;
  Relation CylinderTorus(const Surface& cylinder, const Surface& torus) const;
  Relation SphereCylinder(const Surface& sphere, const Surface& cylinder) const;
  Relation SphereTorus(const Surface& sphere, const Surface& torus) const;
  Relation TorusTorus(const Surface& a, const Surface& b) const;
  Relation ConcentricTori(const Surface& a, const Surface& b) const;
  Relation CrossedTori(const Surface& a, const Surface& b) const;

  Relation CylinderWithTwoPlanes(const Surface& cylinder, const Surface& a, const Surface& b) const;
  Relation CylinderWithPlaneAndCylinder(const Surface& cylinder, const Surface& plane,
                                        const Surface& other) const;
  Relation CylinderWithTwoCylinders(const Surface& cylinder, const Surface& a,
                                    const Surface& b) const;
  Relation SphereWithTwoTori(const Surface& sphere, const Surface& a, const Surface& b) const;
  Relation TorusWithCylinderAndPlane(const Surface& torus, const Surface& cylinder,
                                     const Surface& plane) const;
  Relation TorusWithConeAndPlane(const Surface& torus, const Surface& cone,
                                 const Surface& plane) const;
  Relation BlendByBisector(const Surface& torus, const Surface& cone, const Surface& plane) const;
  Relation BlendByProportion(const Surface& torus, const Surface& cone, const Surface& plane) const;

  Vector3 fixed_point_;
};

}  // namespace qmr
