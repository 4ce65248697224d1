// Points and directions in space and in the parameter plane of a surface.
//
// The value records of core/math have the layout of the kernel's, and convert to and from them
// implicitly. AsKernel hands the kernel one of them, or an array of them, without a copy:
//
//   Vector3 position;
//   QK_CURVE_eval(curve, t, 0, AsKernel(&position));
#pragma once

#include <cmath>
#include <span>
#include <type_traits>

#include "core/math/resolution.h"
#include "qk/types.h"

namespace qmr {

// The address of a record, or of an array of records, as the kernel's interface types it. It is
// for passing to the kernel only: the library reads the record through its own type.
template <typename Record>
auto* AsKernel(Record* records) {
  using Twin = typename Record::KernelRecord;
  static_assert(sizeof(Record) == sizeof(Twin) && std::is_trivially_copyable_v<Record>);
  return reinterpret_cast<std::conditional_t<std::is_const_v<Record>, const Twin, Twin>*>(records);
}

// A point or a direction in space.
struct Vector3 {
  using KernelRecord = QK_VECTOR_t;

  double x = 0, y = 0, z = 0;

  constexpr Vector3() = default;
  constexpr Vector3(double x, double y, double z) : x(x), y(y), z(z) {}
  constexpr Vector3(const QK_VECTOR_t& v) : x(v.x), y(v.y), z(v.z) {}
  constexpr operator QK_VECTOR_t() const { return {x, y, z}; }

  constexpr double& operator[](int axis) { return axis == 0 ? x : axis == 1 ? y : z; }
  constexpr double operator[](int axis) const { return axis == 0 ? x : axis == 1 ? y : z; }

