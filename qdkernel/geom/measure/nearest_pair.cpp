/*
 * Finds the nearest points of two curves, or of a curve and a surface. For two curves it strips
 * the trimming, cuts both ranges into stretches of the base parameter and runs a branch and bound
 * over cells for each pair of stretches, passing the best distance on so that later searches prune
 * sooner. Pairs of simple cells are sampled and then polished by a descent on the difference of
 * the curves. For a curve and a surface it refines probes of the distance along the curve and
 * minimises over them.
 */
#include <utility>

#include "qdkernel/geom/cell.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/descent.h"
#include "qdkernel/geom/numeric/minimise.h"
#include "qk/classes.h"

namespace qk {
namespace {

// origin + a(u) - b(v): the curves are nearest where this surface is nearest `origin`, a point near
// them that gives the descent the right idea of the rounding error.
class Difference final : public AuxiliarySurface {
 public:
  Difference(const Curve& a, const Curve& b, const Vec3& origin)
      : AuxiliarySurface(a.range(), b.range()), a_(a), b_(b), origin_(origin) {}

 private:
  SurfaceJet Jet(Vec2 uv, int order, Sides sides) const override {
    // The first curve depends on u alone and the second on v alone, so every mixed derivative is
    // zero and those of the second curve enter negated.
    const CurveJet a = a_.Evaluate(uv.u, order, sides.u), b = b_.Evaluate(uv.v, order, sides.v);
    return {origin_ + (a.p - b.p), a.d1, -b.d1, a.d2, {}, -b.d2, a.d3, {}, {}, -b.d3};
  }

  const Curve &a_, &b_;
  Vec3 origin_;
};

// With the target and the offset of the surface at the same point, the distance descended is that
// between the curves. The result is measured again from the two curve points, so the offset leaves
// no rounding in it.
CurvePair DescendPair(const Curve& a, const Curve& b, Vec2 start, const UvBox& part, Vec2 reach) {
  const Vec3 origin = a.Position(start.u);
  const Vec2 end = Descend(Difference(a, b, origin), origin, start, part, reach).end.uv;
  const std::array position{a.Position(end.u), b.Position(end.v)};
  return {{end.u, end.v}, position, Distance(position[0], position[1])};
}

// Branch and bound over pairs of cells, within one stretch of each curve.
class PairSearch {
 public:
  // Seeding the distance with the limit means a pair is recorded just when it beats the limit.
  // Otherwise best() still holds the limit and no points, so callers must compare distances before
  // using it.
  PairSearch(const UvBox& part, double limit) : part_(part) { best_.distance = limit; }

  const CurvePair& best() const { return best_; }

  void Visit(const CurveCell& a, const CurveCell& b) { Visit(a, b, LowerBound(a, b)); }

 private:
  double LowerBound(const CurveCell& a, const CurveCell& b) const {
    // An infinite bound fails the test in Visit, which drops cells outside the part being
    // searched.
    return part_.Overlaps({a.part(), b.part()}) ? Separation(a, b) : kInfinity;
  }

  void Visit(const CurveCell& a, const CurveCell& b, double lower_bound) {
    // The bound must beat the best by more than rounding noise, or touching curves would be
    // subdivided for no gain.
    if (!(lower_bound < best_.distance - Noise(best_.position[0]))) return;
    if (a.simple() && b.simple()) return Solve(a, b);
    // At least one cell can still be split here. The one with the larger box goes first, as
    // halving it tightens the bound more.
    const bool split_a = b.simple() || (!a.simple() && a.box().diagonal() >= b.box().diagonal());
    const auto first = [&](int i) -> const CurveCell& { return split_a ? a.child(i) : a; };
    const auto second = [&](int i) -> const CurveCell& { return split_a ? b : b.child(i); };
    const std::array bounds{LowerBound(first(0), second(0)), LowerBound(first(1), second(1))};
    const int nearer = bounds[1] < bounds[0] ? 1 : 0;
    // The nearer half may lower the best distance, and the other half is tested against that new
    // value on entry.
    for (int i : {nearer, 1 - nearer}) Visit(first(i), second(i), bounds[i]);
  }

  // Curves that run side by side can approach each other several times within one pair of cells,
  // so the shorter is sampled against the longer.
  void Solve(const CurveCell& a, const CurveCell& b) {
    constexpr int kSteps = 6;
    const UvBox part = part_.Intersection({a.part(), b.part()});
    const std::array curves{&a.curve(), &b.curve()};
    // This is the chord between the ends, not the arc length, so a closed part counts as having no
    // extent.
    const auto extent = [&](int d) {
      return Distance(curves[d]->Position(part[d].low), curves[d]->Position(part[d].high));
    };
    const int shorter = extent(0) <= extent(1) ? 0 : 1, longer = 1 - shorter;
    std::array<CurvePoint, kSteps + 1> feet;
    double guess = part[longer].mid();
    for (int i = 0; i <= kSteps; ++i) {
      const Vec3 sample = curves[shorter]->Position(part[shorter].At(1.0 * i / kSteps));
      // Each foot starts the search for the next, so the feet follow the longer curve instead of
      // starting afresh from its middle.
      feet[i] = Descend(*curves[longer], sample, guess, part[longer], part[longer].length());
      guess = feet[i].t;
    }
    for (int i = 0; i <= kSteps; ++i) {
      // Local minima of the samples are kept, and an end needs to beat its one neighbour. A run of
      // equal distances yields its first sample: in 3, 2, 2, 4 the first 2 passes and the second
      // is skipped here.
      if (i > 0 && feet[i - 1].distance <= feet[i].distance) continue;
      if (i < kSteps && feet[i + 1].distance < feet[i].distance) continue;
      const Vec2 start = UvWith(shorter, part[shorter].At(1.0 * i / kSteps), feet[i].t);
      // Along the shorter curve the descent may move one sample step, as its neighbours start
      // their own; along the longer it may cross the whole part.
      const Vec2 reach = UvWith(shorter, part[shorter].length() / kSteps, part[longer].length());
      const CurvePair found = DescendPair(a.curve(), b.curve(), start, part, reach);
      if (found.distance < best_.distance) best_ = found;
    }
  }

