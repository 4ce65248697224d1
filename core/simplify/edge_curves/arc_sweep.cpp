#include "core/simplify/edge_curves/arc_sweep.h"

#include <vector>

namespace qmr {

double PolarAngle(double x, double y) {
  if (std::abs(x) < kAngularResolution && std::abs(y) < kAngularResolution) return 0;
  const double angle = std::atan2(y, x);
  return angle < 0 ? angle + kTwoPi : angle;
}

ArcSweep ArcSweepFromAngles(double start, double middle, double end) {
  if (middle > start) {
    if (start < end && end <= middle) return {start + kTwoPi - end, false};
    return {(end > middle ? end : end + kTwoPi) - start, true};
  }
  if (end > start) return {start - end + kTwoPi, false};
  return end > middle ? ArcSweep{end - start + kTwoPi, true} : ArcSweep{start - end, false};
}

ArcSweep ArcSweepOfSamples(std::span<const double> angles, bool closed) {
  const size_t n = angles.size();
  if (!closed) return ArcSweepFromAngles(angles.front(), angles[n / 2], angles.back());
  return {
      kTwoPi,
      n < 4 ||
          ArcSweepFromAngles(angles.front(), angles[n / 3], angles[2 * n / 3]).counter_clockwise};
}

ArcSweep ArcSweepFromPoints(std::span<const Vector3> points) {
  std::vector<double> angles;
  for (const Vector3& p : points) angles.push_back(PolarAngle(p.x, p.y));
  return ArcSweepOfSamples(angles, PointsCoincide(points.front(), points.back()));
}

}  // namespace qmr