  constexpr bool operator==(const Vector3&) const = default;
};

constexpr Vector3 operator+(const Vector3& a, const Vector3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
constexpr Vector3 operator-(const Vector3& a, const Vector3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr Vector3 operator-(const Vector3& v) { return {-v.x, -v.y, -v.z}; }
constexpr Vector3 operator*(const Vector3& v, double s) { return {v.x * s, v.y * s, v.z * s}; }
constexpr Vector3 operator*(double s, const Vector3& v) { return v * s; }
constexpr Vector3 operator/(const Vector3& v, double s) { return {v.x / s, v.y / s, v.z / s}; }
constexpr Vector3& operator+=(Vector3& v, const Vector3& w) { return v = v + w; }
constexpr Vector3& operator-=(Vector3& v, const Vector3& w) { return v = v - w; }
constexpr Vector3& operator*=(Vector3& v, double s) { return v = v * s; }
constexpr Vector3& operator/=(Vector3& v, double s) { return v = v / s; }

constexpr double VectorDot(const Vector3& a, const Vector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
constexpr Vector3 VectorCross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

constexpr double VectorLengthSquared(const Vector3& v) { return VectorDot(v, v); }
inline double VectorLength(const Vector3& v) { return std::sqrt(VectorLengthSquared(v)); }
constexpr double VectorDistanceSquared(const Vector3& a, const Vector3& b) {
  return VectorLengthSquared(a - b);
}
inline double VectorDistance(const Vector3& a, const Vector3& b) { return VectorLength(a - b); }

constexpr Vector3 PointMidpoint(const Vector3& a, const Vector3& b) { return (a + b) * 0.5; }

// Whether two points are closer than the linear resolution.
constexpr bool PointsCoincide(const Vector3& a, const Vector3& b) {
  return VectorDistanceSquared(a, b) < kLinearResolutionSquared;
}

// The direction of v, or zero when v is no longer than kZeroLength.
inline Vector3 VectorUnit(const Vector3& v) {
  const double squared = VectorLengthSquared(v);
  return squared > kZeroLengthSquared ? v * (1 / std::sqrt(squared)) : Vector3{};
}

// Makes v a unit vector, or zero when it is shorter than kZeroLength.
inline Vector3& VectorNormalise(Vector3& v) {
  const double squared = VectorLengthSquared(v);
  return v = squared < kZeroLengthSquared ? Vector3{} : v * (1 / std::sqrt(squared));
}

// The direction of a vector that is a length in the model: zero unless v is longer than the
// linear resolution.
inline Vector3 Vec3Normalised(const Vector3& v) {
  const double length = VectorLength(v);
  return length > kLinearResolution ? v / length : Vector3{};
}
inline Vector3& Vec3Normalise(Vector3& v) { return v = Vec3Normalised(v); }

// A unit vector perpendicular to v, always the same one for the same v; zero for a zero vector.
Vector3 VectorPerpendicular(const Vector3& v);

// v, shortened to `max_length` when it is longer.
Vector3 VectorClampLength(const Vector3& v, double max_length);
inline Vector3& VectorClampLengthInPlace(Vector3& v, double max_length) {
  return v = VectorClampLength(v, max_length);
}

// v turned about a unit axis through the origin, by the right-hand rule.
Vector3 VectorRotateAboutAxis(const Vector3& v, const Vector3& axis, double angle);

// The angle between two vectors of any length, in [0, pi]. It is 0 when both the cross and the dot
// product vanish: below 1e-15 for VectorAngle, below 1e-16 for the other two.
double VectorAngle(const Vector3& a, const Vector3& b);
double Vec3Angle(const Vector3& a, const Vector3& b);
int AngleBetweenVectors(const Vector3& a, const Vector3& b, double& angle);  // Returns 0.

// Whether the vectors lie along one line, in either sense, within the angular resolution. A zero
// vector is parallel to everything.
constexpr bool VectorsParallel(const Vector3& a, const Vector3& b) {
  return VectorLengthSquared(VectorCross(a, b)) <=
         kAngularResolutionSquared * (VectorLengthSquared(a) * VectorLengthSquared(b));
}

// Whether two unit vectors are at a right angle, within the angular resolution.
inline bool VectorsPerpendicular(const Vector3& a, const Vector3& b) {
  return std::abs(VectorDot(a, b)) < kAngularResolution;
}

// The mean of each vector's projection on the other, neither projection being longer than the
// vector it lies along. Zero when a is below the linear resolution or the angle is not acute.
Vector3 VectorMeanProjection(const Vector3& a, const Vector3& b);

// Means; zero for an empty list.
Vector3 PointsCentroid(std::span<const Vector3> points);
double ValuesMean(std::span<const double> values);

// A point or a direction in the parameter plane of a surface.
struct Vector2 {
  using KernelRecord = QK_UV_t;

  double u = 0, v = 0;

  constexpr Vector2() = default;
  constexpr Vector2(double u, double v) : u(u), v(v) {}
  constexpr Vector2(const QK_UV_t& uv) : u(uv.u), v(uv.v) {}
  constexpr operator QK_UV_t() const { return {u, v}; }

  // Direction 0 is u, direction 1 is v.
  constexpr double& operator[](int direction) { return direction == 0 ? u : v; }
  constexpr double operator[](int direction) const { return direction == 0 ? u : v; }

  constexpr bool operator==(const Vector2&) const = default;
};

constexpr Vector2 operator+(const Vector2& a, const Vector2& b) { return {a.u + b.u, a.v + b.v}; }
constexpr Vector2 operator-(const Vector2& a, const Vector2& b) { return {a.u - b.u, a.v - b.v}; }
constexpr Vector2 operator-(const Vector2& a) { return {-a.u, -a.v}; }
constexpr Vector2 operator*(const Vector2& a, double s) { return {a.u * s, a.v * s}; }
constexpr Vector2 operator*(double s, const Vector2& a) { return a * s; }
constexpr Vector2 operator/(const Vector2& a, double s) { return {a.u / s, a.v / s}; }
constexpr Vector2& operator+=(Vector2& a, const Vector2& b) { return a = a + b; }
constexpr Vector2& operator-=(Vector2& a, const Vector2& b) { return a = a - b; }
constexpr Vector2& operator*=(Vector2& a, double s) { return a = a * s; }
constexpr Vector2& operator/=(Vector2& a, double s) { return a = a / s; }

constexpr double Vec2Dot(const Vector2& a, const Vector2& b) { return a.u * b.u + a.v * b.v; }

// Positive when b points to the left of a.
constexpr double Vec2Cross(const Vector2& a, const Vector2& b) { return a.u * b.v - a.v * b.u; }

constexpr double Vec2LengthSquared(const Vector2& a) { return Vec2Dot(a, a); }
inline double Vec2Length(const Vector2& a) { return std::sqrt(Vec2LengthSquared(a)); }
inline double Vec2Distance(const Vector2& a, const Vector2& b) { return Vec2Length(a - b); }

// The direction of a, or zero when a is no longer than kZeroLength.
inline Vector2 Vec2Unit(const Vector2& a) {
  const double squared = Vec2LengthSquared(a);
  return squared > kZeroLengthSquared ? a * (1 / std::sqrt(squared)) : Vector2{};
}

// The point at a fraction of the way from a to b; exactly a at 0 and exactly b at 1.
constexpr Vector3 Lerp(const Vector3& a, const Vector3& b, double fraction) {
  return (1 - fraction) * a + fraction * b;
}
constexpr Vector2 Lerp(const Vector2& a, const Vector2& b, double fraction) {
  return (1 - fraction) * a + fraction * b;
}

}  // namespace qmr
