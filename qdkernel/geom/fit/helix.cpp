#include "qdkernel/geom/fit/helix.h"

#include "qdkernel/geom/fit/spline_fitter.h"

namespace qk {
namespace {

// At the resolution, a quintic needs a fifth of the spans that a cubic does.
constexpr int kHelixDegree = 5;
constexpr double kProbesPerTurn = 7;
constexpr double kMostProbes = 10'000;

}  // namespace

Vec3 Helix::Position(double turns) const {
  const double angle = (right_handed ? kTwoPi : -kTwoPi) * turns;
  return frame.location + frame.Radial(angle) * (radius + spiral_pitch * turns) +
         frame.axis * (pitch * turns);
}

CurveFit FitHelix(const Helix& helix, Interval turns, double tolerance) {
  const double steps = std::ceil(kProbesPerTurn * turns.length());
  if (steps > kMostProbes) return {};
  return FitFunction([&](double t) { return helix.Position(t); },
                     Subdivided(std::array{turns.low, turns.high}, steps),
                     {tolerance, kHelixDegree});
}

}  // namespace qk
