// Polylines in space, and the cubic pieces that smooth them. The parameter of a polyline runs from
// 0 at its first point to n - 1 at its last; i + f is at fraction f of segment i.
#pragma once

#include <span>

#include "core/math/vector.h"

namespace qmr {

double PolylineLength(std::span<const Vector3> points);

// False, with a zero point, when x is off the polyline by more than the parameter resolution.
bool PolylinePointAt(std::span<const Vector3> points, double x, Vector3& point);

// The distance to the nearest point and its parameter; both 0 for an empty polyline.
double PointPolylineDistance(const Vector3& p, std::span<const Vector3> points,
                             double* x = nullptr);

// The largest and the mean distance of b's points from a. Where b runs past an end of a, the
// distance of that end from b counts instead. Both are 0 when either polyline is empty.
double PolylineDeviation(std::span<const Vector3> a, std::span<const Vector3> b,
                         double* mean = nullptr);

// 0 when there are no points.
double MaxDistanceToPoints(const Vector3& p, std::span<const Vector3> points);

Vector3 CubicBezierPoint(std::span<const Vector3, 4> control, double t);
Vector3 CubicBezierDerivative(std::span<const Vector3, 4> control, double t);

// Estimates the length of a smooth piece of curve from its ends and its unit tangents there.
double HermiteLengthEstimate(const Vector3& p0, const Vector3& t0, const Vector3& p1,
                             const Vector3& t1);

}  // namespace qmr
