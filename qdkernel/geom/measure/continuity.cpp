/*
 * Finds where a curve or surface is not smooth enough by comparing what it shows just below and
 * just above each break. Select gathers the candidates and keeps those that fail the test its
 * caller hands in. Both tests rest on Breaks, which measures differences against the size of the
 * derivatives and the length of the range.
 */
#include "qdkernel/geom/measure/continuity.h"

#include "qdkernel/geom/measure/chords.h"

namespace qk {
namespace {

// Relative differences that the rounding of exchanged data explains.
constexpr double kFirstDerivativeNoise = 1e-8;
constexpr double kSecondDerivativeNoise = 1e-6;
constexpr double kAngleNoise = 1e-8;
constexpr int kProbesAlongBreak = 2;

// What one side of a break shows: the unit tangent or normal, and the derivatives across it.
struct Approach {
  Vec3 direction, first, second;
};

// The difference is relative to the larger vector, and `least_size` keeps the allowance from
// shrinking to nothing where both are almost zero.
bool Differ(const Vec3& a, const Vec3& b, double noise, double least_size) {
  return Distance(a, b) > noise * std::max({Norm(a), Norm(b), least_size});
}

bool Breaks(const Approach& below, const Approach& above, Continuity level, double range_length) {
  if (level == Continuity::kG1) return AngleBetween(below.direction, above.direction) > kAngleNoise;
  // At this speed the whole range would cover just the linear resolution. A jump in the first
  // derivative must exceed a tenth of it as well as the relative noise.
  const double least_speed = kLinearResolution / range_length;
  if (Distance(below.first, above.first) > least_speed / 10 &&
      Differ(below.first, above.first, kFirstDerivativeNoise, least_speed)) {
    return true;
  }
  // Reached only when the first derivatives agree. The floor for the second ones is the speed
  // divided by the range length, so a speed of 2 over a range of 4 gives 0.5.
  return level == Continuity::kC2 &&
         Differ(below.second, above.second, kSecondDerivativeNoise,
                std::max(Norm(below.first), least_speed) / range_length);
}

template <class BreaksAt>
std::vector<double> Select(const ParameterRange& range, std::vector<double> breaks,
                           const BreaksAt& breaks_at) {
  // The seam is a candidate like the others and goes in front to keep the list ascending. It is
  // dropped if the ends join smoothly.
  if (range.periodic) breaks.insert(breaks.begin(), range.interval.low);
  std::erase_if(breaks, [&](double t) { return !breaks_at(t); });
  return breaks;
}

}  // namespace

std::vector<double> FindDiscontinuities(const Curve& curve, Continuity level) {
  return Select(curve.range(), curve.breaks(), [&](double t) {
    const auto from = [&](Side side) {
      const CurveJet jet = curve.Evaluate(t, 2, side);
      return Approach{curve.Tangent(t, side), jet.d1, jet.d2};
    };
    return Breaks(from(Side::kBelow), from(Side::kAbove), level, curve.interval().length());
  });
}

std::vector<double> FindDiscontinuities(const Surface& surface, int direction, Continuity level) {
  const ParameterRange& range = surface.range(direction);
  // With no candidates the probes, which cost surface evaluations, are not needed.
  if (!range.periodic && surface.breaks(direction).empty()) return {};
  const std::vector<double> probes =
      ProbeParameters(surface, 1 - direction, surface.uv_box(), kProbesAlongBreak);
  return Select(range, surface.breaks(direction), [&](double t) {
    // Between the probes lie neither poles nor breaks of the other direction.
    for (size_t i = 1; i < probes.size(); ++i) {
      const Vec2 uv = UvWith(direction, t, (probes[i - 1] + probes[i]) / 2);
      const auto from = [&](Side side) {
        const Sides sides = SidesAcross(direction, side);
        const SurfaceJet jet = surface.Evaluate(uv, 2, sides);
        return Approach{surface.Normal(uv, sides), jet.d(direction), jet.dd(direction)};
      };
      // The first place that fails settles the whole line.
      if (Breaks(from(Side::kBelow), from(Side::kAbove), level, range.interval.length())) {
        return true;
      }
    }
    return false;
  });
}

}  // namespace qk
