// The operators of vector.h as functions with names, to hand to an algorithm. In a formula, write
// the operators.
#pragma once

#include "core/math/vector.h"

namespace qmr {

constexpr Vector3 VectorAdd(const Vector3& a, const Vector3& b) { return a + b; }
constexpr Vector3 VectorSub(const Vector3& a, const Vector3& b) { return a - b; }
constexpr Vector3 VectorNegate(const Vector3& v) { return -v; }
constexpr Vector3 ScalarMulVector(double s, const Vector3& v) { return s * v; }
constexpr Vector3 VectorMulScalar(const Vector3& v, double s) { return v * s; }
constexpr Vector3 VectorDivScalar(const Vector3& v, double s) { return v / s; }
constexpr Vector3& VectorAddInPlace(Vector3& v, const Vector3& w) { return v += w; }
constexpr Vector3& VectorSubInPlace(Vector3& v, const Vector3& w) { return v -= w; }
constexpr Vector3& VectorScaleInPlace(Vector3& v, double s) { return v *= s; }
constexpr Vector3& VectorDivInPlace(Vector3& v, double s) { return v /= s; }

constexpr Vector3 Vec3Zero() { return {}; }
constexpr Vector3 Vec3Copy(const Vector3& v) { return v; }
constexpr Vector3& Vec3Assign(Vector3& target, const Vector3& v) { return target = v; }
inline void MakeUnitVector(const Vector3& v, Vector3& unit) { unit = Vec3Normalised(v); }
inline void Vec3Perpendicular(const Vector3& v, Vector3& out) { out = VectorPerpendicular(v); }

// The Vec3 family differs from the Vector family only where vector.h says so.
inline constexpr auto& Vector3Copy = Vec3Copy;
inline constexpr auto& Vector3Assign = Vec3Assign;
inline constexpr auto& Vec3Add = VectorAdd;
inline constexpr auto& Vec3Sub = VectorSub;
inline constexpr auto& Vec3MulScalar = VectorMulScalar;
inline constexpr auto& ScalarMulVec3 = ScalarMulVector;
inline constexpr auto& Vec3DivScalar = VectorDivScalar;
inline constexpr auto& Vec3Cross = VectorCross;
inline constexpr auto& PointDistance = VectorDistance;

constexpr Vector2 Vec2Zero() { return {}; }
constexpr Vector2 Vec2Copy(const Vector2& v) { return v; }
constexpr Vector2& Vec2Assign(Vector2& target, const Vector2& v) { return target = v; }
constexpr Vector2 Vec2Add(const Vector2& a, const Vector2& b) { return a + b; }
constexpr Vector2 Vec2Sub(const Vector2& a, const Vector2& b) { return a - b; }
constexpr Vector2& Vec2AddInPlace(Vector2& v, const Vector2& w) { return v += w; }
constexpr Vector2 Vec2MulScalar(const Vector2& v, double s) { return v * s; }
constexpr Vector2 ScalarMulVec2(double s, const Vector2& v) { return s * v; }
constexpr Vector2 Vec2DivScalar(const Vector2& v, double s) { return v / s; }

}  // namespace qmr
