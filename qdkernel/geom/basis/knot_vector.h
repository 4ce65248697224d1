// Knot vectors and the B-spline basis functions over them.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "qdkernel/geom/parameter.h"

namespace qk {

inline constexpr int kMaxDegree = 31;

// The degree + 1 basis functions that are not zero on one span. Entry i belongs to vertex
// span - degree + i.
using BasisRow = std::array<double, kMaxDegree + 1>;

struct Knot {
  double value;
  int multiplicity;
};

// One direction of a B-spline. With n vertices there are n + degree + 1 values.
struct KnotVector {
  int degree = 1;
  std::vector<double> values;  // expanded: ascending, each repeated by its multiplicity
  // Claims, stored as given. Periodic data is unwrapped: its last vertices repeat its first.
  bool periodic = false;
  bool closed = false;

  static KnotVector FromDistinct(int degree, std::span<const Knot> knots);
  // Clamped, with the ends of `breaks` as its range and `multiplicity` at each inner one.
  static KnotVector Clamped(int degree, std::span<const double> breaks, int multiplicity = 1);
  // One clamped span.
  static KnotVector Bezier(int degree, Interval range = {0, 1});

  int vertex_count() const { return static_cast<int>(values.size()) - degree - 1; }
  Interval interval() const { return {values[degree], values[vertex_count()]}; }
  bool clamped() const;
  // Finite and ascending, with a degree in [1, kMaxDegree], enough vertices, a range that is not
  // empty and no multiplicity above degree + 1.
  bool IsWellFormed() const;

  std::vector<Knot> Distinct() const;
  // The distinct values strictly inside the range.
  std::vector<double> InnerBreaks() const;
  int Multiplicity(double t) const;
  // The mean of the knots that govern `vertex`: the parameter to which it belongs.
  double Greville(int vertex) const;

  // The index s, degree <= s < vertex_count(), of the non-empty span [values[s], values[s + 1]]
  // that holds `t`; an end span for `t` outside the range. Does not wrap. With a side given, a
  // parameter that misses a knot only by rounding counts as on it.
  int FindSpan(double t, Side side = Side::kAny) const;
  void Basis(int span, double t, BasisRow& row) const;
  // Row k receives the k-th derivatives; rows above the degree are zero.
  void BasisDerivatives(int span, double t, std::span<BasisRow> rows) const;

  bool operator==(const KnotVector&) const = default;
};

}  // namespace qk
