// Points, lines, segments and planes in closed form.
//
// A line is a point and a direction, a plane a point and a normal; both are unit vectors unless a
// function says otherwise. Outputs are zeroed first, so a false result leaves zeros.
#pragma once

#include "core/math/vector.h"

namespace qmr {

struct Segment {
  Vector3 start, end;
};

// The part of v that is perpendicular to a unit direction.
constexpr Vector3 VectorAcross(const Vector3& v, const Vector3& direction) {
  return v - VectorDot(v, direction) * direction;
}

constexpr Vector3 ProjectPointToLine(const Vector3& p, const Vector3& origin,
                                     const Vector3& direction) {
  return origin + VectorDot(p - origin, direction) * direction;
}

constexpr Vector3 ProjectPointToPlane(const Vector3& p, const Vector3& origin,
                                      const Vector3& normal) {
  return p - VectorDot(p - origin, normal) * normal;
}

inline double DistanceToLine(const Vector3& p, const Vector3& origin, const Vector3& direction) {
  return VectorLength(VectorAcross(p - origin, direction));
}

// Within the linear resolution.
constexpr bool PointOnLine(const Vector3& p, const Vector3& origin, const Vector3& direction) {
  return PointsCoincide(p, ProjectPointToLine(p, origin, direction));
}
constexpr bool PointOnPlane(const Vector3& p, const Vector3& origin, const Vector3& normal) {
  return VectorLengthSquared(VectorDot(origin - p, normal) * normal) < kLinearResolutionSquared;
}

// `fraction` places the nearest point along the segment, from 0 to 1.
double PointSegmentDistance(const Vector3& p, const Segment& segment, double* fraction = nullptr);

// `along_a` and `along_b` are the nearest points' distances from each start. They are not written
// when either segment is shorter than the linear resolution.
double SegmentSegmentDistance(const Segment& a, const Segment& b, double* along_a = nullptr,
                              double* along_b = nullptr);

// The distance between two lines and where it is attained; directions may have any length. For
// parallel lines q0 is p0.
double LineLineClosestPoints(const Vector3& p0, const Vector3& d0, const Vector3& p1,
                             const Vector3& d1, Vector3& q0, Vector3& q1, bool& parallel);

// True when the lines pass within the linear resolution, as coincident ones do.
bool LineLineIntersect(const Vector3& p0, const Vector3& d0, const Vector3& p1, const Vector3& d1,
                       Vector3& point, bool& parallel);

// A line that lies in the plane is parallel, and meets it at p.
bool LinePlaneIntersect(const Vector3& p, const Vector3& direction, const Vector3& origin,
                        const Vector3& normal, Vector3& point, bool& parallel);

// The common line, which runs along n1 x n2. False for parallel planes.
bool PlanePlaneIntersect(const Vector3& p1, const Vector3& n1, const Vector3& p2, const Vector3& n2,
                         Vector3& point, Vector3& direction);

}  // namespace qmr
