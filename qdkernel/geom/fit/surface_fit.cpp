/*
 * Fits tensor-product splines to a function of (u, v) by refining the breaks of both directions
 * until the deviation is within the tolerance or no further cut is possible or affordable. The
 * public functions hand a grid evaluator to FitAdaptively, which asks RememberedGrid for the
 * positions at the samples, has FitGrid fit them, and cuts spans by the errors that FitGrid
 * assigns to each direction. FitSmoothSurface first looks at the surface through Stations to
 * choose a parameter of steadier speed and to find smooth seams. Tables run with v fastest
 * throughout, except where FitGrid turns them.
 */
#include "qdkernel/geom/fit/surface_fit.h"

#include "qdkernel/geom/fit/arc_length.h"
#include "qdkernel/geom/fit/spline_fitter.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/continuity.h"
#include "qdkernel/store/error.h"

namespace qk {
namespace {

// This limits the product of the two sample counts, and only from the second round on, so that
// there is a result even if the first grid is larger.
constexpr size_t kMaxSamples = 1'500'000;
constexpr int kProbesPerPiece = 2;
// Up to this many, spans are too long for their error to have its limiting shape.
constexpr size_t kFewSpans = 48;
// The errors of the two directions add up.
constexpr double kShareOfDirection = 0.45;
// Fractions of the other direction at which a surface's speed and seam are looked at.
constexpr std::array kStations{0.03, 0.27, 0.5, 0.73, 0.97};

// The positions on a grid, with v varying fastest.
using GridFunction =
    std::function<std::vector<Vec3>(std::span<const double> us, std::span<const double> vs)>;

// `width` is that of the table given; the result is as wide as that table is high.
std::vector<Vec3> Transposed(std::span<const Vec3> table, size_t width) {
  const size_t height = table.size() / width;
  std::vector<Vec3> transposed(table.size());
  for (size_t i = 0; i < height; ++i) {
    for (size_t j = 0; j < width; ++j) transposed[j * height + i] = table[i * width + j];
  }
  return transposed;
}

template <class Function>
std::vector<Vec3> Tabulate(const Function& function, std::span<const double> us,
                           std::span<const double> vs) {
  std::vector<Vec3> values;
  values.reserve(us.size() * vs.size());
  for (const double u : us) {
    PollAbort();
    for (const double v : vs) values.push_back(function(Vec2{u, v}));
  }
  return values;
}

struct GridFit {
  SurfaceFit fit;
  std::array<std::vector<double>, 2> errors;  // that each direction causes, at each of its samples
};

// On a grid the fit separates: curves along u first, and then curves along v through their
// vertices.
GridFit FitGrid(const std::array<KnotVector, 2>& knots,
                const std::array<std::vector<double>, 2>& samples, std::span<const Vec3> values) {
  // With 9 by 13 samples and 5 by 6 vertices, `values` is 9 rows of 13, `half_way` 5 of 13,
  // `turned` 13 of 5 and `net` 6 of 5. Turning `net` once more gives 5 rows of 6, with v fastest
  // again. SplineFitter pins one row at each end by default, which is why the corners are met
  // exactly.
  const SplineFitter along_u(knots[kU], samples[kU]), along_v(knots[kV], samples[kV]);
  const size_t columns = samples[kV].size(), rows = knots[kU].vertex_count();
  const std::vector<Vec3> half_way = along_u.Fit(values);
  const std::vector<Vec3> turned = Transposed(half_way, columns);
  const std::vector<Vec3> net = along_v.Fit(turned);

  GridFit result;
  result.fit.data.knots = knots;
  for (const Vec3& vertex : Transposed(net, rows)) result.fit.data.vertices.push_back({vertex, 1});
  // The error along v is measured on the vertices of the first fit, not on points of the surface.
  // Basis values are not negative and add up to one, so the surface inherits at most the greatest
  // of these, on top of the error along u.
  result.errors = {GreatestOfRows(along_u.Residuals(values, half_way), columns),
                   GreatestOfRows(along_v.Residuals(turned, net), rows)};
  // This goes back from the net to the surface itself at every sample, so the deviation is that of
  // both fits together rather than a bound added up from `errors`.
  const std::vector<Vec3> residuals =
      along_u.Residuals(values, Transposed(along_v.Values(net), rows));
  result.fit.deviation = kSamplingMargin * GreatestOfRows(residuals, residuals.size()).front();
  return result;
}

// Each round of a fit keeps the samples of the spans that it does not split, so those are not
// worked out again: a sample may cost a search. The grid must give the same at the same place.
class RememberedGrid {
 public:
  explicit RememberedGrid(const GridFunction& grid) : grid_(grid) {}

