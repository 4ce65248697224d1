/*
 * Makes B-surfaces to replace a faulty surface, either one for the whole or several patches side
 * by side. WithoutFlaws first turns the surface into a spline, then runs through a list of
 * remedies and returns the first result that Judge accepts. SplitIntoSoundPatches cuts between
 * regions that meet and puts the conversion of each piece before the same Judge. No remedy is
 * taken on trust: Judge compares its result with the original surface and looks for faults in it,
 * so a remedy may fail without harm. Parameter boxes start from Reachable, which keeps them
 * bounded.
 */
#include "qdkernel/geom/fault/surface_repair.h"

#include <functional>

#include "qdkernel/geom/basis/spline_range.h"
#include "qdkernel/geom/fault/degeneracy.h"
#include "qdkernel/geom/fault/faults.h"
#include "qdkernel/geom/fit/conversion.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/coincidence.h"
#include "qdkernel/geom/measure/continuity.h"
#include "qdkernel/geom/measure/nearest.h"

namespace qk {
namespace {

// The share of the tolerance that one remedy may use, so that two can be combined.
constexpr double kShare = 0.45;
// Within this many tolerances of a flaw the shape is free.
constexpr double kFreeRadius = 10;

UvBox Reachable(const Surface& surface) {
  return {ReachOf(surface.range(kU)), ReachOf(surface.range(kV))};
}

// With the sides that are nearly one point made poles.
BSurfaceData WithPoles(const BSurface& surface) {
  BSurfaceData data = surface.data();
  for (int d : {kU, kV}) {
    for (bool high : {false, true}) {
      // Only at a clamped end does the outermost row of vertices lie on the side itself, so that
      // moving the row onto one point makes the side that point.
      if (!data.knots[d].clamped() || !IsNearlyCollapsed(surface, d, high)) continue;
      const Vec2 middle =
          UvWith(d, surface.uv_box()[d].At(high ? 1 : 0), surface.uv_box()[1 - d].mid());
      for (int across = 0; across < data.count(1 - d); ++across) {
        Vec4& vertex = data.at(d, high ? data.count(d) - 1 : 0, across);
        // The point is read from the unchanged surface, so the whole row gets the same one. The
        // weights can stay: a blend of equal points is that point whatever they are.
        vertex = Vec4::Weighted(surface.Position(middle), vertex.w);
      }
    }
  }
  return data;
}

// Where its neighbours would have a vertex, if the net were even. One on a side listens only to
// that side, and the rows that close a surface stay.
Vec3 EvenPlace(const BSurfaceData& data, std::array<int, 2> index) {
  Vec3 sum;
  int count = 0;
  for (int d : {kU, kV}) {
    const KnotVector& knots = data.knots[d];
    // A periodic direction keeps `degree` rows at either end, any other keeps one. With degree 3
    // and 10 rows, a periodic net holds rows 0 to 2 and 7 to 9.
    const int i = index[d], fixed_rows = knots.periodic ? knots.degree : 1;
    const bool at_side = i < fixed_rows || i >= data.count(d) - fixed_rows;
    if (at_side && (knots.periodic || knots.closed)) return data.at(index[kU], index[kV]).point();
    if (at_side) continue;
    // Even means in proportion to the Greville parameters, not halfway. With neighbours at 0 and 4
    // and this vertex at 1, the place is a quarter of the way from the first to the second.
    const double before = knots.Greville(i - 1), after = knots.Greville(i + 1);
    sum += Lerp(data.at(d, i - 1, index[1 - d]).point(), data.at(d, i + 1, index[1 - d]).point(),
                (knots.Greville(i) - before) / (after - before));
    ++count;
  }
  // Inside the net this averages the places asked for by the two directions. A corner is at a side
  // in both, gets none, and stays.
  return count > 0 ? sum / count : data.at(index[kU], index[kV]).point();
}

// With the vertices that govern the flaws spread evenly, none moving farther than `reach`. That
// parts bunched vertices and unfolds a net that doubles back.
BSurfaceData Relaxed(const BSurfaceData& original, std::span<const SurfaceFlaw> flaws,
                     double reach) {
  constexpr int kSweeps = 40;
  std::vector<std::array<int, 2>> loose;
  for (const SurfaceFlaw& flaw : flaws) {
    for (const UvBox& region : flaw.regions) {
      const auto rows = GoverningVertices(original.knots[kU], region.u);
      const auto columns = GoverningVertices(original.knots[kV], region.v);
      if (!rows || !columns) continue;
      for (int i = std::max(rows->first - 1, 0); i <= rows->last; ++i) {
        for (int j = std::max(columns->first - 1, 0); j <= columns->last; ++j)
          loose.push_back({i, j});
      }
    }
  }
  BSurfaceData data = original;
  // Vertices are moved in place, so later ones in a sweep already see the new places of earlier
  // ones. Repeated sweeps carry the evening across a whole bunch.
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    for (const auto& [i, j] : loose) {
      // The move is measured from the original vertex, not from the last sweep's, so `reach`
      // bounds the sum of all sweeps. An infinite reach puts the vertex right at its even place.
      const Vec3 home = original.at(i, j).point(), move = EvenPlace(data, {i, j}) - home;
      data.at(i, j) =
          Vec4::Weighted(home + Normalised(move) * std::min(Norm(move), reach), data.at(i, j).w);
    }
  }
  return data;
}

// The box without a strip, `width` wide in model space, along each side that a flaw lies on.
UvBox ClearOfSides(const Surface& surface, std::span<const SurfaceFlaw> flaws, double width) {
  constexpr int kHalvings = 40;
  constexpr double kWidestStrip = 0.25;
  const UvBox whole = Reachable(surface);
  UvBox box = whole;
  for (int d : {kU, kV}) {
    for (bool high : {false, true}) {
      const double side = whole[d].At(high ? 1 : 0);
      const auto on_side = [&](const SurfaceFlaw& flaw) {
        return std::ranges::any_of(flaw.regions,
                                   [&](const UvBox& r) { return r[d].Contains(side); });
      };
      // A closed direction has no free side to trim, and sides without a flaw keep their full
      // extent.
      if (surface.range(d).closed() || std::ranges::none_of(flaws, on_side)) continue;
      const auto within_width = [&](double value) {
        return std::ranges::all_of(std::array{0.0, 0.25, 0.5, 0.75, 1.0}, [&](double fraction) {
          const double other = whole[1 - d].At(fraction);
          return Distance(surface.Position(UvWith(d, value, other)),
                          surface.Position(UvWith(d, side, other))) <= width;
        });
      };
      // Starts at a quarter of the range, negative at the high end, and shrinks to 0.175, 0.1225
      // and so on until the five sampled places lie within `width` of the side. As no strip
      // exceeds a quarter, strips from opposite sides cannot cross.
      double strip = (high ? -kWidestStrip : kWidestStrip) * whole[d].length();
      for (int i = 0; i < kHalvings && !within_width(side + strip); ++i) strip *= 0.7;
      (high ? box[d].high : box[d].low) = side + strip;
    }
  }
  return box;
}

class Judge {
 public:
  Judge(const Surface& original, std::span<const SurfaceFlaw> flaws, double tolerance)
      : original_(original), flaws_(flaws), tolerance_(tolerance) {}

