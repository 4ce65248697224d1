#include "qdkernel/geom/fit/points/scattered_fit.h"

#include "qdkernel/geom/fit/points/analytic_fit.h"
#include "qdkernel/geom/fit/points/fair_deformation.h"
#include "qdkernel/geom/fit/spline_fitter.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/spline/knots.h"
#include "qdkernel/geom/spline/rows.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qdkernel/store/error.h"

namespace qk {
namespace {

using Points = std::span<const Vec3>;

constexpr size_t kMaxVertices = 14'000;
constexpr int kMaxLevels = 16;
// A fit whose error has not halved in so many levels is chasing noise or a fold.
constexpr int kPatience = 4;
constexpr double kMargin = 0.02;
// Points that leave no wider share of a period empty go all round.
constexpr double kOpenGap = 1.0 / 8;
// How closely the first surface follows the base, as a share of how far the points are from that.
constexpr double kBaseAccuracy = 0.25;
// Of a sphere: the least 1 + cos of the angle between a point and the middle of them all.
constexpr double kFarSide = 0.25;
constexpr size_t kBaseTrials = 200;
// Points that rise above their plane by less than this share of their spread cannot overhang it.
constexpr double kShallow = 0.1;
// How near a round base must be to the points, as shares of how far the plane is; the closer first.
constexpr std::array kRoundBaseShares{0.01, 0.25};

// Parameters for the points, and a first shape over those parameters.
struct Chart {
  std::vector<Vec2> uvs;
  std::function<Vec3(Vec2)> shape;
  std::array<ParameterRange, 2> ranges{ParameterRange::Unbounded(), ParameterRange::Unbounded()};
};

bool IsOnOpenSide(const Surface& surface, Vec2 uv) {
  return std::ranges::any_of(std::array{kU, kV}, [&](int d) {
    const ParameterRange& range = surface.range(d);
    return (range.low == Bound::kExtendable && uv[d] <= range.interval.low) ||
           (range.high == Bound::kExtendable && uv[d] >= range.interval.high);
  });
}

// A point beyond a side takes its parameters from the base's continuation.
Chart ChartOfSurface(Points points, const Surface& base) {
  Chart chart{{}, [&base](Vec2 uv) { return base.Position(uv); }, {base.range(kU), base.range(kV)}};
  for (const Vec3& point : points) {
    if (chart.uvs.size() % kBaseTrials == 0) PollAbort();
    Vec2 uv = Nearest(base, point).uv;
    if (IsOnOpenSide(base, uv)) {
      const SurfaceJet jet = base.Evaluate(uv, 1);
      uv = base.Wrap(uv + jet.Pull(point - jet.p));
    }
    chart.uvs.push_back(uv);
  }
  return chart;
}

// The stereographic projection has no pole among the points, if they leave the far side free.
std::optional<Chart> ChartOfSphere(Points points, const Sphere& sphere) {
  const Vec3 centre = sphere.frame().location;
  Vec3 middle;
  for (const Vec3& point : points) middle += Normalised(point - centre);
  if (NormSquared(middle) == 0) return std::nullopt;
  const Frame frame = Frame::About(centre, Normalised(middle));
  Chart chart{{}, [frame, radius = sphere.radius()](Vec2 uv) {
                const Vec3 ray{2 * uv.u, 2 * uv.v, 1 - NormSquared(uv)};
                return frame.ToWorld(Normalised(ray) * radius);
              }};
  for (const Vec3& point : points) {
    const Vec3 ray = Normalised(frame.ToLocal(point));
    if (1 + ray.z < kFarSide) return std::nullopt;
    chart.uvs.push_back(InPlane(ray) / (1 + ray.z));
  }
  return chart;
}

Chart ChartOf(Points points, const Surface& base) {
  const auto* sphere = base.As<Sphere>();
  std::optional<Chart> chart = sphere ? ChartOfSphere(points, *sphere) : std::nullopt;
  return chart ? std::move(*chart) : ChartOfSurface(points, base);
}

// The range that the fit needs in one direction. Unwraps the parameters into it.
FitDirection Occupied(Chart& chart, int direction) {
  const ParameterRange& range = chart.ranges[direction];
  std::vector<double> values;
  for (const Vec2& uv : chart.uvs) values.push_back(uv[direction]);
  std::ranges::sort(values);
  Interval used{values.front(), values.back()};
  if (range.periodic) {
    for (size_t i = 1; i < values.size(); ++i) {
      const Interval other_way{values[i], values[i - 1] + range.period()};
      if (other_way.length() < used.length()) used = other_way;
    }
    if (used.length() > (1 - kOpenGap) * range.period()) {
      return {{range.interval.low, range.interval.high}, kCubic, true};
    }
    for (Vec2& uv : chart.uvs) uv[direction] = range.Near(uv[direction], used.mid());
  }
  used = used.Grown(kMargin * used.length());
  if (range.low == Bound::kCollapsed) used.low = std::max(used.low, range.interval.low);
  if (range.high == Bound::kCollapsed) used.high = std::min(used.high, range.interval.high);
  return {{used.low, used.high}};
}

// An earlier fit serves as it is, unless points lie beyond its sides.
const BSurfaceData* AsEarlierFit(const Surface& base, std::span<const Vec2> uvs) {
  const auto* bsurface = base.As<BSurface>();
  if (!bsurface || bsurface->data().rational) return nullptr;
  for (const int d : {kU, kV}) {
    const KnotVector& knots = bsurface->knots(d);
    if (knots.degree != kCubic || knots.clamped() == knots.periodic ||
        std::ssize(knots.InnerBreaks()) + kCubic + 1 != knots.vertex_count()) {
      return nullptr;
    }
  }
  const auto is_inside = [&](Vec2 uv) { return base.uv_box().Contains(uv); };
  return std::ranges::all_of(uvs, is_inside) ? &bsurface->data() : nullptr;
}

// Fits level by level: each takes up what the coarser ones left, so that gaps between the points
// keep the calm shape of the coarse levels.
class LevelFitter {
 public:
  LevelFitter(Points points, std::vector<Vec2> uvs, BSurfaceData start)
      : points_(points), uvs_(std::move(uvs)), surface_(std::move(start)) {}

