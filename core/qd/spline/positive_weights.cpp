/*
 * Looks for weights below a least value in a rational spline and tries to make an equal spline
 * without them. Inserting knots draws the control points, weights included, towards the spline
 * itself, so where its weight function is positive the weights become so after enough rounds. Each
 * round reads the spline as a value, finds the low weights and refines a kernel copy near them.
 * Curves and surfaces share the loop through overloads of RowsOf, Create and Refine.
 */
#include "core/qd/spline/positive_weights.h"

#include <algorithm>
#include <set>

#include "core/kernel/bspline.h"
#include "core/kernel/geom.h"
#include "core/math/geometry/knots.h"
#include "core/qd/spline/bsurf_data.h"

namespace qmr {
namespace {

constexpr double kLeastWeight = 1e-6;
constexpr double kLeastKnotGap = 1e-6;
constexpr int kMaxRefinements = 10;

// The middles of the spans that the control points of those indices have a say in.
std::vector<double> RefiningKnots(const KnotVector& knots, const std::set<int>& indices) {
  const std::vector<double> values = knots.Values();
  // Neighbouring points share spans. The set drops repeated middles and sorts the rest, which the
  // loop below relies on when it compares each with the last one kept.
  std::set<double> middles;
  for (const int i : indices) {
    CollectSpanMidpoints(knots.KnotAt(i), knots.KnotAt(i + knots.degree + 1), values, middles,
                         kLeastKnotGap, /*keep=*/true);
  }
  std::vector<double> refining;
  for (const double t : middles) {
    if (refining.empty() || t - refining.back() > kLeastKnotGap) refining.push_back(t);
  }
  return refining;
}

// What differs between curves and surfaces. A curve has one row of points.
std::span<std::vector<WeightedPoint>> RowsOf(BCurveData& curve) { return {&curve.points, 1}; }
std::span<std::vector<WeightedPoint>> RowsOf(BSurfData& surf) { return surf.rows; }
Tag Create(const BCurveData& curve) { return curve.CreateKernelBCurve(); }
Tag Create(const BSurfData& surf) { return surf.CreateKernelBSurf(); }

// Where the weights below the least are.
struct LowWeights {
  int n_points = 0, n_negative = 0, n_near_zero = 0;
  std::set<int> rows, columns;

  explicit LowWeights(std::span<const std::vector<WeightedPoint>> net) {
    for (int i = 0; i < Count(net); ++i) {
      n_points += Count(net[i]);
      for (int j = 0; j < Count(net[i]); ++j) {
        if (net[i][j].weight >= kLeastWeight) continue;
        ++(net[i][j].weight < -kLeastWeight ? n_negative : n_near_zero);
        rows.insert(i);
        columns.insert(j);
      }
    }
  }
};

// A curve's points are the columns of its single row, so their indices are in low.columns.
void Refine(Tag bcurve, const BCurveData& curve, const LowWeights& low) {
  for (const double t : RefiningKnots(curve.knots, low.columns)) ToQKApi::AddBCurveKnot(bcurve, t);
}

void Refine(Tag bsurf, const BSurfData& surf, const LowWeights& low) {
  for (const double u : RefiningKnots(surf.u.knots, low.rows))
    ToQKApi::AddBSurfKnot(bsurf, QK_direction_u, u);
  for (const double v : RefiningKnots(surf.v.knots, low.columns))
    ToQKApi::AddBSurfKnot(bsurf, QK_direction_v, v);
}

template <class Data>
Tag CreateNegated(Data& data) {
  for (auto& row : RowsOf(data)) {
    for (WeightedPoint& point : row) point = -1 * point;
  }
  return Create(data);
}

template <class Data>
bool MakeWeightsPositive(Tag spline, GeomTagGuard& repaired) {
  repaired.Reset();
  GeomTagGuard refined;
  // For weights 1, -0.2, 1 at degree 2 on a single span, round 0 inserts the middle knot, and
  // round 1 finds 1, 0.4, 0.4, 1 and ends.
  for (int round = 0;; ++round) {
    Data data(round == 0 ? spline : refined.tag());
    const LowWeights low(RowsOf(data));
    if (low.n_points == 0) return false;
    // In round 0 refined is still empty, so a spline that needs no repair leaves `repaired` empty.
    if (low.rows.empty()) return repaired = std::move(refined), true;
    if (low.n_negative == low.n_points) return repaired.Reset(CreateNegated(data)), true;
    if (low.n_near_zero == low.n_points || round == kMaxRefinements) return true;
    // The caller's spline gets no knots: they go into this copy, which the next round reads
    // afresh.
    if (round == 0) ToQKApi::Geom::CopyInPartition(spline, refined.out());
    Refine(refined.tag(), data, low);
  }
}

}  // namespace

bool MakeBCurveWeightsPositive(Tag bcurve, GeomTagGuard& repaired) {
  return MakeWeightsPositive<BCurveData>(bcurve, repaired);
}
bool MakeBSurfWeightsPositive(Tag bsurf, GeomTagGuard& repaired) {
  return MakeWeightsPositive<BSurfData>(bsurf, repaired);
}

}  // namespace qmr