  // The surface of `data`, if it can stand in for `part` of the original.
  std::optional<MendedSurface> Accept(BSurfaceData data, const UvBox& part) const {
    // The tests run in this order because a surface may be built only from well-formed data, and
    // the search for self-intersections in IsSound, the slow one, is left for candidates that pass
    // the rest.
    if (!data.IsWellFormed()) return std::nullopt;
    const auto candidate = std::make_shared<BSurface>(std::move(data));
    if (!IsContinuous(*candidate, Continuity::kG1)) return std::nullopt;
    const double deviation = Deviation(*candidate, part);
    if (deviation > tolerance_ || !IsSound(*candidate)) return std::nullopt;
    return MendedSurface{candidate, deviation};
  }

 private:
  // Measured from the original to the candidate, at sampled points. With a tolerance of 0.01,
  // points within 0.1 of a flaw's position are left out.
  double Deviation(const Surface& candidate, const UvBox& part) const {
    constexpr int kProbesPerPiece = 6;
    const std::vector<double> vs = ProbeParameters(original_, kV, part, kProbesPerPiece);
    double worst = 0;
    for (double u : ProbeParameters(original_, kU, part, kProbesPerPiece)) {
      for (double v : vs) {
        const Vec3 point = original_.Position({u, v});
        const auto near = [&](const SurfaceFlaw& flaw) {
          return Distance(flaw.position, point) <= kFreeRadius * tolerance_;
        };
        if (std::ranges::any_of(flaws_, near)) continue;
        const std::optional<SurfacePoint> foot = NearestWithin(candidate, point, tolerance_);
        // No foot within the tolerance means the candidate is too far away already; infinity makes
        // Accept refuse it.
        if (!foot) return kInfinity;
        worst = std::max(worst, foot->distance);
      }
    }
    return worst;
  }

