/*
 * Measures distances between points, segments and lines, and intersects lines and planes. Segment
 * pairs fall back on the point case when one has shrunk to a point, and LineLineIntersect judges
 * the gap that LineLineClosestPoints finds.
 */
#include "core/math/geometry/linear.h"

#include <algorithm>
#include <cmath>

namespace qmr {

double PointSegmentDistance(const Vector3& p, const Segment& segment, double* fraction) {
  const Vector3 chord = segment.end - segment.start;
  const double along = VectorDot(p - segment.start, chord);
  const double full = VectorLengthSquared(chord);
  // Both numbers carry a factor of the chord's length: 4 along a chord of 10 is 40 / 100. A
  // segment of no length has along 0 and so takes the first branch, without a division.
  const double t = along <= 0 ? 0 : along >= full ? 1 : along / full;
  if (fraction) *fraction = t;
  return VectorDistance(p, t == 1 ? segment.end : segment.start + t * chord);
}

// Solves for the nearest points of the infinite lines, then pulls them back onto the segments. The
// positions s and t are lengths from the starts, not fractions.
double SegmentSegmentDistance(const Segment& a, const Segment& b, double* along_a,
                              double* along_b) {
  const double length_a = VectorDistance(a.start, a.end);
  const double length_b = VectorDistance(b.start, b.end);
  if (length_a < kLinearResolution) return PointSegmentDistance(PointMidpoint(a.start, a.end), b);
  if (length_b < kLinearResolution) return PointSegmentDistance(PointMidpoint(b.start, b.end), a);

  const Vector3 ua = (a.end - a.start) / length_a;
  const Vector3 ub = (b.end - b.start) / length_b;
  const Vector3 w = b.start - a.start;
  const double cosine = VectorDot(ua, ub);
  const double sine_squared = 1 - Square(cosine);
  const auto on_a = [&](double s) { return std::clamp(s, 0.0, length_a); };

  const bool parallel = std::abs(sine_squared) < kAngularResolutionSquared;
  // On parallel lines no s is better than another, so 0 serves until t is clamped.
  double s = parallel ? 0 : on_a((VectorDot(ua, w) - cosine * VectorDot(ub, w)) / sine_squared);
  double t = cosine * s - VectorDot(ub, w);
  if (t < 0 || t > length_b) {
    t = std::clamp(t, 0.0, length_b);
    // Clamping t moved the point on b, so s is found anew. For a from x = 0 to 10 and a parallel b
    // from 4 to 8, t goes from -4 to 0 and s becomes 4.
    s = on_a(cosine * t + VectorDot(ua, w));
  }
  if (along_a) *along_a = s;
  if (along_b) *along_b = t;
  return VectorLength(w + t * ub - s * ua);
}

// The directions need not be unit vectors, as their squared lengths enter the equations; s and t
// are multiples of them.
double LineLineClosestPoints(const Vector3& p0, const Vector3& d0, const Vector3& p1,
                             const Vector3& d1, Vector3& q0, Vector3& q1, bool& parallel) {
  const Vector3 w = p0 - p1;
  const double a = VectorDot(d0, d0), b = VectorDot(d0, d1), c = VectorDot(d1, d1);
  const double d = VectorDot(d0, w), e = VectorDot(d1, w);
  const double determinant = a * c - b * b;
  parallel = std::abs(determinant) <= kZeroLengthSquared;
  const double s = parallel ? 0 : (e * b - d * c) / determinant;
  // For parallel lines q0 stays at p0 and t finds its partner, dividing by the larger number for
  // stability.
  const double t = !parallel                   ? (e * a - d * b) / determinant
                   : std::abs(b) > std::abs(c) ? d / b
                                               : e / c;
  q0 = p0 + s * d0;
  q1 = p1 + t * d1;
  return VectorDistance(q0, q1);
}

bool LineLineIntersect(const Vector3& p0, const Vector3& d0, const Vector3& p1, const Vector3& d1,
                       Vector3& point, bool& parallel) {
  Vector3 q0, q1;
  // Skew lines that pass closer than the resolution count as meeting, halfway between their
  // nearest points.
  const bool meet = LineLineClosestPoints(p0, d0, p1, d1, q0, q1, parallel) < kLinearResolution;
  point = meet ? PointMidpoint(q0, q1) : Vector3{};
  return meet;
}

bool LinePlaneIntersect(const Vector3& p, const Vector3& direction, const Vector3& origin,
                        const Vector3& normal, Vector3& point, bool& parallel) {
  const double height = VectorDot(origin - p, normal);
  parallel = VectorsPerpendicular(direction, normal);
  if (!parallel) {
    point = p + (height / VectorDot(direction, normal)) * direction;
    return true;
  }
  // A parallel line meets the plane only by lying in it; p then stands for the whole line.
  const bool in_plane = std::abs(height) < kParamResolution;
  point = in_plane ? p : Vector3{};
  return in_plane;
}

bool PlanePlaneIntersect(const Vector3& p1, const Vector3& n1, const Vector3& p2, const Vector3& n2,
                         Vector3& point, Vector3& direction) {
  point = direction = {};
  const Vector3 common = VectorCross(n1, n2);
  // Rejects parallel planes, including two that coincide.
  if (VectorLengthSquared(common) < kAngularResolutionSquared) return false;
  // The cross product of nearly parallel normals is not quite perpendicular to them.
  Vector3 across_both = VectorAcross(VectorAcross(common, n1), n2);
  direction = VectorNormalise(across_both);
  // Runs within the first plane, square to the common line, so a step from p1 stays in that plane;
  // its length is chosen to reach the second.
  const Vector3 towards_line = VectorCross(direction, n1);
  point = p1 + (VectorDot(p2 - p1, n2) / VectorDot(towards_line, n2)) * towards_line;
  return true;
}

}  // namespace qmr
