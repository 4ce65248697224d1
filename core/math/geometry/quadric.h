// Spheres, cylinders and cones in closed form. Directions are unit vectors, and outputs are zeroed
// first, so a false result leaves zeros.
#pragma once

#include "core/math/geometry/linear.h"
#include "core/math/interval.h"

namespace qmr {

// Where a line enters and leaves; the two are the same where it touches.
bool LineSphereIntersect(const Vector3& p, const Vector3& direction, const Vector3& centre,
                         double radius, Vector3& entry, Vector3& exit);

// The same for an unbounded cylinder; false too for a line parallel to the axis.
bool LineCylinderIntersect(const Vector3& p, const Vector3& direction, const Vector3& axis_point,
                           const Vector3& axis, double radius, Vector3& entry, Vector3& exit);

// Where the segment from a to b leaves a sphere. False unless exactly one end is strictly inside.
bool SegmentSphereCrossing(const Vector3& a, const Vector3& b, const Vector3& centre, double radius,
                           Vector3& point);

// The stretch of `segment`, in fractions of it, that lies within `radius` of `spine`.
bool SegmentRangeInCapsule(const Segment& spine, double radius, const Segment& segment,
                           Interval& range);

// The nearest point of the nappe that opens from the apex along the axis. False for a point on the
// axis inside it, which has a whole circle of them.
bool ClosestPointOnCone(const Vector3& p, const Vector3& apex, const Vector3& axis,
                        double half_angle, Vector3& point);

// Makes the sphere the smallest that holds both itself and p. False, with nothing changed, when p
// is strictly inside it or at its centre.
bool SphereGrowToPoint(Vector3& centre, double& radius, const Vector3& p);

// The smallest sphere that holds two others; the outputs may be either of them. False, with the
// outputs zeroed, for a negative radius.
bool SphereEnclosingTwoSpheres(const Vector3& c1, double r1, const Vector3& c2, double r2,
                               Vector3& centre, double& radius);
double EnclosingRadiusOfTwoSpheres(const Vector3& c1, double r1, const Vector3& c2, double r2);

}  // namespace qmr
