// Vectors, intervals, boxes and frames: the plain values of all kernel geometry.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "qk/types.h"

namespace qk {

inline constexpr double kLinearResolution = QK_LINEAR_RESOLUTION;
inline constexpr double kAngularResolution = QK_ANGULAR_RESOLUTION;
inline constexpr double kParameterResolution = QK_ANGULAR_RESOLUTION;
inline constexpr double kExactPrecision = QK_EXACT_PRECISION;
inline constexpr double kSizeLimit = QK_SIZE_LIMIT;

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2 * kPi;
inline constexpr double kHalfPi = kPi / 2;
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();
inline constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

constexpr double Square(double x) { return x * x; }

// A point or direction in a surface's parameter space.
struct Vec2 {
  double u = 0, v = 0;

  constexpr double& operator[](int i) { return i == 0 ? u : v; }
  constexpr double operator[](int i) const { return i == 0 ? u : v; }
  constexpr Vec2 operator-() const { return {-u, -v}; }
  constexpr Vec2 operator+(Vec2 b) const { return {u + b.u, v + b.v}; }
  constexpr Vec2 operator-(Vec2 b) const { return {u - b.u, v - b.v}; }
  constexpr Vec2 operator*(double s) const { return {u * s, v * s}; }
  constexpr Vec2 operator/(double s) const { return {u / s, v / s}; }
  constexpr Vec2& operator+=(Vec2 b) { return *this = *this + b; }
  constexpr Vec2& operator-=(Vec2 b) { return *this = *this - b; }
  constexpr Vec2& operator*=(double s) { return *this = *this * s; }
  constexpr Vec2& operator/=(double s) { return *this = *this / s; }
  friend constexpr Vec2 operator*(double s, Vec2 a) { return a * s; }
  bool operator==(const Vec2&) const = default;
};

constexpr double Dot(Vec2 a, Vec2 b) { return a.u * b.u + a.v * b.v; }
constexpr double Cross(Vec2 a, Vec2 b) { return a.u * b.v - a.v * b.u; }
constexpr double NormSquared(Vec2 a) { return Dot(a, a); }
inline double Norm(Vec2 a) { return std::sqrt(NormSquared(a)); }
inline double Distance(Vec2 a, Vec2 b) { return Norm(a - b); }
constexpr Vec2 Lerp(Vec2 a, Vec2 b, double t) { return a + (b - a) * t; }
// `a` turned a quarter counter-clockwise.
constexpr Vec2 LeftOf(Vec2 a) { return {-a.v, a.u}; }
// The unit vector along `a`; zero for zero.
inline Vec2 Normalised(Vec2 a) {
  const double norm = Norm(a);
  return norm > 0 ? a / norm : a;
}

// A point or direction in model space.
struct Vec3 {
  double x = 0, y = 0, z = 0;

  constexpr double& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  constexpr double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator+(const Vec3& b) const { return {x + b.x, y + b.y, z + b.z}; }
  constexpr Vec3 operator-(const Vec3& b) const { return {x - b.x, y - b.y, z - b.z}; }
  constexpr Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(double s) const { return {x / s, y / s, z / s}; }
  constexpr Vec3& operator+=(const Vec3& b) { return *this = *this + b; }
  constexpr Vec3& operator-=(const Vec3& b) { return *this = *this - b; }
  constexpr Vec3& operator*=(double s) { return *this = *this * s; }
  constexpr Vec3& operator/=(double s) { return *this = *this / s; }
  friend constexpr Vec3 operator*(double s, const Vec3& a) { return a * s; }
  bool operator==(const Vec3&) const = default;
};

constexpr double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr double NormSquared(const Vec3& a) { return Dot(a, a); }
inline double Norm(const Vec3& a) { return std::sqrt(NormSquared(a)); }
constexpr double DistanceSquared(const Vec3& a, const Vec3& b) { return NormSquared(a - b); }
inline double Distance(const Vec3& a, const Vec3& b) { return Norm(a - b); }
constexpr Vec3 Lerp(const Vec3& a, const Vec3& b, double t) { return a + (b - a) * t; }
constexpr Vec3 Midpoint(const Vec3& a, const Vec3& b) { return (a + b) * 0.5; }
// The part of `a` square to the unit vector `axis`.
constexpr Vec3 Rejection(const Vec3& a, const Vec3& axis) { return a - axis * Dot(a, axis); }
// The unit vector along `a`; zero for zero.
inline Vec3 Normalised(const Vec3& a) {
  const double norm = Norm(a);
  return norm > 0 ? a / norm : a;
}
// In [0, pi], and accurate near both ends.
inline double AngleBetween(const Vec3& a, const Vec3& b) {
  return std::atan2(Norm(Cross(a, b)), Dot(a, b));
}
// Some unit vector square to `a`.
inline Vec3 AnyPerpendicular(const Vec3& a) {
  return Normalised(std::abs(a.x) > std::abs(a.z) ? Vec3{-a.y, a.x, 0} : Vec3{0, -a.z, a.y});
}
inline bool IsFinite(const Vec3& a) { return std::isfinite(a.x + a.y + a.z); }

// A 2-D curve behaves as a curve in the plane z = 0.
constexpr Vec3 InSpace(Vec2 a) { return {a.u, a.v, 0}; }
constexpr Vec2 InPlane(const Vec3& a) { return {a.x, a.y}; }

// A closed range of a parameter.
struct Interval {
  double low = 0, high = 0;

