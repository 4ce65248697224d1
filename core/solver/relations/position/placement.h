// The moves that the position relations end in. Each takes a point of the surface to be corrected.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/solver/relations/relation.h"

namespace qmr {

using RelationComparer::MoveToDistance;

// Violated when there is no target.
inline Relation MoveTo(const Vector3& point, const std::optional<Vector3>& target) {
  return target ? MoveToDistance(point, *target, 0) : kViolatedRelation;
}

// To the nearest of the targets; of equals, the last.
Relation MoveToNearest(const Vector3& point, std::span<const Vector3> targets);

// To the nearer of the two points of the surface's axis at that height from its location.
Relation MoveOntoAxisAt(const Vector3& point, const AnalyticSurface& surface, double height);

// A circle about the same axis as the others that it is compared with.
struct Ring {
  Vector3 centre;
  double radius;
};

// Moves a ring to where it touches two others, from outside or inside.
Relation MoveToTouchRings(const Ring& ring, const Ring& b, const Ring& c, const Vector3& axis);

// Moves a ring to where it touches a line, from either side, and another ring. `across` is square
// to the line, in their plane.
Relation MoveToTouchLineAndRing(const Ring& ring, const Vector3& on_line, const Vector3& along,
                                const Vector3& across, const Ring& other, const Vector3& axis);

// The points that one of the circle intersections finds: `intersect(args..., p, q, count)`.
template <class Intersect, class... Args>
std::vector<Vector3> PointsOf(const Intersect& intersect, const Args&... args) {
  std::vector<Vector3> points(2);
  int count = 0;
  const bool found = intersect(args..., points[0], points[1], count);
  points.resize(found ? count : 0);
  return points;
}

// The centres of two tori, brought into one plane square to `axis` as far as halfway each.
std::array<Vector3, 2> LevelledCentres(const AnalyticSurface& a, const AnalyticSurface& b,
                                       const Vector3& axis);

// The bore of a pipe (a cylinder) or an elbow (a torus).
inline double TubeOf(const AnalyticSurface& pipe) {
  return pipe.kind == QK_CLASS_torus ? pipe.minor_radius : pipe.radius;
}

// Whether a pipe or elbow has that bore and lies flat on the plane.
bool RestsOn(const AnalyticSurface& pipe, const AnalyticSurface& floor, double tube);

}  // namespace qmr
