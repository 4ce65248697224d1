// A surface in the corner of two planes, and a torus in the corner of two axes.
#include <algorithm>

#include "core/math/geometry/linear.h"
#include "core/math/solver_tolerances.h"
#include "core/solver/relations/position/placement.h"
#include "core/solver/relations/position/position_relations.h"

namespace qmr {
namespace {

// What one neighbour asks of the working surface, and the direction in which that can be had
// without upsetting the other.
struct Demand {
  Relation relation;
  Vector3 free_direction;

  Vector3 move() const { return relation.corrected() ? relation.frame.translation() : Vector3{}; }
};

// Each demand is met by sliding along its free direction, however far that takes. The releases
// that combine so report a correction even when neither demand can be met, and then the frame
// moves nothing.
Relation CombineBySliding(const Demand& first, const Demand& second) {
  Vector3 total;
  for (const Demand& demand : {first, second}) {
    if (!demand.relation.corrected()) continue;
    const Vector3 move = demand.move();
    total += demand.free_direction *
             (VectorLength(move) / VectorDot(demand.free_direction, VectorUnit(move)));
  }
  return {RelationCode::kCorrected, SurfaceFrame::Translation(total)};
}

// The same for what the demands ask across the line `corner`, with no step beyond the tolerance.
// `total` is the move along that line.
Relation CombineByClampedSteps(const Demand& first, const Demand& second, const Vector3& corner,
                               Vector3 total) {
  const double limit = SolverTolerances().linear;
  for (const Demand& demand : {first, second}) {
    const Vector3 move = VectorAcross(demand.move(), corner);
    const double gain = VectorDot(demand.free_direction, VectorUnit(move));
    if (VectorLength(move) <= kLinearResolution || std::abs(gain) <= kAngularResolution) continue;
    total += demand.free_direction * std::clamp(VectorLength(move) / gain, -limit, limit);
  }
  if (PointsCoincide(total, {})) return kViolatedRelation;
  return {RelationCode::kCorrected, SurfaceFrame::Translation(VectorClampLength(total, limit))};
}

Vector3 Along(const Demand& demand, const Vector3& direction) {
  return direction * VectorDot(demand.move(), direction);
}

// Onto the line in which two planes meet.
Relation MoveOntoCorner(const Vector3& point, const AnalyticSurface& b, const AnalyticSurface& c) {
  Vector3 origin, direction;
  if (AreParallel(b.axis, c.axis) ||
      !PlanePlaneIntersect(b.location, b.axis, c.location, c.axis, origin, direction)) {
    return kViolatedRelation;
  }
  return MoveTo(point, ProjectPointToLine(point, origin, direction));
}

}  // namespace

Relation PositionRelations::ConeInCorner(const Surface& cone, const Surface& b,
                                         const Surface& c) const {
  return From(16, 0) ? MoveOntoCorner(cone.apex(), b, c) : InCornerByPairs(cone, b, c);
}

Relation PositionRelations::CylinderInCorner(const Surface& cylinder, const Surface& b,
                                             const Surface& c) const {
  if (!From(16, 0)) return InCornerByPairs(cylinder, b, c);
  const auto offset_to_axis = [&](Surface plane) {
    const Vector3 foot = plane.FootOnPlane(cylinder.location);
    const bool in_front = VectorDot(cylinder.location - foot, plane.axis) > 0;
    plane.location = foot + plane.axis * (in_front ? cylinder.radius : -cylinder.radius);
    return plane;
  };
  return MoveOntoCorner(cylinder.location, offset_to_axis(b), offset_to_axis(c));
}

Relation PositionRelations::TorusAxisOnCorner(const Surface& torus, const Surface& b,
                                              const Surface& c) const {
  if (!AreParallel(UnitCross(b.axis, c.axis), torus.axis)) return kViolatedRelation;
  return MoveOntoCorner(torus.location, b, c);
}

// Releases before 16.0 combine the relations with each plane alone: by sliding at first, and from
// 15.1 by clamped steps.
Relation PositionRelations::InCornerByPairs(const Surface& working, const Surface& b,
                                            const Surface& c) const {
  const Vector3 corner = UnitCross(b.axis, c.axis);
  const Demand of_b{Pair(working, b), UnitCross(corner, c.axis)},
      of_c{Pair(working, c), UnitCross(corner, b.axis)};
  const Relation both = BothRelations(of_b.relation, of_c.relation);
  const bool parallel = AreParallel(b.axis, c.axis);
  if (both.exact()) return both;
  if (!From(15, 1)) return parallel ? of_b.relation : CombineBySliding(of_b, of_c);
  if (both.violated()) return both;
  if (parallel) return EitherRelation(of_b.relation, of_c.relation);
  const Vector3 along =
      VectorClampLength(Along(of_b, corner) + Along(of_c, corner), SolverTolerances().linear);
  return CombineByClampedSteps(of_b, of_c, corner, along);
}

// The same for a torus with two cones, or in those releases with two cylinders.
Relation PositionRelations::TorusBetweenAxesByPairs(const Surface& torus, const Surface& b,
                                                    const Surface& c) const {
  const Demand of_b{Pair(torus, b), c.axis}, of_c{Pair(torus, c), b.axis};
  const Relation both = BothRelations(of_b.relation, of_c.relation);
  const bool clamped = From(15, 1);
  if (both.exact() || (clamped && both.violated())) return both;
  if (AreParallel(b.axis, c.axis))
    return clamped ? EitherRelation(of_b.relation, of_c.relation) : of_b.relation;

  const Vector3 normal = UnitCross(b.axis, c.axis);
  if (std::abs(VectorDot(b.location - c.location, normal)) >= kLinearResolution) {
    return ArePerpendicular(b.axis, c.axis) ? InSequence(torus, b, c) : kViolatedRelation;
  }
  if (!LengthsAgree(b.radius, c.radius)) return kViolatedRelation;
  if (!clamped) return CombineBySliding(of_b, of_c);
  return CombineByClampedSteps(of_b, of_c, normal,
                               VectorMeanProjection(Along(of_b, normal), Along(of_c, normal)));
}

}  // namespace qmr