  // The interval that holds nothing, to be grown with Include.
  static constexpr Interval Empty() { return {kInfinity, -kInfinity}; }
  static constexpr Interval Spanning(double a, double b) {
    return {std::min(a, b), std::max(a, b)};
  }

  constexpr bool empty() const { return low > high; }
  constexpr double length() const { return high - low; }
  constexpr double mid() const { return 0.5 * (low + high); }
  // The parameter a fraction of the way along; exactly the ends at 0 and 1.
  constexpr double At(double fraction) const {
    return fraction == 1 ? high : low + (high - low) * fraction;
  }
  constexpr double Clamp(double t) const { return std::min(std::max(t, low), high); }
  // `t` moved by whole lengths of the interval into it.
  double Wrap(double t) const {
    return Contains(t) ? t : Clamp(t - std::floor((t - low) / length()) * length());
  }
  constexpr bool Contains(double t, double slack = 0) const {
    return t >= low - slack && t <= high + slack;
  }
  constexpr bool Overlaps(Interval b, double slack = 0) const {
    return low <= b.high + slack && b.low <= high + slack;
  }
  constexpr Interval Grown(double margin) const { return {low - margin, high + margin}; }
  constexpr Interval Shifted(double shift) const { return {low + shift, high + shift}; }
  constexpr Interval Intersection(Interval b) const {
    return {std::max(low, b.low), std::min(high, b.high)};
  }
  constexpr void Include(Interval b) { *this = {std::min(low, b.low), std::max(high, b.high)}; }
  constexpr void Include(double t) { Include(Interval{t, t}); }
  bool operator==(const Interval&) const = default;
};

// `t` moved by whole periods to lie nearest `near`; unchanged for a period of 0.
inline double NearestImage(double t, double near, double period) {
  return period > 0 ? t + std::round((near - t) / period) * period : t;
}

// A rectangle in parameter space. Empty by default.
struct UvBox {
  Interval u = Interval::Empty(), v = Interval::Empty();

  constexpr Interval& operator[](int i) { return i == 0 ? u : v; }
  constexpr Interval operator[](int i) const { return i == 0 ? u : v; }
  constexpr bool empty() const { return u.empty() || v.empty(); }
  constexpr Vec2 mid() const { return {u.mid(), v.mid()}; }
  constexpr Vec2 At(double s, double t) const { return {u.At(s), v.At(t)}; }
  constexpr Vec2 Clamp(Vec2 p) const { return {u.Clamp(p.u), v.Clamp(p.v)}; }
  constexpr bool Contains(Vec2 p, double slack = 0) const {
    return u.Contains(p.u, slack) && v.Contains(p.v, slack);
  }
  constexpr bool Overlaps(const UvBox& b) const { return u.Overlaps(b.u) && v.Overlaps(b.v); }
  constexpr UvBox Intersection(const UvBox& b) const {
    return {u.Intersection(b.u), v.Intersection(b.v)};
  }
  constexpr void Include(const UvBox& b) {
    u.Include(b.u);
    v.Include(b.v);
  }
  constexpr void Include(Vec2 p) { Include(UvBox{{p.u, p.u}, {p.v, p.v}}); }
  bool operator==(const UvBox&) const = default;
};

// An axis-aligned box in model space. Empty by default.
struct Box3 {
  Vec3 min{kInfinity, kInfinity, kInfinity}, max{-kInfinity, -kInfinity, -kInfinity};

