/*
 * Fits planes and lines directly, without iteration, from the centroid and second moments of the
 * points. The eigenvector with the least spread is a plane's normal, and the one with the most is
 * a line's direction. FitPlane and FitPrincipalLine work in space, while FitLineToPoints drops z
 * and solves a 2x2 problem, except that two samples or fewer go to FitPrincipalLine. Results are
 * cleared first, so an early failure leaves zeros and kUnfitted.
 */
#include "core/simplify/fit/plane_fit.h"

#include <cmath>
#include <optional>
#include <vector>

#include "core/math/geometry/linear.h"
#include "core/math/geometry/moments.h"
#include "core/math/geometry/polyline.h"
#include "core/simplify/fit/point_fit.h"

namespace qmr {
namespace {

// An absolute threshold, not one relative to the size of the matrix.
constexpr double kNegligibleMoment = 1e-15;

struct Moments {
  Vector3 centroid;
  SymmetricMatrix3 matrix;
};

Moments MomentsOf(std::span<const Vector3> points, bool as_polyline) {
  Moments moments;
  if (as_polyline) {
    SegmentCentroidAndCovariance(points, moments.centroid, moments.matrix, true);
  } else {
    CentroidAndScatter(points, moments.centroid, moments.matrix);
  }
  return moments;
}

std::vector<Vector3> Flattened(std::span<const Vector3> points) {
  std::vector<Vector3> flat(points.begin(), points.end());
  for (Vector3& point : flat) point.z = 0;
  return flat;
}

Moments PointMoments2D(std::span<const Vector3> samples) {
  return MomentsOf(Flattened(samples), false);
}

std::optional<Moments> PolylineMoments2D(std::span<const Vector3> samples) {
  const std::vector<Vector3> flat = Flattened(samples);
  // Tested after flattening, so samples that differ only in z also count as having no length.
  if (PolylineLength(flat) == 0) return std::nullopt;
  return MomentsOf(flat, true);
}

struct EigenPair {
  double value;
  Vector2 vector;
};

// The eigenvalues and unit eigenvectors of [[a, b], [b, d]].
std::array<EigenPair, 2> Eigen2x2Symmetric(double a, double b, double d) {
  const auto flushed = [](double value) { return std::abs(value) < kNegligibleMoment ? 0 : value; };
  // The matrix is already diagonal, so the axes are the eigenvectors. The pairs come in axis order
  // here, not largest first, so callers must compare the values.
  if (flushed(b) == 0) return {{{flushed(a), {1, 0}}, {flushed(d), {0, 1}}}};
  // For [[2, 1], [1, 2]] the spread is 1 and the values are 3 and 1. Both lie equally far from a,
  // so the larger is used: (1, 1) scaled to unit length, with (-1, 1) scaled as the other.
  const double spread = std::sqrt(Square((a - d) / 2) + Square(b));
  const double larger = flushed((a + d) / 2 + spread);
  const double smaller = flushed((a + d) / 2 - spread);
  // The eigenvalue farther from a gives its eigenvector without cancellation.
  const bool from_smaller = std::abs(smaller - a) > std::abs(larger - a);
  Vector2 own{b, (from_smaller ? smaller : larger) - a};
  own /= Vec2Length(own);
  const Vector2 other{-own.v, own.u};
  return {{{larger, from_smaller ? other : own}, {smaller, from_smaller ? own : other}}};
}

double MaxDistanceToLine(std::span<const Vector3> points, const Vector3& origin,
                         const Vector3& direction) {
  return MeasureFit(points, [&](const Vector3& p) { return DistanceToLine(p, origin, direction); })
      .max_error;
}

}  // namespace

bool FitPlane(std::span<const Vector3> points, Vector3& point, Vector3& normal, FitError& error,
              std::array<double, 3>* eigenvalues) {
  point = normal = {};
  error = {};
  const Moments moments = MomentsOf(points, false);
  std::array<double, 3> values;
  std::array<Vector3, 3> axes;
  if (points.size() < 3 || !JacobiEigen3(moments.matrix, values, axes)) return false;
  point = moments.centroid;
  // Relies on JacobiEigen3 giving eigenvalues in ascending order; FitPrincipalLine takes the last
  // axis for the same reason.
  normal = axes.front();
  error = MeasureFit(points, [&](const Vector3& p) { return VectorDot(p - point, normal); });
  // Handed out in the reverse order, from the last value to the first.
  if (eigenvalues) *eigenvalues = {values[2], values[1], values[0]};
  return true;
}

bool FitPrincipalLine(std::span<const Vector3> points, Vector3& point, Vector3& direction,
                      double* max_distance, bool as_polyline) {
  point = direction = {};
  if (max_distance) *max_distance = kUnfitted;
  if (points.size() < 2) return false;
  // Two points define the line exactly, so no moments are needed. The line then starts at the
  // first point instead of the centroid.
  if (points.size() == 2) {
    point = points[0];
    direction = VectorUnit(points[1] - points[0]);
    if (max_distance) *max_distance = 0;
    return true;
  }
  const Moments moments = MomentsOf(points, as_polyline);
  std::array<double, 3> values;
  std::array<Vector3, 3> axes;
  if (!JacobiEigen3(moments.matrix, values, axes)) return false;
  point = moments.centroid;
  direction = axes.back();
  if (max_distance) {
    // Squared distances are compared, so that one square root at the end is enough.
    double farthest = 0;
    for (const Vector3& p : points) {
      const Vector3 foot = point + VectorDot(p - point, direction) * direction;
      farthest = std::max(farthest, VectorLengthSquared(p - foot));
    }
    *max_distance = std::sqrt(farthest);
  }
  return true;
}

bool FitLineToPoints(std::span<const Vector3> samples, Vector3& point, Vector3& direction,
                     double& max_deviation, bool as_polyline) {
  if (samples.size() <= 2)
    return FitPrincipalLine(samples, point, direction, &max_deviation, as_polyline);
  point = direction = {};
  max_deviation = kUnfitted;
  const std::optional<Moments> moments =
      as_polyline ? PolylineMoments2D(samples) : PointMoments2D(samples);
  if (!moments) return false;

  const SymmetricMatrix3& matrix = moments->matrix;
  const auto [first, second] = Eigen2x2Symmetric(matrix[0][0], matrix[0][1], matrix[1][1]);
  // A tie picks the second vector: samples that all coincide in x and y have zero moments and get
  // the direction (0, 1, 0).
  const Vector2 principal = first.value > second.value ? first.vector : second.vector;
  point = moments->centroid;
  direction = {principal.u, principal.v, 0};
  // The line lies in the plane z = 0 but the samples keep their own z, so any height counts
  // towards the deviation.
  max_deviation = MaxDistanceToLine(samples, point, direction);
  return true;
}

}  // namespace qmr