  // A new u is evaluated at all of `vs`, a kept u only at the new ones, and the rest is copied.
  // Going from 3 by 3 samples to 5 by 5 that contain them costs 2 * 5 + 3 * 2 = 16 evaluations
  // instead of 25. On the first call everything is new.
  std::vector<Vec3> operator()(std::span<const double> us, std::span<const double> vs) {
    const std::vector<int> old_u = OldPlaces(us_, us), old_v = OldPlaces(vs_, vs);
    std::vector<double> kept_us, fresh_us, fresh_vs;
    for (size_t i = 0; i < us.size(); ++i) (old_u[i] < 0 ? fresh_us : kept_us).push_back(us[i]);
    for (size_t j = 0; j < vs.size(); ++j) {
      if (old_v[j] < 0) fresh_vs.push_back(vs[j]);
    }
    const std::vector<Vec3> fresh_rows =
        fresh_us.empty() ? std::vector<Vec3>() : grid_(fresh_us, vs);
    const std::vector<Vec3> fresh_columns =
        kept_us.empty() || fresh_vs.empty() ? std::vector<Vec3>() : grid_(kept_us, fresh_vs);
    std::vector<Vec3> values;
    values.reserve(us.size() * vs.size());
    for (size_t i = 0, fresh_row = 0, kept_row = 0; i < us.size(); ++i) {
      for (size_t j = 0, fresh_column = 0; j < vs.size(); ++j) {
        if (old_u[i] < 0) {
          values.push_back(fresh_rows[fresh_row * vs.size() + j]);
        } else if (old_v[j] < 0) {
          values.push_back(fresh_columns[kept_row * fresh_vs.size() + fresh_column++]);
        } else {
          values.push_back(values_[old_u[i] * vs_.size() + old_v[j]]);
        }
      }
      ++(old_u[i] < 0 ? fresh_row : kept_row);
    }
    // These may change only after the loop, which still finds its way through `values_` by the old
    // width.
    us_.assign(us.begin(), us.end());
    vs_.assign(vs.begin(), vs.end());
    values_ = values;
    return values;
  }

 private:
  // Where each of the ascending `values` stood among the ascending `old` ones, or -1.
  static std::vector<int> OldPlaces(std::span<const double> old, std::span<const double> values) {
    std::vector<int> places;
    size_t k = 0;
    for (const double value : values) {
      while (k < old.size() && old[k] < value) ++k;
      // Only an exactly equal parameter is found again; one that differs by rounding is evaluated
      // afresh.
      places.push_back(k < old.size() && old[k] == value ? static_cast<int>(k) : -1);
    }
    return places;
  }

  const GridFunction& grid_;
  std::vector<double> us_, vs_;
  std::vector<Vec3> values_;
};

void DeriveOpenClosure(BSurfaceData& surface) {
  for (const int direction : {kU, kV}) {
    KnotVector& knots = surface.knots[direction];
    knots.closed = knots.periodic || surface.ClosureGap(direction) <= kLinearResolution;
  }
}

SurfaceFit FitAdaptively(const GridFunction& function,
                         const std::array<FitDirection, 2>& directions, double tolerance) {
  RememberedGrid grid(function);
  std::array<std::vector<double>, 2> breaks, samples;
  std::array<KnotVector, 2> knots;
  SurfaceFit best;
  for (int round = 0; round < kMaxFitRounds; ++round) {
    for (const int d : {kU, kV}) {
      const auto& [probes, degree, periodic] = directions[d];
      if (round == 0) breaks[d] = FirstBreaks(probes, degree, periodic);
      knots[d] = SmoothKnots(degree, breaks[d], periodic);
      // An even number of steps puts a sample at mid-span, where the error peaks.
      const int steps = (breaks[d].size() > kFewSpans ? 2 : 4) * (degree / 2 + 1);
      // A cubic gets 8 steps a span, and 4 once there are more than 48 breaks. The probes are
      // added so that the places the caller named are sampled wherever the breaks fall.
      samples[d] = Merged(Subdivided(breaks[d], steps), probes);
    }
    if (round > 0 && samples[kU].size() * samples[kV].size() > kMaxSamples) break;

    GridFit trial = FitGrid(knots, samples, grid(samples[kU], samples[kV]));
    const double deviation = trial.fit.deviation;
    // The first trial is taken even if its deviation is infinite, which is not less than the
    // initial one. Only `fit` is moved out; the errors are still needed below.
    if (round == 0 || deviation < best.deviation) best = std::move(trial.fit);
    if (deviation <= tolerance || std::isinf(deviation)) break;
    bool split = false;
    for (const int d : {kU, kV}) {
      // Both directions are cut in the same round, as `|=` does not skip its right side. Two
      // shares of 0.45 leave a tenth to spare: at a tolerance of 0.01 each direction aims at about
      // 0.0039, and their sum times the sampling margin is 0.009.
      split |= SplitSpans(breaks[d], SpanErrors(breaks[d], samples[d], trial.errors[d]),
                          kShareOfDirection * ErrorTarget(tolerance), directions[d].degree);
    }
    if (!split) break;
  }
  DeriveOpenClosure(best.data);
  return best;
}

// One direction of a part of a surface, looked at along a few lines.
class Stations {
 public:
  Stations(const Surface& surface, const UvBox& part, int direction)
      : surface_(surface), part_(part), direction_(direction) {}