  static constexpr Box3 Around(const Vec3& centre, double radius = 0) {
    return Box3{centre, centre}.Grown(radius);
  }

  constexpr bool empty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
  constexpr Vec3 centre() const { return Midpoint(min, max); }
  constexpr Vec3 extent() const { return max - min; }
  double diagonal() const { return empty() ? 0 : Norm(extent()); }
  // Bits 0, 1 and 2 of `index` choose the high side in x, y and z.
  constexpr Vec3 Corner(int index) const {
    return {index & 1 ? max.x : min.x, index & 2 ? max.y : min.y, index & 4 ? max.z : min.z};
  }
  constexpr Box3 Grown(double margin) const {
    return {min - Vec3{margin, margin, margin}, max + Vec3{margin, margin, margin}};
  }
  constexpr bool Overlaps(const Box3& b, double slack = 0) const {
    return min.x <= b.max.x + slack && b.min.x <= max.x + slack && min.y <= b.max.y + slack &&
           b.min.y <= max.y + slack && min.z <= b.max.z + slack && b.min.z <= max.z + slack;
  }
  constexpr bool Contains(const Vec3& p, double slack = 0) const { return Overlaps({p, p}, slack); }
  constexpr Box3 Intersection(const Box3& b) const {
    return {{std::max(min.x, b.min.x), std::max(min.y, b.min.y), std::max(min.z, b.min.z)},
            {std::min(max.x, b.max.x), std::min(max.y, b.max.y), std::min(max.z, b.max.z)}};
  }
  constexpr void Include(const Box3& b) {
    min = {std::min(min.x, b.min.x), std::min(min.y, b.min.y), std::min(min.z, b.min.z)};
    max = {std::max(max.x, b.max.x), std::max(max.y, b.max.y), std::max(max.z, b.max.z)};
  }
  constexpr void Include(const Vec3& p) { Include(Box3{p, p}); }
  // Zero where they overlap.
  constexpr double DistanceSquaredTo(const Box3& b) const {
    return Square(std::max(0.0, std::max(min.x - b.max.x, b.min.x - max.x))) +
           Square(std::max(0.0, std::max(min.y - b.max.y, b.min.y - max.y))) +
           Square(std::max(0.0, std::max(min.z - b.max.z, b.min.z - max.z)));
  }
  constexpr double DistanceSquaredTo(const Vec3& p) const { return DistanceSquaredTo(Box3{p, p}); }
};

// A right-handed orthonormal frame: `axis` is its z and `ref` its x.
struct Frame {
  Vec3 location, axis{0, 0, 1}, ref{1, 0, 0};

  static Frame About(const Vec3& location, const Vec3& axis) {
    return {location, axis, AnyPerpendicular(axis)};
  }

  constexpr Vec3 y() const { return Cross(axis, ref); }
  // The unit vector at `angle` about the axis, from the reference direction.
  Vec3 Radial(double angle) const { return ref * std::cos(angle) + y() * std::sin(angle); }
  constexpr Vec3 ToLocal(const Vec3& p) const {
    const Vec3 d = p - location;
    return {Dot(d, ref), Dot(d, y()), Dot(d, axis)};
  }
  constexpr Vec3 ToWorld(const Vec3& p) const {
    return location + ref * p.x + y() * p.y + axis * p.z;
  }
  bool operator==(const Frame&) const = default;
};

// A similarity: a point p maps to scale (M p + translation), M being orthogonal.
struct Transform {
  std::array<Vec3, 3> rows{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
  Vec3 translation;
  double scale = 1;

  constexpr bool reflects() const { return Dot(rows[0], Cross(rows[1], rows[2])) < 0; }
  // Keeps the length.
  constexpr Vec3 Turn(const Vec3& d) const {
    return {Dot(rows[0], d), Dot(rows[1], d), Dot(rows[2], d)};
  }
  constexpr Vec3 Apply(const Vec3& p) const { return (Turn(p) + translation) * scale; }
  constexpr Frame Apply(const Frame& f) const {
    return {Apply(f.location), Turn(f.axis), Turn(f.ref)};
  }
};

}  // namespace qk