  SurfaceFit Fit(double tolerance) {
    SurfaceFit best{surface_, Measure(false)};
    double goal = best.deviation / 2;
    for (int level = 0, idle = 0; level < kMaxLevels && best.deviation > tolerance; ++level) {
      PollAbort();
      if (level > 0 && !Refine(tolerance)) break;
      if (!DeformFairly(surface_, uvs_, misses_, Scale())) break;
      const double deviation = Measure(true);
      if (deviation < best.deviation) best = {surface_, deviation};
      if (deviation < goal) {
        goal = deviation / 2;
        idle = 0;
      } else if (++idle > kPatience) {
        break;
      }
    }
    return best;
  }

 private:
  // Finds the misses, first letting each point's parameters slide nearer to it if `slide`.
  double Measure(bool slide) {
    const BSurface surface(surface_);
    misses_.resize(points_.size());
    for (size_t i = 0; i < points_.size(); ++i) {
      const SurfaceJet jet = surface.Evaluate(uvs_[i], slide ? 1 : 0);
      misses_[i] = points_[i] - jet.p;
      if (!slide) continue;
      const Vec2 uv = surface.Wrap(surface.Confine(uvs_[i] + jet.Pull(misses_[i])));
      const Vec3 miss = points_[i] - surface.Position(uv);
      if (NormSquared(miss) < NormSquared(misses_[i])) {
        uvs_[i] = uv;
        misses_[i] = miss;
      }
    }
    return GreatestOfRows(misses_, misses_.size()).front();
  }

  // The mean length of a unit step in each parameter.
  Vec2 Scale() const {
    Vec2 scale;
    for (const int d : {kU, kV}) {
      for (int across = 0; across < surface_.count(1 - d); ++across) {
        for (int along = 1; along < surface_.count(d); ++along) {
          scale[d] +=
              Distance(surface_.at(d, along, across).xyz, surface_.at(d, along - 1, across).xyz);
        }
      }
      scale[d] = std::max(scale[d] / surface_.count(1 - d), kLinearResolution) /
                 surface_.knots[d].interval().length();
    }
    return scale;
  }

