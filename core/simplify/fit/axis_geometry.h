// What the fits of shapes with an axis share: a frame to work in, an axis as two angles, and the
// derivatives of the distances from a line and from a circle.
#pragma once

#include <span>
#include <vector>

#include "core/math/geometry/circle.h"
#include "core/math/geometry/linear.h"

namespace qmr {

// Coordinates whose x runs along the initial axis of a fit. That puts the axis on the equator of
// AxisAngles, as far as can be from the poles where the azimuth is undefined.
class FitFrame {
 public:
  // The world's own coordinates.
  FitFrame() = default;
  FitFrame(const Vector3& origin, const Vector3& unit_axis);

  Vector3 LocalVector(const Vector3& v) const {
    return {VectorDot(v, x_), VectorDot(v, y_), VectorDot(v, z_)};
  }
  Vector3 LocalPoint(const Vector3& p) const { return LocalVector(p - origin_); }
  std::vector<Vector3> LocalPoints(std::span<const Vector3> points) const;

  Vector3 WorldVector(const Vector3& v) const { return v.x * x_ + v.y * y_ + v.z * z_; }
  Vector3 WorldPoint(const Vector3& p) const { return origin_ + p.x * x_ + p.y * y_ + p.z * z_; }

 private:
  Vector3 origin_, x_{1, 0, 0}, y_{0, 1, 0}, z_{0, 0, 1};
};

// A direction as its azimuth about z and its angle from z.
struct AxisAngles {
  static AxisAngles Of(const Vector3& direction);

  double phi, theta;
};

// The unit vector at those angles, and its derivatives by them.
struct AngleAxis {
  AngleAxis(double phi, double theta);

  Vector3 direction, by_phi, by_theta;
};

// The derivatives of DistanceToLine by the line's point, and by its direction taken as a free
// vector. On the line, where there are none, they are the rates at which the point would leave it.
Vector3 DistanceToLinePointGradient(const Vector3& p, const Vector3& origin,
                                    const Vector3& direction);
Vector3 DistanceToLineDirectionGradient(const Vector3& p, const Vector3& origin,
                                        const Vector3& direction);

// DistanceToCircle with its derivatives, which are zero on the circle.
struct CircleDistance {
  CircleDistance(const Vector3& p, const Vector3& centre, const Vector3& axis, double radius);

  bool IsOnCircle() const { return distance < kZeroLength; }

  // The rate of change of the distance, given those of the circle.
  double Rate(const Vector3& centre_rate, const Vector3& axis_rate, double radius_rate) const {
    return VectorDot(by_centre, centre_rate) + VectorDot(by_axis, axis_rate) +
           by_radius * radius_rate;
  }

  double distance;
  Vector3 by_centre, by_axis;
  double by_radius = 0;
  // by_axis before it is divided by the distance.
  Vector3 axis_rate;
};

}  // namespace qmr
