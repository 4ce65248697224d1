/*
 * Intersects lines and segments with spheres, cylinders and capsules, finds the nearest point of a
 * cone, and encloses points and spheres in larger spheres. The line tests find the point nearest
 * to the centre or axis and step half a chord to either side, which takes unit directions. The
 * capsule test builds on these, merging the crossings of its two end spheres and its barrel into
 * one interval along the segment.
 */
#include "core/math/geometry/quadric.h"

#include <algorithm>
#include <cmath>

namespace qmr {

bool LineSphereIntersect(const Vector3& p, const Vector3& direction, const Vector3& centre,
                         double radius, Vector3& entry, Vector3& exit) {
  entry = exit = {};
  const Vector3 foot = ProjectPointToLine(centre, p, direction);
  const double half_chord_squared = Square(radius) - VectorDistanceSquared(foot, centre);
  if (half_chord_squared < -kLinearResolutionSquared) return false;
  // A line that misses by no more than the tolerance above counts as tangent, and both points fall
  // on the foot. With radius 5 and a foot 3 from the centre, the half chord is 4.
  const double half_chord =
      half_chord_squared < kZeroLengthSquared ? 0 : std::sqrt(half_chord_squared);
  entry = foot - half_chord * direction;
  exit = foot + half_chord * direction;
  return true;
}

bool LineCylinderIntersect(const Vector3& p, const Vector3& direction, const Vector3& axis_point,
                           const Vector3& axis, double radius, Vector3& entry, Vector3& exit) {
  entry = exit = {};
  Vector3 nearest, on_axis;
  bool parallel = false;
  const double offset =
      LineLineClosestPoints(p, direction, axis_point, axis, nearest, on_axis, parallel);
  // The determinant of two parallel directions may be a rounding error rather than 0.
  const double sine = VectorLength(VectorCross(direction, axis));
  // A line parallel to the axis is refused even when it runs inside the cylinder, as it has no
  // crossings to return.
  if (parallel || sine < kZeroLength || radius - offset < -kLinearResolution) return false;
  // Dividing by the sine stretches the chord for a slanted line: radius 5, offset 3 and 30 degrees
  // to the axis give 4 / 0.5 = 8.
  const double half_chord =
      radius - offset < kZeroLength ? 0 : std::sqrt(Square(radius) - Square(offset)) / sine;
  entry = nearest - half_chord * direction;
  exit = nearest + half_chord * direction;
  return true;
}

bool SegmentSphereCrossing(const Vector3& a, const Vector3& b, const Vector3& centre, double radius,
                           Vector3& point) {
  point = {};
  const auto is_inside = [&](const Vector3& p) {
    return VectorDistanceSquared(p, centre) < Square(radius);
  };
  // Needs one end strictly inside and the other not. A segment that enters and leaves again has
  // both ends outside, and gives false.
  if (is_inside(a) == is_inside(b)) return false;
  const Vector3& inner = is_inside(a) ? a : b;
  const Vector3 direction = VectorUnit((is_inside(a) ? b : a) - inner);
  // How far the inner end already is beyond the line's nearest point to the centre; negative when
  // it is short of it. With radius 5 and the inner end 3 beyond a foot at the centre, the half
  // chord is 5 and the step outward 2.
  const double past_foot = VectorDot(inner - centre, direction);
  const double discriminant =
      Square(past_foot) - (VectorDistanceSquared(inner, centre) - Square(radius));
  const double half_chord = discriminant < kZeroLengthSquared ? 0 : std::sqrt(discriminant);
  point = inner + (half_chord - past_foot) * direction;
  return true;
}

bool SegmentRangeInCapsule(const Segment& spine, double radius, const Segment& segment,
                           Interval& range) {
  range = {};
  if (SegmentSegmentDistance(spine, segment) > radius) return false;
  const Vector3 axis = VectorUnit(spine.end - spine.start);
  const Vector3 direction = VectorUnit(segment.end - segment.start);

  // The capsule is convex, so the line is inside it between its outermost crossings.
  Interval inside{kModelSize, -kModelSize};
  const auto add_crossing = [&](const Vector3& point) {
    const double along = VectorDot(point - segment.start, direction);
    inside = {std::min(inside.low, along), std::max(inside.high, along)};
  };
  Vector3 crossings[2];
  for (const Vector3& cap : {spine.start, spine.end}) {
    if (LineSphereIntersect(segment.start, direction, cap, radius, crossings[0], crossings[1])) {
      std::ranges::for_each(crossings, add_crossing);
    }
  }
  if (LineCylinderIntersect(segment.start, direction, spine.start, axis, radius, crossings[0],
                            crossings[1])) {
    const Interval barrel{0, VectorDistance(spine.start, spine.end)};
    for (const Vector3& point : crossings) {
      // The cylinder is endless, so only its crossings between the spine's ends belong to the
      // capsule.
      if (barrel.Contains(VectorDot(point - spine.start, axis), kZeroLength)) add_crossing(point);
    }
  }

  const double length = VectorDistance(segment.start, segment.end);
  if (inside.low > length + kZeroLength || inside.high < -kZeroLength) return false;
  // Clipped to the segment, as fractions: crossings at -2 and 4 on a length of 10 give 0 to 0.4.
  range = {std::max(0.0, inside.low / length), std::min(1.0, inside.high / length)};
  return true;
}

bool ClosestPointOnCone(const Vector3& p, const Vector3& apex, const Vector3& axis,
                        double half_angle, Vector3& point) {
  const Vector3 w = p - apex;
  const double sine = std::sin(half_angle);
  // The apex is nearest once p is more than 90 degrees plus the half angle away from the axis:
  // beyond 120 degrees for a half angle of 30.
  if (PointsCoincide(p, apex) || -VectorLength(w) * sine - VectorDot(w, axis) > kLinearResolution) {
    point = apex;
    return true;
  }
  const Vector3 radial = p - ProjectPointToLine(p, apex, axis);
  // On the axis every generator is equally near, so there is no single answer and the result is
  // false.
  const bool off_axis = VectorLengthSquared(radial) >= kLinearResolutionSquared;
  const Vector3 generator = sine * VectorUnit(radial) + std::cos(half_angle) * axis;
  point = off_axis ? ProjectPointToLine(p, apex, generator) : Vector3{};
  return off_axis;
}

bool SphereGrowToPoint(Vector3& centre, double& radius, const Vector3& p) {
  const double distance = VectorDistance(centre, p);
  if (radius > distance || distance == 0) return false;
  // The new sphere spans from the old one's far side to p. Centre 0, radius 1 and p at 3 give a
  // far side of -1, then centre 1 and radius 2.
  const Vector3 far_side = centre + (radius / distance) * (centre - p);
  centre = PointMidpoint(far_side, p);
  radius = (distance + radius) / 2;
  return true;
}

bool SphereEnclosingTwoSpheres(const Vector3& c1, double r1, const Vector3& c2, double r2,
                               Vector3& centre, double& radius) {
  if (r1 < 0 || r2 < 0) {
    centre = {};
    radius = 0;
    return false;
  }
  const double distance = VectorDistance(c1, c2);
  // True when the smaller sphere sticks out of the larger. Radius 1 at 0 and radius 2 at 5 give
  // radius 4 and centre 3, which spans -1 to 7. The second condition keeps the division by the
  // distance away from 0.
  if (std::min(r1, r2) + distance > std::max(r1, r2) && distance >= kZeroLength) {
    radius = (distance + r1 + r2) / 2;
    centre = c1 + (c2 - c1) * (radius - r1) / distance;
  } else {
    radius = std::max(r1, r2);
    centre = r1 > r2 ? c1 : c2;
  }
  return true;
}

double EnclosingRadiusOfTwoSpheres(const Vector3& c1, double r1, const Vector3& c2, double r2) {
  const double distance = VectorDistance(c1, c2);
  return std::min(r1, r2) + distance > std::max(r1, r2) ? (distance + r1 + r2) / 2
                                                        : std::max(r1, r2);
}

}  // namespace qmr
