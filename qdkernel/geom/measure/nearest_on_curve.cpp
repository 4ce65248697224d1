/*
 * Finds the points of a curve nearest a given point: globally, within a reach, or downhill from a
 * guess. Where the curve can invert the point in closed form, that answer is used. Otherwise a
 * global search visits cells nearest first and descends in each, and every improvement lowers the
 * limit that later cells must beat. Samples along the curve give further starts where one descent
 * could miss a minimum, and when all local minima are wanted.
 */
#include <utility>

#include "qdkernel/geom/cell.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/descent.h"

namespace qk {
namespace {

// The longest step of a local search, as a fraction of the range.
constexpr double kLocalReach = 0.125;

CurvePoint At(const Curve& curve, double t, const Vec3& point) {
  const Vec3 position = curve.Position(t);
  return {t, position, Distance(position, point)};
}

Interval WholeOf(const Curve& curve) {
  return Interval::Spanning(curve.interval().low, curve.interval().high);
}

void KeepNearer(CurvePoint& best, const CurvePoint& other) {
  if (other.distance < best.distance) best = other;
}

// Calls `visit` with the minimum beside each of `samples` that is nearer than its neighbours.
template <class Visit>
void ForEachSampledMinimum(const Curve& curve, const Vec3& point, std::span<const double> samples,
                           const Visit& visit) {
  double before = kInfinity, here = At(curve, samples.front(), point).distance;
  for (size_t i = 0; i < samples.size(); ++i) {
    const bool last = i + 1 == samples.size();
    const double after = last ? kInfinity : At(curve, samples[i + 1], point).distance;
    // One strict and one loose comparison give a flat stretch a single descent: distances 3, 2, 2,
    // 4 start one from the first 2 only. The infinities beyond the ends let an end sample qualify
    // too.
    if (here < before && here <= after) {
      const Interval around{samples[i == 0 ? i : i - 1], samples[last ? i : i + 1]};
      visit(Descend(curve, point, samples[i], around, around.length()));
    }
    before = std::exchange(here, after);
  }
}

CurvePoint NearestInCell(const CurveCell& cell, const Vec3& point, Interval part) {
  constexpr int kSteps = 6;
  const OrientedBox& box = cell.tight_box();
  // The seed reads the point's place along the box's first axis as a place in the cell's part:
  // halfway from the centre to the far face gives 0.5, hence 0.75 of the part. A box of no length
  // gives the middle.
  const double along = box.half.x > 0 ? Dot(point - box.centre, box.axes[0]) / box.half.x : 0;
  const double seed = part.Clamp(cell.part().At((along + 1) / 2));
  CurvePoint best = Descend(cell.curve(), point, seed, part, part.length());
  // The test uses the distance just found: at curvature 0.5, a distance of 3 gives 1.5, above 1,
  // so the samples are tried as well.
  if (!MayBeAmbiguous(cell, best.distance)) return best;

  std::array<double, kSteps + 1> samples;
  for (int i = 0; i <= kSteps; ++i) samples[i] = part.At(1.0 * i / kSteps);
  ForEachSampledMinimum(cell.curve(), point, samples,
                        [&](const CurvePoint& other) { KeepNearer(best, other); });
  return best;
}

// Improves on `best`, whose distance is the limit of the search.
void SearchCells(const CurveCell& root, const Vec3& point, Interval part, CurvePoint& best) {
  const double noise = Noise(point);
  bool on_cell_end = false;
  VisitNearestFirst(
      root, point, [&](const CurveCell& cell) { return cell.part().Overlaps(part); },
      [&] { return best.distance - noise; },
      [&](const CurveCell& cell, double) {
        const CurvePoint found = NearestInCell(cell, point, cell.part().Intersection(part));
        if (!(found.distance < best.distance)) return;
        best = found;
        on_cell_end = found.t == cell.part().low || found.t == cell.part().high;
      });
  // The true foot may be just over the end of the cell, nearer by less than rounding shows.
  if (on_cell_end && best.t > part.low && best.t < part.high) {
    // Descend ends no farther than it starts, so its answer can replace `best` without a
    // comparison.
    best = Descend(root.curve(), point, best.t, part, kLocalReach * part.length());
  }
}

// The nearest point over `part` if it is nearer than `limit`; else one at that distance.
CurvePoint Search(const Curve& trimmed, const Vec3& point, Interval part, double limit) {
  const Curve& curve = Untrimmed(trimmed);
  // This branch does not look at `limit`, so a caller with a reach has to check the distance
  // itself.
  if (const std::optional<double> foot = curve.Invert(point)) {
    const double t = part.Contains(*foot) ? *foot : curve.range().Near(*foot, part.mid());
    return At(curve, part.Clamp(t), point);
  }
  // Until a cell improves on it, this is a placeholder with no real position, known by its
  // distance being still equal to `limit`.
  CurvePoint best{part.low, {}, limit};
  if (Overruns(curve.range(), part)) {
    SearchCells(CurveCell(curve, part), point, part, best);
    return best;
  }
  for (const auto& [base, shift] : BaseStretches(curve.range(), part)) {
    // Starting from `best` makes the second stretch look only for something nearer. If nothing is
    // found, the shift below makes `found.t` meaningless, but the equal distance keeps it from
    // being taken.
    CurvePoint found = best;
    SearchCells(curve.root_cell(), point, base, found);
    found.t = part.Clamp(found.t + shift);
    KeepNearer(best, found);
  }
  return best;
}

// Whether the distance grows as the curve leaves `t` on that side.
bool Recedes(const Curve& curve, const Vec3& point, double t, Side side) {
  // The slope has the sign of the distance's change as t grows; on the low side the curve is left
  // backwards, so it is negated. The tolerance counts a level start as receding, as where the
  // point lies on the curve.
  const double slope = Dot(curve.Position(t) - point, curve.Tangent(t, side));
  return (side == Side::kAbove ? slope : -slope) >= -100 * Noise(point);
}

}  // namespace

CurvePoint Nearest(const Curve& curve, const Vec3& point) {
  if (const std::optional<double> foot = curve.Invert(point)) return At(curve, *foot, point);
  return Nearest(curve, point, WholeOf(curve));
}

CurvePoint Nearest(const Curve& curve, const Vec3& point, Interval part) {
  part = Interval::Spanning(part.low, part.high);
  const CurvePoint best = Search(curve, point, part, kInfinity);
  // A distance still infinite marks the placeholder, which is exchanged for a real point of the
  // curve.
  return best.distance < kInfinity ? best : At(curve, part.low, point);
}

std::optional<CurvePoint> NearestWithin(const Curve& curve, const Vec3& point, double reach) {
  // The margin puts the placeholder beyond `reach`, so it is rejected below, and outweighs the
  // noise that SearchCells takes off the limit, so a point right at `reach` is still found.
  const CurvePoint best = Search(curve, point, WholeOf(curve), reach + 4 * Noise(point));
  return best.distance <= reach ? std::optional(best) : std::nullopt;
}

CurvePoint NearestFrom(const Curve& curve, const Vec3& point, double guess) {
  if (const std::optional<double> foot = curve.Invert(point)) {
    return At(curve, curve.range().Near(*foot, guess), point);
  }
  // Centring the part on the guess lets the descent cross the seam of a periodic curve.
  const Interval around = Interval{guess, guess}.Grown(curve.period());
  return NearestFrom(curve, point, guess, curve.periodic() ? around : WholeOf(curve));
}

CurvePoint NearestFrom(const Curve& trimmed, const Vec3& point, double guess, Interval part,
                       std::optional<HandedJet>* handed) {
  const Curve& curve = Untrimmed(trimmed);
  guess = part.Clamp(guess);
  // A jet handed on stays the curve's at its place, so one that an inversion passes over may
  // still serve a later descent.
  if (const std::optional<double> foot = curve.Invert(point)) {
    return At(curve, part.Clamp(curve.range().Near(*foot, guess)), point);
  }
  // The step limit comes from the whole untrimmed curve, not from `part`: an interval of length 8
  // allows steps of 1.
  return Descend(curve, point, guess, part, kLocalReach * curve.interval().length(), handed);
}

std::optional<double> Parameterise(const Curve& curve, const Vec3& point, double reach) {
  const std::optional<CurvePoint> nearest = NearestWithin(curve, point, reach);
  if (!nearest) return std::nullopt;
  const Interval whole = WholeOf(curve);
  const auto at_end = [&](double t) { return !whole.Contains(t, -kParameterResolution); };
  if (curve.closed() || !at_end(nearest->t) || Untrimmed(curve).Invert(point)) return nearest->t;
  for (const CurvePoint& other : LocalNearest(curve, point, whole)) {
    // An inner minimum is preferred only if the curve goes out of reach halfway to it; otherwise
    // both finds belong to the same contact and the end stands.
    const Vec3 between = curve.Position((other.t + nearest->t) / 2);
    if (other.distance <= reach && !at_end(other.t) && Distance(between, point) > reach) {
      return other.t;
    }
  }
  return nearest->t;
}

std::vector<CurvePoint> LocalNearest(const Curve& curve, const Vec3& point, Interval part) {
  constexpr int kSamplesPerPiece = 8;
  const bool closed = curve.closed() && part == curve.interval();
  if (part == curve.interval() && curve.Invert(point)) return {Nearest(curve, point)};

  const bool low_recedes = Recedes(curve, point, part.low, Side::kAbove);
  const bool high_recedes = Recedes(curve, point, part.high, Side::kBelow);
  std::vector<CurvePoint> minima;
  const auto add = [&](const CurvePoint& found) {
    const bool at_end = found.t == part.low || found.t == part.high;
    // The ends of a closed curve are one place, a minimum only if the distance grows both ways
    // from it.
    if (closed && at_end && !(low_recedes && high_recedes)) return;
    // Two finds are one minimum if the curve stays at that place between them.
    const auto same = [&](const CurvePoint& known) {
      if (Distance(known.position, found.position) > kLinearResolution) return false;
      const Vec3 between = curve.Position((known.t + found.t) / 2);
      // Halfway between the two ends of a closed curve lies its far side, so there the matching
      // positions suffice. Elsewhere, a curve that crosses itself keeps both passes as separate
      // minima.
      return (closed && at_end) || Distance(between, found.position) <= kLinearResolution;
    };
    if (std::ranges::none_of(minima, same)) minima.push_back(found);
  };
  ForEachSampledMinimum(curve, point, ProbeParameters(curve, part, kSamplesPerPiece), add);
  if (low_recedes) add(At(curve, part.low, point));
  if (high_recedes) add(At(curve, part.high, point));
  // Keeps the result from being empty when every find was turned down, as can happen at the seam.
  if (minima.empty()) minima.push_back(Nearest(curve, point, part));
  std::ranges::stable_sort(minima, {}, &CurvePoint::distance);
  return minima;
}

}  // namespace qk
