// Circles in space, each given by its centre, unit normal and radius.
//
// Outputs are zeroed first. An intersection gives up to two points and their count, and is true
// when there is one; curves that pass within the linear resolution touch, in one point.
#pragma once

#include "core/math/vector.h"

namespace qmr {

// False when p is on the axis, where every point of the circle is as near as any other.
bool ClosestPointOnCircle(const Vector3& p, const Vector3& centre, const Vector3& normal,
                          double radius, Vector3& point);

double DistanceToCircle(const Vector3& p, const Vector3& centre, const Vector3& normal,
                        double radius);

// For a line in the circle's plane; false for any other. q1 is the farther along the direction.
bool LineCircleIntersect(const Vector3& p, const Vector3& direction, const Vector3& centre,
                         const Vector3& normal, double radius, Vector3& q1, Vector3& q2,
                         int& count);

// For a line in any position.
bool LineSpaceCircleIntersect(const Vector3& p, const Vector3& direction, const Vector3& centre,
                              const Vector3& normal, double radius, Vector3& q1, Vector3& q2,
                              int& count);

// A circle that lies in the plane is `coplanar` and has no points.
bool CirclePlaneIntersect(const Vector3& centre, const Vector3& normal, double radius,
                          const Vector3& plane_point, const Vector3& plane_normal, Vector3& p1,
                          Vector3& p2, int& count, bool& coplanar);

// For circles in one plane whose normals point the same way; false for any others, and for
// concentric ones. Seen from above, p1 is left of the line from c1 to c2.
bool CircleCircleIntersect(const Vector3& c1, const Vector3& n1, double r1, const Vector3& c2,
                           const Vector3& n2, double r2, Vector3& p1, Vector3& p2, int& count);

// For circles in any position. Out of one plane they count as meeting only when they cut the line
// common to their planes in the very same points: a single crossing of two that link gives false.
bool SpaceCircleCircleIntersect(const Vector3& c1, const Vector3& n1, double r1, const Vector3& c2,
                                const Vector3& n2, double r2, Vector3& p1, Vector3& p2, int& count);

// The unit directions of the two tangents from a point of the circle's plane. False unless the
// point is outside the circle.
bool CircleTangentsFromPoint(const Vector3& p, const Vector3& centre, const Vector3& normal,
                             double radius, Vector3& direction1, Vector3& direction2);

// a, b and c run counter-clockwise about the normal. False when they are collinear.
bool CircleThroughThreePoints(const Vector3& a, const Vector3& b, const Vector3& c, Vector3& centre,
                              double& radius, Vector3* normal = nullptr);

}  // namespace qmr
