#include "qdkernel/query/gap.h"

#include <algorithm>

#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/numeric/minimise.h"

namespace qk {
namespace {

constexpr int kProbesPerPiece = 4;
constexpr int kLeastProbes = 8;
// A peak between two probes is taken to be at most this many times as high as they are.
constexpr double kPeakAllowance = 2;
constexpr double kPeakAccuracy = 0.02;

std::vector<double> Probes(const Course& course) {
  return ProbeParameters(*course.curve, course.interval, kProbesPerPiece, kLeastProbes);
}

// Follows the nearest point along the course. `nearest(point, previous)` searches locally from a
// previous foot, and globally without one.
template <class Foot, class Search>
double GreatestDistance(const Course& from, const GapOptions& options, const Search& nearest) {
  const double negligible = std::max(options.concern, kLinearResolution) / kPeakAllowance;
  const auto distance_at = [&](double t, std::optional<Foot>& foot, double trusted) {
    const Vec3 point = from.curve->Position(t);
    if (AnyContains(options.spared, point)) return 0.0;
    const bool local = foot.has_value();
    foot = nearest(point, foot);
    // A local search can be caught at a seam or a bend, so a new record is confirmed globally.
    if (local && foot->distance > trusted) {
      const Foot global = nearest(point, std::nullopt);
      if (global.distance < foot->distance) foot = global;
    }
    return foot->distance;
  };

  const std::vector<double> probes = Probes(from);
  std::vector<double> distances;
  std::vector<std::optional<Foot>> feet;
  distances.reserve(probes.size());
  feet.reserve(probes.size());
  std::optional<Foot> foot;
  double worst = 0;
  for (const double t : probes) {
    distances.push_back(distance_at(t, foot, std::max(negligible, worst)));
    feet.push_back(foot);
    worst = std::max(worst, distances.back());
    if (worst > options.enough) return worst;
  }

  for (std::size_t i = 0; i < probes.size(); ++i) {
    const std::size_t before = i == 0 ? i : i - 1, after = std::min(i + 1, probes.size() - 1);
    const bool peak = distances[i] >= distances[before] && distances[i] >= distances[after];
    if (!peak || distances[i] <= std::max(negligible, worst / kPeakAllowance)) continue;
    const auto depth = [&](double t) {
      std::optional<Foot> start = feet[i];
      return -distance_at(t, start, worst);
    };
    const Interval bracket{probes[before], probes[after]};
    const Minimum top =
        Minimise(depth, bracket, {probes[i], -distances[i]}, kPeakAccuracy * bracket.length());
    worst = std::max(worst, -top.value);
    if (worst > options.enough) return worst;
  }
  return worst;
}

}  // namespace

Ball BallOf(Vertex vertex) { return {vertex.position(), vertex.precision() + kExactPrecision}; }

std::vector<Ball> BallsOf(Edge edge) {
  std::vector<Ball> balls;
  for (const Vertex vertex : {edge.start(), edge.end()}) {
    if (vertex && vertex.point()) balls.push_back(BallOf(vertex));
  }
  return balls;
}

bool AnyContains(std::span<const Ball> balls, const Vec3& point) {
  return std::ranges::any_of(balls, [&](const Ball& ball) { return ball.Contains(point); });
}

double Stray(const Course& from, const Course& to, const GapOptions& options) {
  // Most searches start where the last one ended, and those take the jet that it leaves.
  std::optional<HandedJet> handed;
  return GreatestDistance<CurvePoint>(
      from, options, [&](const Vec3& point, const std::optional<CurvePoint>& previous) {
        return previous ? NearestFrom(*to.curve, point, previous->t, to.interval, &handed)
                        : Nearest(*to.curve, point, to.interval);
      });
}

double Stray(const Course& from, const Surface& to, const GapOptions& options) {
  return GreatestDistance<SurfacePoint>(
      from, options, [&](const Vec3& point, const std::optional<SurfacePoint>& previous) {
        return previous ? NearestFrom(to, point, previous->uv) : Nearest(to, point);
      });
}

double GapBetween(const Course& a, const Course& b, const GapOptions& options) {
  const double there = Stray(a, b, options);
  if (there > options.enough) return there;
  return std::max(there, Stray(b, a, options));
}

}  // namespace qk