  UvBox part_;
  CurvePair best_;
};

// The root cell to search `part` under: the curve's own where that fits it well.
class RootFor {
 public:
  RootFor(const Curve& curve, Interval part) : curve_(curve) {
    if (Overruns(curve.range(), part) || curve.kind() == QK_CLASS_line) own_.emplace(curve, part);
  }
  // The reference points into this object or the curve, so both must outlive the search.
  const CurveCell& cell() const { return own_ ? *own_ : curve_.root_cell(); }

 private:
  const Curve& curve_;
  std::optional<CurveCell> own_;
};

}  // namespace

CurvePair Nearest(const Curve& trimmed_a, Interval a_part, const Curve& trimmed_b,
                  Interval b_part) {
  // Cells and stretches belong to the untrimmed curves, so the search runs on those.
  const Curve &a = Untrimmed(trimmed_a), &b = Untrimmed(trimmed_b);
  a_part = Interval::Spanning(a_part.low, a_part.high);
  b_part = Interval::Spanning(b_part.low, b_part.high);
  // Built once outside the loops, so all pairs of stretches share the same cells.
  const RootFor a_root(a, a_part), b_root(b, b_part);
  CurvePair best;
  for (const auto& on_a : BaseStretches(a.range(), a_part)) {
    for (const auto& on_b : BaseStretches(b.range(), b_part)) {
      PairSearch search({on_a.base, on_b.base}, best.distance);
      search.Visit(a_root.cell(), b_root.cell());
      if (!(search.best().distance < best.distance)) continue;
      best = search.best();
      // The search answers in base parameters. The shift moves them back to the stretch asked for,
      // and the clamp removes any rounding past its ends.
      best.t = {a_part.Clamp(best.t[0] + on_a.shift), b_part.Clamp(best.t[1] + on_b.shift)};
    }
  }
  // If no pair came in under infinity, a local descent from the clamped starting parameters still
  // gives an answer.
  return best.distance < kInfinity ? best : NearestFrom(a, a_part, b, b_part, best.t);
}

// The distance changes no faster than a point moves, which rules out most of the curve; the probes
// are thickened over what is left.
CurveAndSurfacePoints Nearest(const Curve& curve, Interval part, const Surface& surface,
                              const UvBox& box) {
  constexpr int kProbesPerPiece = 8;
  constexpr size_t kMostProbes = 256;
  constexpr int kMostRounds = 40;
  struct Probe {
    double t;
    Vec3 position;
    double distance;
  };
  const auto distance_at = [&](double t) {
    return Nearest(surface, curve.Position(t), box).distance;
  };
  const auto probe = [&](double t) { return Probe{t, curve.Position(t), distance_at(t)}; };
  std::vector<Probe> probes;
  for (double t : ProbeParameters(curve, part, kProbesPerPiece)) probes.push_back(probe(t));
  // The budget is checked between rounds, so the last round may run past it.
  const size_t budget = probes.size() + kMostProbes;
  for (int round = 0; round < kMostRounds && probes.size() < budget; ++round) {
    const double least = std::ranges::min(probes, {}, &Probe::distance).distance;
    std::vector<Probe> finer{probes.front()};
    for (size_t i = 1; i < probes.size(); ++i) {
      const Probe &a = probes[i - 1], &b = probes[i];
      // The bound treats the piece as its chord. Distances 5 and 7 at probes 4 apart give (5 + 7 -
      // 4) / 2 = 4, which is split if the least so far is 5; at 2 apart the bound is 5 and the
      // piece is left alone.
      const double lower_bound = (a.distance + b.distance - Distance(a.position, b.position)) / 2;
      // The midpoint goes in before the right-hand probe, which keeps the parameters in order.
      if (lower_bound < least) finer.push_back(probe((a.t + b.t) / 2));
      finer.push_back(b);
    }
    probes = std::move(finer);
  }
  std::vector<double> samples;
  samples.reserve(probes.size());
  for (const Probe& kept : probes) samples.push_back(kept.t);
  const double t = MinimiseOver(distance_at, samples, kEpsilon).at;
  const SurfacePoint foot = Nearest(surface, curve.Position(t), box);
  return {{t, curve.Position(t), foot.distance}, foot};
}

CurvePair NearestFrom(const Curve& a, Interval a_part, const Curve& b, Interval b_part,
                      std::array<double, 2> guess) {
  constexpr double kLocalReach = 0.125;
  const UvBox part{a_part, b_part};
  // The reach is an eighth of each curve's whole interval, not of the part: a length of 8 allows
  // 1. The answer therefore stays local to the guess.
  const Vec2 reach = Vec2{a.interval().length(), b.interval().length()} * kLocalReach;
  return DescendPair(a, b, part.Clamp({guess[0], guess[1]}), part, reach);
}

}  // namespace qk
