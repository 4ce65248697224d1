/*
 * Finds where circles meet lines, planes and other circles, and builds tangents and circumscribed
 * circles on the same steps. The intersection functions pack their arguments into a Circle, let a
 * Meet function work out a Meeting, and have Deliver copy it to the outputs. The general cases
 * hand over to the planar ones: MeetLine to MeetLineInPlane, and MeetCircle to MeetCircleInPlane.
 * Line directions and normals must be unit vectors, because lengths are measured along them
 * without rescaling.
 */
#include "core/math/geometry/circle.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/math/geometry/linear.h"

namespace qmr {
namespace {

constexpr int kProjectionRounds = 5;

// A line that crosses the plane this close to the circle meets it there, with no refinement.
constexpr double kExactCrossingSquared = 1e-60;

// The points that an intersection has found.
struct Meeting {
  Meeting() = default;
  // Left implicit so that a Meet function can return a bare point as a meeting of one.
  Meeting(const Vector3& only) : first(only), count(1) {}
  Meeting(const Vector3& first, const Vector3& second) : first(first), second(second), count(2) {}

  // Writes the outputs on a miss too, so no values from an earlier call survive. With one point,
  // p2 gets the default vector.
  bool Deliver(Vector3& p1, Vector3& p2, int& found) const {
    p1 = first;
    p2 = second;
    found = count;
    return count > 0;
  }

