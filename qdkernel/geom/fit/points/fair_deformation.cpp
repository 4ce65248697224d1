#include "qdkernel/geom/fit/points/fair_deformation.h"

#include "qdkernel/geom/fit/spline_fitter.h"

namespace qk {
namespace {

constexpr int kOrder = kCubic + 1;
// The weights of bending, and of moving at all, against that of missing one point.
constexpr double kStiffness = 3e-3;
constexpr double kInertia = 1e-12;

// Weights for up to four consecutive vertices of one direction.
struct Stencil {
  int first = 0;
  std::array<double, kOrder> weights{};
};

Stencil BasisStencil(const KnotVector& knots, double t) {
  const int span = knots.FindSpan(t);
  BasisRow row;
  knots.Basis(span, t, row);
  return {span - kCubic, {row[0], row[1], row[2], row[3]}};
}

// The differences of a control polygon whose vertices lie at their Greville lengths.
class Differences {
 public:
  Differences(const KnotVector& knots, double scale) {
    for (int i = 1; i < knots.vertex_count(); ++i) {
      legs_.push_back(scale * (knots.Greville(i) - knots.Greville(i - 1)));
    }
  }

  int count() const { return std::ssize(legs_) + 1; }
  double Spacing(int i) const { return legs_[std::min(i, count() - 2)]; }
  Stencil Value(int i) const { return {i, {1}}; }
  Stencil Slope(int i) const { return {i, {-1 / legs_[i], 1 / legs_[i]}}; }
  Stencil Bend(int i) const {
    const double a = legs_[i], b = legs_[i + 1];
    return {i, {2 / (a * (a + b)), -2 / (a * b), 2 / (b * (a + b))}};
  }

 private:
  std::vector<double> legs_;
};

// The normal equations for the moves of the vertices. Each couples to those within the degree.
class NormalEquations {
 public:
  explicit NormalEquations(const BSurfaceData& surface)
      : surface_(surface),
        couplings_(surface.vertices.size() * kReach * kReach),
        sides_(Free(kU) * Free(kV)) {}

  // Asks for the blend of the vertices with the product of two stencils to move by `move`.
  void Add(const Stencil& u, const Stencil& v, double weight, const Vec3& move = {}) {
    for (int a = 0; a < kOrder * kOrder; ++a) {
      const int i = a / kOrder, j = a % kOrder;
      const double factor = weight * u.weights[i] * v.weights[j];
      if (factor == 0) continue;
      sides_[Unknown(u.first + i, v.first + j)] += move * factor;
      double* const row = Couplings(u.first + i, v.first + j);
      for (int k = 0; k < kOrder; ++k) {
        for (int l = 0; l < kOrder; ++l) {
          row[(k - i + kCubic) * kReach + l - j + kCubic] += factor * u.weights[k] * v.weights[l];
        }
      }
    }
  }

  bool SolveInto(BSurfaceData& moved) {
    std::vector<MatrixEntry> entries;
    ForEachVertex([&](int i, int j) {
      entries.push_back({Unknown(i, j), Unknown(i, j), kInertia});
      for (int c = 0; c < kReach * kReach; ++c) {
        if (const double value = Couplings(i, j)[c]; value != 0) {
          entries.push_back(
              {Unknown(i, j), Unknown(i + c / kReach - kCubic, j + c % kReach - kCubic), value});
        }
      }
    });
    const SparseCholesky factors(sides_.size(), entries);
    if (!factors.ok()) return false;
    factors.Solve(sides_);
    ForEachVertex([&](int i, int j) { moved.at(i, j).xyz += sides_[Unknown(i, j)]; });
    return true;
  }

 private:
  static constexpr int kReach = 2 * kCubic + 1;

  int Free(int direction) const {
    return surface_.count(direction) - (surface_.knots[direction].periodic ? kCubic : 0);
  }
  int Unknown(int i, int j) const { return i % Free(kU) * Free(kV) + j % Free(kV); }
  double* Couplings(int i, int j) {
    return &couplings_[(i * surface_.count(kV) + j) * kReach * kReach];
  }
  template <class Visit>
  void ForEachVertex(const Visit& visit) const {
    for (int i = 0; i < surface_.count(kU); ++i) {
      for (int j = 0; j < surface_.count(kV); ++j) visit(i, j);
    }
  }

  const BSurfaceData& surface_;
  std::vector<double> couplings_;
  std::vector<Vec3> sides_;
};

// The energy of a thin plate, scaled to the local spacing so that fine spans stay as pliable as
// coarse ones.
void AddBending(NormalEquations& equations, const Differences& u, const Differences& v,
                double weight) {
  for (int i = 0; i < u.count(); ++i) {
    for (int j = 0; j < v.count(); ++j) {
      const double least = std::min(u.Spacing(i), v.Spacing(j));
      const double local = weight * Square(least) * u.Spacing(i) * v.Spacing(j);
      if (i + 2 < u.count()) equations.Add(u.Bend(i), v.Value(j), local);
      if (j + 2 < v.count()) equations.Add(u.Value(i), v.Bend(j), local);
      if (i + 1 < u.count() && j + 1 < v.count()) equations.Add(u.Slope(i), v.Slope(j), 2 * local);
    }
  }
}

}  // namespace

bool DeformFairly(BSurfaceData& surface, std::span<const Vec2> uvs, std::span<const Vec3> moves,
                  Vec2 scale) {
  NormalEquations equations(surface);
  for (size_t i = 0; i < uvs.size(); ++i) {
    equations.Add(BasisStencil(surface.knots[kU], uvs[i].u),
                  BasisStencil(surface.knots[kV], uvs[i].v), 1, moves[i]);
  }
  const double density = std::max(1.0, double(uvs.size()) / surface.vertices.size());
  AddBending(equations, {surface.knots[kU], scale.u}, {surface.knots[kV], scale.v},
             Square(kStiffness) * density);
  return equations.SolveInto(surface);
}

}  // namespace qk