  std::vector<double> Breaks(int direction) const {
    const Interval range = surface_.knots[direction].interval();
    return Merged(surface_.knots[direction].InnerBreaks(), std::array{range.low, range.high});
  }

  bool Refine(double tolerance) {
    const std::vector<double> errors = GreatestOfRows(misses_, 1);
    std::array<KnotVector, 2> knots;
    for (const int d : {kU, kV}) {
      std::vector<double> parameters, breaks = Breaks(d);
      for (const Vec2& uv : uvs_) parameters.push_back(uv[d]);
      SplitSpans(breaks, SpanErrors(breaks, parameters, errors), ErrorTarget(tolerance), kCubic, 2);
      knots[d] = SmoothKnots(kCubic, breaks, surface_.knots[d].periodic);
    }
    const size_t count = knots[kU].vertex_count() * knots[kV].vertex_count();
    if (count > kMaxVertices || count == surface_.vertices.size()) return false;
    for (const int d : {kU, kV}) {
      surface_ =
          MapRows(surface_, d, [&](const BCurveData& row) { return Refined(row, knots[d]); });
    }
    return true;
  }

  Points points_;
  std::vector<Vec2> uvs_;
  BSurfaceData surface_;
  std::vector<Vec3> misses_;
};

std::optional<SurfaceFit> FitOverChart(Points points, Chart chart, double tolerance) {
  const std::array directions{Occupied(chart, kU), Occupied(chart, kV)};
  for (const FitDirection& direction : directions) {
    if (!(direction.probes.back() - direction.probes.front() > kLinearResolution))
      return std::nullopt;
  }
  double distance = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    distance = std::max(distance, Distance(points[i], chart.shape(chart.uvs[i])));
  }
  SurfaceFit start =
      FitFunction(chart.shape, directions, std::max(tolerance / 2, kBaseAccuracy * distance));
  return LevelFitter(points, std::move(chart.uvs), std::move(start.data)).Fit(tolerance);
}

// A round surface that the points lie much nearer to than to their plane, or null.
SurfacePtr RoundBase(Points points, const Frame& plane) {
  std::vector<Vec3> some;
  double height = 0, spread = 0;
  for (size_t i = 0; i < points.size(); i += points.size() / kBaseTrials + 1) {
    some.push_back(points[i]);
    height = std::max(height, std::abs(plane.ToLocal(points[i]).z));
    spread = std::max(spread, Distance(points[i], plane.location));
  }
  if (height < kShallow * spread) return nullptr;
  const std::array guesses{Axis{plane.location, plane.ref}, Axis{plane.location, plane.y()},
                           Axis{plane.location, plane.axis}};
  for (const double share : kRoundBaseShares) {
    if (SurfacePtr round = FitAnalyticSurface(some, guesses, share * height)) return round;
  }
  return nullptr;
}

std::optional<SurfaceFit> FitWithoutBase(Points points, double tolerance) {
  const Plane plane(PrincipalFrame(points));
  const SurfacePtr round = RoundBase(points, plane.frame());
  auto first = round ? FitOverChart(points, ChartOf(points, *round), tolerance) : std::nullopt;
  if (first && first->deviation <= tolerance) return first;
  const auto second = FitOverChart(points, ChartOf(points, plane), tolerance);
  return first && (!second || first->deviation < second->deviation) ? first : second;
}

}  // namespace

std::optional<SurfaceFit> FitScatteredPoints(Points points, const Surface* base,
                                             std::span<const Vec2> uvs, double tolerance) {
  if (!uvs.empty()) {
    const auto anywhere = [start = points.front()](Vec2) { return start; };
    return FitOverChart(points, {{uvs.begin(), uvs.end()}, anywhere}, tolerance);
  }
  if (!base) return FitWithoutBase(points, tolerance);
  Chart chart = ChartOf(points, *base);
  if (const BSurfaceData* earlier = AsEarlierFit(*base, chart.uvs)) {
    return LevelFitter(points, std::move(chart.uvs), *earlier).Fit(tolerance);
  }
  return FitOverChart(points, std::move(chart), tolerance);
}

}  // namespace qk
