// The defining data of B-curves and B-surfaces, as plain values for algorithms to edit.
#pragma once

#include <span>
#include <vector>

#include "qdkernel/geom/basis/knot_vector.h"

namespace qk {

// A control vertex in homogeneous form: `xyz` is the point multiplied by the weight.
struct Vec4 {
  Vec3 xyz;
  double w = 0;

  static constexpr Vec4 Weighted(const Vec3& point, double weight = 1) {
    return {point * weight, weight};
  }
  constexpr Vec3 point() const { return xyz / w; }
  constexpr Vec4 Transformed(const Transform& t) const {
    return {(t.Turn(xyz) + t.translation * w) * t.scale, w};
  }

  constexpr Vec4 operator+(const Vec4& b) const { return {xyz + b.xyz, w + b.w}; }
  constexpr Vec4 operator-(const Vec4& b) const { return {xyz - b.xyz, w - b.w}; }
  constexpr Vec4 operator*(double s) const { return {xyz * s, w * s}; }
  constexpr Vec4 operator/(double s) const { return {xyz / s, w / s}; }
  constexpr Vec4& operator+=(const Vec4& b) { return *this = *this + b; }
  constexpr Vec4& operator-=(const Vec4& b) { return *this = *this - b; }
  friend constexpr Vec4 operator*(double s, const Vec4& a) { return a * s; }
  bool operator==(const Vec4&) const = default;
};

constexpr Vec4 Lerp(const Vec4& a, const Vec4& b, double t) { return a * (1 - t) + b * t; }

struct BCurveData {
  KnotVector knots;
  std::vector<Vec4> vertices;  // every weight is 1 unless rational
  bool rational = false;
  int dimension = 3;  // 2: a curve in parameter space, with z = 0

  // The clamped curve of degree 1 through `points`, which it reaches at `parameters`.
  static BCurveData Polygon(std::span<const Vec3> points, std::span<const double> parameters,
                            int dimension = 3);

  // Well-formed knots, as many vertices as they need, and finite numbers. Says nothing of shape.
  bool IsWellFormed() const;
  // Sets the closed flag to whether the ends meet.
  void DeriveClosure();

  bool operator==(const BCurveData&) const = default;
};

struct BSurfaceData {
  std::array<KnotVector, 2> knots;  // by kU and kV
  std::vector<Vec4> vertices;       // v varies fastest; every weight is 1 unless rational
  bool rational = false;

  int count(int direction) const { return knots[direction].vertex_count(); }
  Vec4& at(int i, int j) { return vertices[i * count(kV) + j]; }
  const Vec4& at(int i, int j) const { return vertices[i * count(kV) + j]; }
  // The vertex with index `along` in `direction` and `across` in the other.
  Vec4& at(int direction, int along, int across) {
    return direction == kU ? at(along, across) : at(across, along);
  }
  const Vec4& at(int direction, int along, int across) const {
    return direction == kU ? at(along, across) : at(across, along);
  }

  // The exact curve on which the parameter `direction` has `value`. It runs with the other.
  BCurveData IsoCurve(int direction, double value, Side side = Side::kAny) const;
  // An upper bound of the distance between the two sides on which `direction` is constant.
  double ClosureGap(int direction) const;

  bool IsWellFormed() const;
  // Sets each closed flag to whether the opposite sides meet.
  void DeriveClosure();

  bool operator==(const BSurfaceData&) const = default;
};

// Position and derivatives of a rational curve from those of its homogeneous form, in place: on
// return the xyz of each entry is the derivative in model space.
void Dehomogenise(std::span<Vec4> derivatives);

// Turns `vertices`, the degree + 1 that govern `span`, into the Bezier vertices of that span's
// polynomial over `part`.
void ToBezier(const KnotVector& knots, int span, Interval part, std::span<Vec4> vertices);

// The same steps for one span and part, for the `rows` rows of vertices of a net that take them:
// Apply(vertices) gives just what ToBezier would. Where the degree and the rows are many they are
// worked out once; else keeping them costs more than finding them again.
class BezierBlends {
 public:
  BezierBlends(const KnotVector& knots, int span, Interval part, int rows);
  void Apply(std::span<Vec4> vertices) const;

 private:
  struct Blend {
    int i, a, b;  // vertex i becomes Lerp(vertex a, vertex b, factor)
    double factor;
  };
  const KnotVector* knots_;
  int span_;
  Interval part_;
  bool kept_;
  std::vector<Blend> blends_;
};

}  // namespace qk
