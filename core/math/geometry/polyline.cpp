/*
 * Measures polylines by length, by position along them and by distance to points or to each other,
 * and evaluates cubic curve pieces. Distances are compared as squares, with one root at the end.
 * The comparison of two polylines rests on the point-to-polyline search, whose returned parameter
 * tells it when a point lies nearest to an end.
 */
#include "core/math/geometry/polyline.h"

#include <algorithm>
#include <cmath>

#include "core/math/interval.h"

namespace qmr {
namespace {

constexpr double kNegligibleSquare = 1e-22;

}  // namespace

double PolylineLength(std::span<const Vector3> points) {
  double length = 0;
  for (size_t i = 1; i < points.size(); ++i) length += VectorDistance(points[i - 1], points[i]);
  return length;
}

bool PolylinePointAt(std::span<const Vector3> points, double x, Vector3& point) {
  point = {};
  // Converted before subtracting, so that an empty span gives -1 and not a wrapped unsigned value.
  const double last = static_cast<double>(points.size()) - 1;
  if (!Interval(0, last).Contains(x, kParamResolution)) return false;
  // Parameters within the resolution outside the ends take the end points too: read as points
  // of a segment, they would lie on one that does not exist.
  if (x < kParamResolution) {
    point = points.front();
  } else if (last - x < kParamResolution) {
    point = points.back();
  } else {
    // The branches above have taken both ends, so i + 1 is a valid index. With four points, x =
    // 2.25 gives a quarter of the way from point 2 to point 3.
    const size_t i = static_cast<size_t>(x);
    point = Lerp(points[i], points[i + 1], x - i);
  }
  return true;
}

double PointPolylineDistance(const Vector3& p, std::span<const Vector3> points, double* x) {
  if (x) *x = 0;
  if (points.empty()) return 0;
  const auto vertex = std::ranges::min_element(
      points, {}, [&](const Vector3& q) { return VectorDistanceSquared(p, q); });
  double least_squared = VectorDistanceSquared(p, *vertex);
  double parameter = vertex - points.begin();

  for (size_t i = 0; i + 1 < points.size() && least_squared >= kNegligibleSquare; ++i) {
    const Vector3 w = p - points[i];
    const Vector3 chord = points[i + 1] - points[i];
    const double along = VectorDot(w, chord);
    const double full = VectorLengthSquared(chord);
    // Feet at or beyond an end are covered by the vertex search above. This also skips segments of
    // no length, for which the division below would be 0 / 0.
    if (along <= kNegligibleSquare || full - along <= kNegligibleSquare) continue;
    const double fraction = along / full;
    // Pythagoras: for p = (1, 1) and a chord from (0, 0) to (4, 0), fraction is 4 / 16 and the
    // square 2 - 0.25 * 4 = 1. Rounding can take it just below 0, hence the clamp.
    const double squared = std::max(VectorLengthSquared(w) - fraction * along, 0.0);
    if (squared < least_squared) {
      least_squared = squared;
      parameter = i + fraction;
    }
  }
  if (x) *x = parameter;
  return std::sqrt(least_squared);
}

double PolylineDeviation(std::span<const Vector3> a, std::span<const Vector3> b, double* mean) {
  if (mean) *mean = 0;
  if (a.empty() || b.empty()) return 0;
  double largest = 0, sum = 0;
  for (const Vector3& p : b) {
    double x = 0;
    double distance = PointPolylineDistance(p, a, &x);
    // If a ends at 10 on a line and b runs on to 13, b's last point would count 3; measured from
    // a's end to b, it counts 0.
    if (x < kParamResolution) {
      distance = PointPolylineDistance(a.front(), b);
    } else if (a.size() - 1 - x < kParamResolution) {
      distance = PointPolylineDistance(a.back(), b);
    }
    largest = std::max(largest, distance);
    sum += distance;
  }
  if (mean) *mean = sum / b.size();
  return largest;
}

double MaxDistanceToPoints(const Vector3& p, std::span<const Vector3> points) {
  double largest_squared = 0;
  for (const Vector3& q : points)
    largest_squared = std::max(largest_squared, VectorDistanceSquared(p, q));
  return std::sqrt(largest_squared);
}

Vector3 CubicBezierPoint(std::span<const Vector3, 4> control, double t) {
  const double s = 1 - t;
  return s * s * s * control[0] + 3 * s * s * t * control[1] + 3 * s * t * t * control[2] +
         t * t * t * control[3];
}

Vector3 CubicBezierDerivative(std::span<const Vector3, 4> control, double t) {
  const double s = 1 - t;
  return 3 * s * s * (control[1] - control[0]) + 6 * s * t * (control[2] - control[1]) +
         3 * t * t * (control[3] - control[2]);
}

double HermiteLengthEstimate(const Vector3& p0, const Vector3& t0, const Vector3& p1,
                             const Vector3& t1) {
  // Simpson's rule on the speed of the Hermite cubic whose end speed is the chord.
  const double chord = VectorDistance(p0, p1);
  // The Hermite derivative at one half, with end velocities chord * t0 and chord * t1. For a
  // straight piece of length 6 it is 9 - 3 = 6 long, and the estimate is (12 + 6) / 3 = 6.
  const Vector3 middle_velocity = 1.5 * (p1 - p0) - (chord / 4) * (t0 + t1);
  return (2 * VectorLength(middle_velocity) + chord) / 3;
}

}  // namespace qmr
