/*
 * Turns candidate places into a Relation: intersections supply points, MoveToNearest picks one and
 * MoveTo makes the move. The two ring functions try touching from outside before touching from
 * inside, and return the first relation that holds. RestsOn and LevelledCentres move nothing; they
 * test or prepare surfaces for the callers.
 */
#include "core/solver/relations/position/placement.h"

#include <algorithm>
#include <ranges>

#include "core/math/geometry/circle.h"
#include "core/math/geometry/linear.h"

namespace qmr {
namespace {

// How far apart the centres of two rings are that touch from outside, and from inside.
std::array<double, 2> TouchingDistances(const Ring& a, const Ring& b) {
  // Radii 5 and 2 give 7 and 3. The order matters, since the callers stop at the first distance
  // that works.
  return {a.radius + b.radius, std::abs(a.radius - b.radius)};
}

}  // namespace

Relation MoveToNearest(const Vector3& point, std::span<const Vector3> targets) {
  if (targets.empty()) return kViolatedRelation;
  // min keeps the first of equal elements, so the reversed view makes the last target win a tie.
  // It must not be given an empty range, hence the check above.
  return MoveTo(point,
                std::ranges::min(targets | std::views::reverse, {}, [&](const Vector3& target) {
                  return VectorDistanceSquared(point, target);
                }));
}

Relation MoveOntoAxisAt(const Vector3& point, const AnalyticSurface& surface, double height) {
  const Vector3 rise = surface.axis * height;
  return MoveToNearest(point, std::array{surface.location + rise, surface.location - rise});
}

Relation MoveToTouchRings(const Ring& ring, const Ring& b, const Ring& c, const Vector3& axis) {
  for (const double from_b : TouchingDistances(ring, b)) {
    for (const double from_c : TouchingDistances(ring, c)) {
      // A ring that touches b has its centre on a circle of radius from_b about b's centre, and
      // likewise for c, so the candidates are where those circles cross.
      const Relation relation = MoveToNearest(
          ring.centre,
          PointsOf(CircleCircleIntersect, b.centre, axis, from_b, c.centre, axis, from_c));
      if (relation.holds()) return relation;
    }
  }
  return kViolatedRelation;
}

Relation MoveToTouchLineAndRing(const Ring& ring, const Vector3& on_line, const Vector3& along,
                                const Vector3& across, const Ring& other, const Vector3& axis) {
  for (const double distance : TouchingDistances(ring, other)) {
    std::vector<Vector3> places;
    for (const double offset : {ring.radius, -ring.radius}) {
      std::ranges::copy(PointsOf(LineCircleIntersect, on_line + across * offset, along,
                                 other.centre, axis, distance),
                        std::back_inserter(places));
    }
    // MoveToNearest gives ties to the last target. Reversed, that is the first one found, on the
    // side `across` points to.
    std::ranges::reverse(places);
    if (const Relation relation = MoveToNearest(ring.centre, places); relation.holds())
      return relation;
  }
  return kViolatedRelation;
}

std::array<Vector3, 2> LevelledCentres(const AnalyticSurface& a, const AnalyticSurface& b,
                                       const Vector3& axis) {
  return {PointMidpoint(a.location, ProjectPointToPlane(a.location, b.location, axis)),
          PointMidpoint(b.location, ProjectPointToPlane(b.location, a.location, axis))};
}

bool RestsOn(const AnalyticSurface& pipe, const AnalyticSurface& floor, double tube) {
  const bool flat = pipe.kind == QK_CLASS_torus ? AreParallel(floor.axis, pipe.axis)
                                                : VectorsPerpendicular(floor.axis, pipe.axis);
  return flat && LengthsAgree(TubeOf(pipe), tube) &&
         LengthsAgree(VectorDistance(pipe.location, floor.FootOnPlane(pipe.location)),
                      TubeOf(pipe));
}

}  // namespace qmr