  // The stations lie strictly inside the other direction, so a side of the part that shrinks to a
  // point does not enter the mean with its zero speed.
  double MeanSpeed(double t, Side side) const {
    double sum = 0;
    for (const double station : kStations) sum += Norm(JetAt(t, station, side).d(direction_));
    return sum / kStations.size();
  }

  // The part has to close on itself at every station in both position and tangent. The derivatives
  // are taken from inside the part at either end, so a corner at the seam is seen and leads to a
  // clamped fit.
  bool IsSmoothRing() const {
    if (!surface_.range(direction_).closed()) return false;
    return std::ranges::all_of(kStations, [&](double station) {
      const SurfaceJet low = JetAt(part_[direction_].low, station, Side::kAbove);
      const SurfaceJet high = JetAt(part_[direction_].high, station, Side::kBelow);
      return Distance(low.p, high.p) <= kLinearResolution &&
             AngleBetween(low.d(direction_), high.d(direction_)) < kSmoothSeamAngle;
    });
  }

 private:
  SurfaceJet JetAt(double t, double station, Side side) const {
    return surface_.Evaluate(UvWith(direction_, t, part_[1 - direction_].At(station)), 1,
                             SidesAcross(direction_, side));
  }

  const Surface& surface_;
  UvBox part_;
  int direction_;
};

}  // namespace

SurfaceFit FitFunction(const std::function<Vec3(Vec2)>& function,
                       const std::array<FitDirection, 2>& directions, double tolerance) {
  return FitAdaptively([&](auto us, auto vs) { return Tabulate(function, us, vs); }, directions,
                       tolerance);
}

SurfaceFit FitSmoothSurface(const Surface& surface, const UvBox& part, double tolerance,
                            std::array<int, 2> degrees) {
  std::array<FitDirection, 2> directions;
  std::array<ArcLengthMap, 2> maps;
  for (const int d : {kU, kV}) {
    const Stations stations(surface, part, d);
    // `stations` is captured by value because the function may be kept beyond this pass of the
    // loop; the surface is still held by reference.
    const SpeedFunction speed = [stations](double t, Side side) {
      return stations.MeanSpeed(t, side);
    };
    const std::vector<double> probes = ProbeParameters(surface, d, part, kProbesPerPiece);
    // The fit runs in the even parameter of the map. A direction of steady speed keeps its default
    // map, and with it the surface's own parameter.
    if (!IsSteady(speed, probes)) maps[d] = ArcLengthMap(speed, probes);
    directions[d] = {maps[d].ToEven(probes), degrees[d], stations.IsSmoothRing()};
  }
  // Each list is converted before the grid is tabulated, so a round pays for the sum of the two
  // sample counts in conversions and not for their product.
  const auto original = [&](int direction, std::span<const double> even) {
    std::vector<double> parameters;
    for (const double s : even) parameters.push_back(maps[direction].FromEven(s));
    return parameters;
  };
  const auto position = [&](Vec2 uv) { return surface.Position(uv); };
  return FitAdaptively(
      [&](auto us, auto vs) { return Tabulate(position, original(kU, us), original(kV, vs)); },
      directions, tolerance);
}

}  // namespace qk