  // Held by reference, as are the flaws through their span, so both must outlive the judge.
  const Surface& original_;
  std::span<const SurfaceFlaw> flaws_;
  double tolerance_;
};

BSurfaceData AsSmoothSpline(const Surface& surface, const UvBox& part, double tolerance) {
  return ConvertSurface(surface, part, {.tolerance = tolerance, .continuity = Continuity::kG1})
      .data;
}

// The same shape, with the parameters of `guide`, a regular surface near it.
BSurfaceData Reparameterised(const Surface& surface, const BSurfaceData& guide_data,
                             double tolerance) {
  constexpr int kProbesPerPiece = 1;
  const BSurface guide(guide_data);
  std::array<FitDirection, 2> directions;
  for (int d : {kU, kV}) {
    directions[d] = {ProbeParameters(guide, d, guide.uv_box(), kProbesPerPiece), 3,
                     guide.range(d).periodic};
  }
  // The guide's own parameters serve as the start of the search on the surface. That works because
  // the guide was relaxed from a spline over the same parameters and lies near it.
  const auto foot = [&](Vec2 uv) { return NearestFrom(surface, guide.Position(uv), uv).position; };
  return FitFunction(foot, directions, tolerance).data;
}

}  // namespace

std::optional<MendedSurface> WithoutFlaws(const Surface& surface,
                                          std::span<const SurfaceFlaw> flaws, double tolerance) {
  // Converting and then relaxing by one step each uses 0.9 of the tolerance, which leaves a little
  // for what the probes add.
  const double step = kShare * tolerance;
  const UvBox whole = Reachable(surface);
  const BSurface* own_spline = surface.As<BSurface>();
  // A B-surface keeps its own data apart from the poles; other surfaces are fitted, which already
  // spends one step.
  BSurfaceData spline = own_spline ? WithPoles(*own_spline) : AsSmoothSpline(surface, whole, step);
  if (!spline.IsWellFormed()) return std::nullopt;

  // The gentlest remedy first.
  const std::function<BSurfaceData()> remedies[] = {
      [&] { return spline; },
      [&] { return Relaxed(spline, flaws, step); },
      [&] { return Relaxed(spline, flaws, kFreeRadius * step); },
      [&] { return Relaxed(spline, flaws, kInfinity); },
      [&] { return AsSmoothSpline(surface, ClearOfSides(surface, flaws, step), step); },
      [&] { return FitSmoothSurface(surface, whole, 2 * step).data; },
      [&] { return Reparameterised(surface, Relaxed(spline, flaws, kInfinity), step); },
  };
  const Judge judge(surface, flaws, tolerance);
  for (const auto& remedy : remedies) {
    // A remedy is computed only when its turn comes. Even the one with trimmed sides is judged
    // over the whole range, so the original's points in the strips must still find the candidate
    // within the tolerance.
    if (std::optional<MendedSurface> mended = judge.Accept(remedy(), whole)) return mended;
  }
  return std::nullopt;
}

std::vector<MendedSurface> SplitIntoSoundPatches(const Surface& surface,
                                                 std::span<const SurfaceFlaw> flaws,
                                                 double tolerance) {
  constexpr size_t kMostCuts = 3;
  // Without flaws in the judge no point is exempt, so a patch has to follow the original right up
  // to the places that met.
  const Judge judge(surface, {}, tolerance);
  const UvBox whole = Reachable(surface);
  for (int d : {kU, kV}) {
    std::vector<double> cuts;
    for (const SurfaceFlaw& flaw : flaws) {
      // A flaw with a single region, such as a fold, cannot be parted by a cut.
      if (flaw.regions.size() != 2) return {};
      const Interval between =
          Interval::Spanning(flaw.regions[0][d].mid(), flaw.regions[1][d].mid());
      const auto parts_them = [&](double cut) { return between.Contains(cut); };
      // Regions centred at 0.1 and 0.8 give a cut at 0.45. A later pair centred at 0.3 and 0.5 is
      // parted by that same cut and adds none. Pairs that overlap in this direction add none
      // either; the judge decides whether a patch is still faulty.
      if (!flaw.regions[0][d].Overlaps(flaw.regions[1][d]) &&
          std::ranges::none_of(cuts, parts_them)) {
        cuts.push_back(between.mid());
      }
    }
    if (cuts.empty() || cuts.size() > kMostCuts) continue;
    // The ends of the range join the cuts, so three cuts become five bounds and four patches.
    cuts.insert(cuts.end(), {whole[d].low, whole[d].high});
    std::ranges::sort(cuts);
    std::vector<MendedSurface> patches;
    for (size_t i = 1; i < cuts.size(); ++i) {
      UvBox part = whole;
      part[d] = {cuts[i - 1], cuts[i]};
      const auto patch = judge.Accept(AsSmoothSpline(surface, part, kShare * tolerance), part);
      if (!patch) break;
      patches.push_back(*patch);
    }
    // There is one patch fewer than bounds if none was refused. Otherwise the patches are dropped
    // and the other direction is tried.
    if (patches.size() + 1 == cuts.size()) return patches;
  }
  return {};
}

}  // namespace qk