  Vector3 first, second;
  int count = 0;
};

struct Circle {
  Vector3 centre, normal;
  double radius;
};

// Drops the centre onto the line and steps half a chord either way from that foot. With radius 5
// and offset 3 the step is 4. The point farther along the direction comes first, an order that
// callers of LineCircleIntersect rely on.
Meeting MeetLineInPlane(const Circle& circle, const Vector3& p, const Vector3& direction) {
  const auto& [centre, normal, radius] = circle;
  const Vector3 foot = ProjectPointToLine(centre, p, direction);
  // The line lies in the circle's plane if it runs square to the normal and one of its points,
  // here the foot, is in the plane.
  if (!VectorsPerpendicular(direction, normal) || !PointOnPlane(foot, centre, normal)) return {};
  const double offset = VectorDistance(foot, centre);
  // A miss of exactly the resolution is a miss: taken as a crossing, its half chord would be the
  // root of a negative number.
  if (offset - radius >= kLinearResolution) return {};
  if (radius - offset >= kLinearResolution) {
    const Vector3 half_chord = std::sqrt(Square(radius) - Square(offset)) * direction;
    return {foot + half_chord, foot - half_chord};
  }
  // A touching line this near the centre means a circle about as small as the resolution, and
  // dividing by the offset would be unstable.
  if (offset < kLinearResolution) return PointMidpoint(foot, centre);
  // Lies (offset + radius) / 2 from the centre, halfway between the foot and the circle, which
  // shares the error between the two curves.
  return centre + (foot - centre) * (0.5 + radius / (2 * offset));
}

// Starts where the line crosses the plane, then projects to and fro between line and circle until
// the two points settle. Outside the planar case it gives one point at most.
Meeting MeetLine(const Circle& circle, const Vector3& p, const Vector3& direction) {
  const auto& [centre, normal, radius] = circle;
  Vector3 on_line, on_circle;
  bool parallel = false;
  if (!LinePlaneIntersect(p, direction, centre, normal, on_line, parallel)) return {};
  // This has to come before the search for a nearest point: for a line within the plane, on_line
  // is merely p and not a crossing.
  if (parallel) return MeetLineInPlane(circle, p, direction);
  if (!ClosestPointOnCircle(on_line, centre, normal, radius, on_circle)) return {};
  if (VectorDistanceSquared(on_line, on_circle) < kExactCrossingSquared) {
    return PointMidpoint(on_line, on_circle);
  }

  // A shallow line may pass nearest to the circle some way from where it crosses the plane.
  for (int round = 0; round < kProjectionRounds; ++round) {
    on_line = ProjectPointToLine(on_circle, p, direction);
    Vector3 nearer;
    // On the axis no point of the circle is nearest, so the search stops and the last on_circle
    // goes to the final test.
    if (!ClosestPointOnCircle(on_line, centre, normal, radius, nearer)) break;
    on_circle = nearer;
    if (VectorDistanceSquared(on_line, on_circle) < kZeroLengthSquared) break;
  }
  return PointsCoincide(on_line, on_circle) ? PointMidpoint(on_line, on_circle) : Meeting{};
}

// Finds the line common to the two planes and cuts the circle with it. The sine of the angle
// between the planes turns heights above the other plane into distances within the circle's own.
Meeting MeetPlane(const Circle& circle, const Vector3& origin, const Vector3& plane_normal,
                  bool& coplanar) {
  const auto& [centre, normal, radius] = circle;
  const Vector3 common = VectorCross(normal, plane_normal);
  const double sine = VectorLength(common);
  const double height = VectorDot(centre - origin, plane_normal);
  coplanar = false;
  // The circle rises and falls by sine * radius about its centre. With sine 0.5 and radius 4 it
  // reaches 2 either way, so a centre at height 3 is a miss.
  if (std::abs(height) - sine * radius > kLinearResolution) return {};
  // Set before the return for parallel planes, so that the caller can tell a circle in the plane
  // from one beside it.
  coplanar = sine < kLinearResolution && PointOnPlane(centre, origin, plane_normal);
  if (sine < kLinearResolution) return {};

  const double offset = std::abs(height / sine);
  // The part of plane_normal across normal has length sine, so the whole step has length height /
  // sine. It stays in the circle's plane and ends on the other one.
  const Vector3 foot = centre - VectorAcross(plane_normal, normal) * height / Square(sine);
  // Touching is tested before missing, as a line just outside the circle still counts as a
  // contact.
  if (std::abs(radius - offset) < kLinearResolution) return foot;
  if (radius < offset) return {};
  const Vector3 half_chord = std::sqrt(Square(radius) - Square(offset)) * VectorUnit(common);
  return {foot + half_chord, foot - half_chord};
}

// Compares the distance of the centres with the sum and the difference of the radii. A positive
// gap_outside means circles apart, a positive gap_inside one within the other: radii 5 and 1 at
// distance 2 give gap_inside 2.
Meeting MeetCircleInPlane(const Circle& one, const Circle& other) {
  const auto& [c1, n1, r1] = one;
  const auto& [c2, n2, r2] = other;
  if (VectorAngle(n1, n2) > kAngularResolution || !PointOnPlane(c2, c1, n1)) return {};
  const double distance = VectorDistance(c1, c2);
  const double gap_outside = distance - (r1 + r2);
  const double gap_inside = std::abs(r1 - r2) - distance;
  // Gaps of exactly the resolution are misses too, for the same reason as for a line.
  if (distance < kLinearResolution || gap_outside >= kLinearResolution) return {};

  const Vector3 u = (c2 - c1) / distance;
  if (gap_outside > -kLinearResolution) return PointMidpoint(c1 + r1 * u, c2 - r2 * u);
  if (gap_inside >= kLinearResolution) return {};
  if (gap_inside > -kLinearResolution) {
    // Circles that touch from inside do so beyond the smaller one's centre, seen from the larger
    // one's.
    const Vector3 side = r1 >= r2 ? u : -u;
    return PointMidpoint(c1 + r1 * side, c2 + r2 * side);
  }
  // How far from c1 towards c2 the common chord lies. Radii 13 and 15 at distance 14 give (-4 +
  // 14) / 2 = 5, and half the chord is then 12.
  const double along = ((r1 - r2) * (r1 + r2) / distance + distance) / 2;
  // Circles that cross by little more than the resolution can round `along` past r1.
  const Vector3 across = std::sqrt(std::max(Square(r1) - Square(along), 0.0)) * VectorCross(n1, u);
  // Rescaling to r1 keeps both points on the first circle even where the root was clamped to 0.
  return {c1 + r1 * VectorUnit(along * u + across), c1 + r1 * VectorUnit(along * u - across)};
}

// Cuts each circle with the plane of the other. Both results lie on the line common to the planes,
// so the circles meet where the results agree.
Meeting MeetCircle(const Circle& one, const Circle& other) {
  bool coplanar = false;
  const Meeting a = MeetPlane(one, other.centre, other.normal, coplanar);
  // Must be read before the second MeetPlane, which overwrites the flag.
  if (coplanar) return MeetCircleInPlane(one, other);
  Meeting b = MeetPlane(other, one.centre, one.normal, coplanar);
  if (a.count == 0 || a.count != b.count) return {};
  if (a.count == 1)
    return PointsCoincide(a.first, b.first) ? PointMidpoint(a.first, b.first) : Meeting{};

  const auto agree = [&] {
    return PointsCoincide(a.first, b.first) && PointsCoincide(a.second, b.second);
  };
  // The second call crosses the normals in the opposite order, so its points normally come in
  // reverse.
  if (!agree()) std::swap(b.first, b.second);
  if (!agree()) return {};
  return {PointMidpoint(a.first, b.first), PointMidpoint(a.second, b.second)};
}

}  // namespace

bool ClosestPointOnCircle(const Vector3& p, const Vector3& centre, const Vector3& normal,
                          double radius, Vector3& point) {
  const Vector3 radial = ProjectPointToPlane(p, centre, normal) - centre;
  const bool off_axis = VectorLengthSquared(radial) >= kZeroLengthSquared;
  // Stretches the radial vector to the radius: one of length 2 becomes 5 long when multiplied by
  // 2.5.
  point = off_axis ? centre + radial * (radius / VectorLength(radial)) : Vector3{};
  return off_axis;
}

// Takes the height above the plane and the gap to the radius as legs of a right triangle. For
// radius 5, a point 4 up and 8 from the axis has legs 4 and 3, hence distance 5. Points on the
// axis need no special case.
double DistanceToCircle(const Vector3& p, const Vector3& centre, const Vector3& normal,
                        double radius) {
  return std::sqrt(Square(VectorDot(p - centre, normal)) +
                   Square(DistanceToLine(p, centre, normal) - radius));
}

bool LineCircleIntersect(const Vector3& p, const Vector3& direction, const Vector3& centre,
                         const Vector3& normal, double radius, Vector3& q1, Vector3& q2,
                         int& count) {
  return MeetLineInPlane({centre, normal, radius}, p, direction).Deliver(q1, q2, count);
}

bool LineSpaceCircleIntersect(const Vector3& p, const Vector3& direction, const Vector3& centre,
                              const Vector3& normal, double radius, Vector3& q1, Vector3& q2,
                              int& count) {
  return MeetLine({centre, normal, radius}, p, direction).Deliver(q1, q2, count);
}

bool CirclePlaneIntersect(const Vector3& centre, const Vector3& normal, double radius,
                          const Vector3& plane_point, const Vector3& plane_normal, Vector3& p1,
                          Vector3& p2, int& count, bool& coplanar) {
  return MeetPlane({centre, normal, radius}, plane_point, plane_normal, coplanar)
      .Deliver(p1, p2, count);
}

bool CircleCircleIntersect(const Vector3& c1, const Vector3& n1, double r1, const Vector3& c2,
                           const Vector3& n2, double r2, Vector3& p1, Vector3& p2, int& count) {
  return MeetCircleInPlane({c1, n1, r1}, {c2, n2, r2}).Deliver(p1, p2, count);
}

bool SpaceCircleCircleIntersect(const Vector3& c1, const Vector3& n1, double r1, const Vector3& c2,
                                const Vector3& n2, double r2, Vector3& p1, Vector3& p2,
                                int& count) {
  return MeetCircle({c1, n1, r1}, {c2, n2, r2}).Deliver(p1, p2, count);
}

bool CircleTangentsFromPoint(const Vector3& p, const Vector3& centre, const Vector3& normal,
                             double radius, Vector3& direction1, Vector3& direction2) {
  direction1 = direction2 = {};
  const double distance = VectorDistance(p, centre);
  // Keeps the root below real and its result above zero.
  if (distance < radius + kLinearResolution) return false;
  const double tangent_length = std::sqrt(Square(distance) - Square(radius));
  // Tangent and radius meet at a right angle, so the contacts lie on a circle about p too:
  // distance 5 and radius 3 give tangent length 4. A p outside the plane is refused by the planar
  // test.
  const Meeting contacts = MeetCircleInPlane({centre, normal, radius}, {p, normal, tangent_length});
  if (contacts.count != 2) return false;
  direction1 = VectorUnit(contacts.first - p);
  direction2 = VectorUnit(contacts.second - p);
  return true;
}

// The centre is where the perpendicular bisectors of ab and ac cross.
bool CircleThroughThreePoints(const Vector3& a, const Vector3& b, const Vector3& c, Vector3& centre,
                              double& radius, Vector3* normal) {
  centre = {};
  radius = 0;
  if (normal) *normal = {};
  // With unit sides, the test for collinear points depends on the angle at a and not on the size
  // of the triangle.
  const Vector3 axis = VectorUnit(VectorCross(VectorUnit(b - a), VectorUnit(c - a)));
  if (axis == Vector3{}) return false;

  const auto bisector = [&](const Vector3& end) {
    return VectorUnit(VectorCross(VectorUnit(end - a), axis));
  };
  Vector3 meeting;
  bool parallel = false;
  // LineLineIntersect also reports parallel lines that coincide as meeting, so those are turned
  // down separately.
  if (!LineLineIntersect(PointMidpoint(a, b), bisector(b), PointMidpoint(a, c), bisector(c),
                         meeting, parallel) ||
      parallel) {
    return false;
  }
  centre = meeting;
  radius = (VectorDistance(centre, a) + VectorDistance(centre, b) + VectorDistance(centre, c)) / 3;
  if (normal) *normal = axis;
  return true;
}

}  // namespace qmr
