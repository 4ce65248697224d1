#include "core/math/vector.h"

#include <algorithm>
#include <numeric>

namespace qmr {
namespace {

constexpr double kVanishingProduct = 1e-16;
constexpr double kAngleTermScale = 1000;

double Angle(const Vector3& a, const Vector3& b, double vanishing, double scale) {
  const double sine = VectorLength(VectorCross(a, b));
  const double cosine = VectorDot(a, b);
  if (sine < vanishing && std::abs(cosine) < vanishing) return 0;
  return std::atan2(scale * sine, scale * cosine);
}

}  // namespace

Vector3 VectorPerpendicular(const Vector3& v) {
  // Dropping the smallest component leaves the longest perpendicular, and so the most accurate.
  const double x = std::abs(v.x), y = std::abs(v.y), z = std::abs(v.z);
  Vector3 perpendicular{v.z, 0, -v.x};
  if (x < y && x <= z) {
    perpendicular = {0, -v.z, v.y};
  } else if (x < y || z < y) {
    perpendicular = {-v.y, v.x, 0};
  }
  return VectorNormalise(perpendicular);
}

Vector3 VectorClampLength(const Vector3& v, double max_length) {
  const double squared = VectorLengthSquared(v);
  return squared > Square(max_length) ? v * (max_length / std::sqrt(squared)) : v;
}

Vector3 VectorRotateAboutAxis(const Vector3& v, const Vector3& axis, double angle) {
  // q v q* with the unit quaternion q = (w, r).
  const double w = std::cos(angle / 2);
  const Vector3 r = std::sin(angle / 2) * axis;
  const double qv_scalar = -VectorDot(r, v);
  const Vector3 qv_vector = w * v + VectorCross(r, v);
  return w * qv_vector - qv_scalar * r - VectorCross(qv_vector, r);
}

double VectorAngle(const Vector3& a, const Vector3& b) { return Angle(a, b, kZeroLength, 1); }

double Vec3Angle(const Vector3& a, const Vector3& b) {
  return Angle(a, b, kVanishingProduct, kAngleTermScale);
}

int AngleBetweenVectors(const Vector3& a, const Vector3& b, double& angle) {
  angle = Angle(a, b, kVanishingProduct, 1);
  return 0;
}

Vector3 VectorMeanProjection(const Vector3& a, const Vector3& b) {
  const Vector3 along_a = VectorUnit(a), along_b = VectorUnit(b);
  if (VectorLength(a) < kLinearResolution || VectorDot(along_a, along_b) <= kAngularResolution)
    return {};
  return PointMidpoint(std::min(VectorLength(b), VectorDot(along_b, a)) * along_b,
                       std::min(VectorLength(a), VectorDot(along_a, b)) * along_a);
}

Vector3 PointsCentroid(std::span<const Vector3> points) {
  if (points.empty()) return {};
  return std::accumulate(points.begin(), points.end(), Vector3{}) /
         static_cast<double>(points.size());
}

double ValuesMean(std::span<const double> values) {
  if (values.empty()) return 0;
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

}  // namespace qmr
