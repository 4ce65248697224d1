/*
 * Fits a line, a plane or a circle in two moves: a few samples far apart fix the shape, then the
 * samples are measured against it. SelectSpreadPoints does the choosing, except for the
 * least-squares circle, which takes the samples as they are. The other circle fits need a plane
 * first, because its normal turns chords into their perpendicular bisectors, and these meet at the
 * centre.
 */
#include "core/simplify/recognise/point_shapes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "core/math/geometry/linear.h"
#include "core/simplify/fit/circle_fit.h"
#include "core/simplify/geom_simplifier.h"
#include "core/simplify/tolerances.h"
#include "qk/session.h"

namespace qmr {
namespace {

using Points = std::span<const Vector3>;

constexpr size_t kMostSpreadPoints = 5;
// Compared with the squared sine between unit directions, so a sine below 1e-8 counts as
// collinear.
constexpr double kCollinearSineSquared = 1e-16;

double SessionPrecision() {
  double precision = kLinearResolution;
  QK_SESSION_ask_precision(&precision);
  return precision;
}

// The farthest pair whose first is one of the first `n_firsts` samples; none if all coincide. A
// later pair must win by the precision, so that rounding does not decide.
std::vector<size_t> FarthestPair(Points samples, size_t n_firsts) {
  const double precision = SessionPrecision();
  std::vector<size_t> pair;
  double farthest = 0;
  for (size_t i = 0; i < n_firsts; ++i) {
    for (size_t j = i + 1; j < samples.size(); ++j) {
      const double distance = VectorDistance(samples[i], samples[j]);
      if (distance > farthest + precision) farthest = distance, pair = {i, j};
    }
  }
  if (farthest < kLinearResolution) pair.clear();
  return pair;
}

// By the sum of its distances, among those that coincide with none of the chosen.
std::optional<size_t> FarthestFrom(Points samples, std::span<const size_t> chosen) {
  std::optional<size_t> farthest;
  double largest_sum = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    double sum = 0, least = kHugeValue;
    for (const size_t other : chosen) {
      const double distance = VectorDistance(samples[i], samples[other]);
      sum += distance;
      least = std::min(least, distance);
    }
    // The sum alone could choose a duplicate: with 0 and 10 chosen on a line, a second sample at 0
    // scores 10, as much as one at 5. The strict comparison keeps the earlier of equals.
    if (least > kLinearResolution && sum > largest_sum) largest_sum = sum, farthest = i;
  }
  return farthest;
}

struct Chord {
  Chord(const Vector3& from, const Vector3& to)
      : middle(PointMidpoint(from, to)), direction(Vec3Normalised(to - from)) {}

  Vector3 middle, direction;
};

Vector3 NormalOf(const Chord& a, const Chord& b) {
  return Vec3Normalised(VectorCross(a.direction, b.direction));
}

// The closest points of the perpendicular bisectors of two chords, when they pass within `gap`.
std::optional<std::array<Vector3, 2>> NearestOfBisectors(const Chord& a, const Chord& b,
                                                         const Vector3& normal,
                                                         double gap = kHugeValue) {
  std::array<Vector3, 2> nearest;
  bool parallel;
  // A chord's direction crossed with the plane's normal lies in the plane and is perpendicular to
  // the chord, which makes it the direction of the bisector.
  const double distance = ClosestPointsOfLines(
      a.middle, Vec3Normalised(VectorCross(a.direction, normal)), b.middle,
      Vec3Normalised(VectorCross(b.direction, normal)), nearest[0], nearest[1], parallel);
  if (parallel || distance > gap) return {};
  return nearest;
}

// Where the perpendicular bisectors of two chords meet.
std::optional<Vector3> MeetingOfBisectors(const Chord& a, const Chord& b, const Vector3& normal) {
  const auto nearest = NearestOfBisectors(a, b, normal);
  if (!nearest) return {};
  return PointMidpoint((*nearest)[0], (*nearest)[1]);
}

bool ArePlanar(Points points) {
  Vector3 centroid, normal;
  return FitPlaneToPoints(points, centroid, normal);
}

bool AreAtRadius(Points points, const Vector3& centre, double radius) {
  const double tolerance = SimplifyTolerance();
  // A radius below the tolerance is refused, since a mere cluster of points around the centre
  // could pass the distance test.
  return tolerance <= radius && radius <= kMaxConicRadius &&
         std::ranges::all_of(points, [&](const Vector3& p) {
           return std::abs(VectorDistance(p, centre) - radius) <= tolerance;
         });
}

bool FitCircleByLeastSquares(Points points, PointCircle& circle) {
  double radius, max_distance;
  if (!FitSpaceCircle(points, circle.centre, circle.normal, radius, max_distance)) return false;
  Vec3Normalise(circle.normal);
  circle.radius_vector = radius * VectorPerpendicular(circle.normal);
  return max_distance < SimplifyTolerance() && SimplifyTolerance() < radius &&
         radius < kMaxConicRadius;
}

// The mean of the centres that pairs of five long chords give.
bool FitCircleByChords(Points points, PointCircle& circle) {
  std::array<Vector3, kMostSpreadPoints> s;
  if (!ArePlanar(points) || !SelectSpreadPoints(points, s)) return false;
  const std::array<Chord, 5> chords{
      {{s[0], s[4]}, {s[0], s[3]}, {s[1], s[4]}, {s[0], s[2]}, {s[2], s[4]}}};
  // Each pair is ordered so that the cross products point the same way when the samples run round
  // the circle in sequence; opposite normals would cancel in the mean.
  circle.normal = Vec3Normalised(
      PointsCentroid(std::array{NormalOf(chords[1], chords[2]), NormalOf(chords[3], chords[4]),
                                NormalOf(chords[0], chords[4]), NormalOf(chords[3], chords[0])}));
  if (circle.normal == Vector3{}) return false;

  std::vector<Vector3> centres;
  for (auto a = chords.begin(); a != chords.end(); ++a) {
    for (auto b = a + 1; b != chords.end(); ++b) {
      // Both bisectors are perpendicular to the same normal, so the gap between them is how far
      // the middles of their chords differ along it. Five chords make ten pairs, and so twenty
      // points to average.
      const auto nearest = NearestOfBisectors(*a, *b, circle.normal, 2 * SimplifyTolerance());
      if (!nearest) return false;
      centres.insert(centres.end(), nearest->begin(), nearest->end());
    }
  }
  circle.centre = PointsCentroid(centres);
  double radius = 0;
  for (const Vector3& p : points) radius += VectorDistance(p, circle.centre);
  radius /= points.size();
  circle.radius_vector = radius * VectorPerpendicular(circle.normal);
  return AreAtRadius(points, circle.centre, radius);
}

}  // namespace

bool SelectSpreadPoints(Points samples, std::span<Vector3> spread, Vector3* centroid) {
  if (spread.size() < 2 || spread.size() > std::min(kMostSpreadPoints, samples.size()))
    return false;
  // Set before the selection, so a failure further on still leaves it written.
  if (centroid) *centroid = PointsCentroid(samples);
  // Two points get the search over all pairs, 120 distances for 16 samples. A longer spread starts
  // with sample 0 and its farthest partner, 15 distances, and grows from there.
  std::vector<size_t> chosen = FarthestPair(samples, spread.size() == 2 ? samples.size() : 1);
  if (chosen.empty()) return false;
  while (chosen.size() < spread.size()) {
    const auto next = FarthestFrom(samples, chosen);
    if (!next) return false;
    chosen.push_back(*next);
  }
  // Back into sample order: picks 0, 7, 3 come out as 0, 3, 7. FitCircleByChords relies on this
  // for the sense of its normals.
  std::ranges::sort(chosen);
  std::ranges::transform(chosen, spread.begin(), [&](size_t index) { return samples[index]; });
  return true;
}

double ClosestPointsOfLines(const Vector3& p, const Vector3& d1, const Vector3& q,
                            const Vector3& d2, Vector3& on_first, Vector3& on_second,
                            bool& parallel) {
  // The squared lengths times the squared sine of the angle between the directions, hence near
  // zero for parallel lines.
  const double determinant =
      VectorLengthSquared(d1) * VectorLengthSquared(d2) - Square(VectorDot(d1, d2));
  if (std::abs(determinant) > kAngularResolutionSquared)
    return LineLineClosestPoints(p, d1, q, d2, on_first, on_second, parallel);
  parallel = true;
  on_first = p;
  const Vector3 w = p - q;
  const double b = VectorDot(d1, d2), c = VectorLengthSquared(d2);
  // The foot of `p` on the second line can be had from either direction, and the larger divisor is
  // used. With p = (3, 1, 0), q at the origin, d1 = (2, 0, 0) and d2 = (1, 0, 0), b is 2 and c is
  // 1, so the factor is 6 / 2 = 3 and the distance 1.
  on_second = q + (b > c ? VectorDot(d1, w) / b : VectorDot(d2, w) / c) * d2;
  return VectorDistance(on_first, on_second);
}

bool FitLineThroughCentroid(Points points, Vector3& location, Vector3& direction) {
  std::array<Vector3, 2> ends;
  if (!SelectSpreadPoints(points, ends, &location)) return false;
  direction = Chord(ends[0], ends[1]).direction;
  const double tolerance_squared = Square(SimplifyTolerance());
  return std::ranges::all_of(points, [&](const Vector3& p) {
    return VectorLengthSquared(VectorAcross(p - location, direction)) <= tolerance_squared;
  });
}

bool FitLineByFarthestPair(Points points, Vector3& location, Vector3& direction, bool use_precision,
                           bool use_alternative) {
  if (use_alternative) return FitLineThroughCentroid(points, location, direction);
  std::array<Vector3, 2> ends;
  if (!SelectSpreadPoints(points, ends)) return false;
  const Chord chord(ends[0], ends[1]);
  location = chord.middle;
  direction = chord.direction;
  const double tolerance = use_precision ? SessionPrecision() : SimplifyTolerance();
  return std::ranges::all_of(points.subspan(1), [&](const Vector3& p) {
    // `direction` has unit length, so the length of its cross product with `w` is the distance
    // from the line.
    const Vector3 w = p - ends[0];
    return VectorLength(w) < kLinearResolution ||
           VectorLength(VectorCross(direction, w)) <= tolerance;
  });
}

bool FitPlaneToPoints(Points points, Vector3& centroid, Vector3& normal) {
  std::array<Vector3, 3> p;
  if (!SelectSpreadPoints(points, p)) return false;
  const Vector3 across = VectorCross(Vec3Normalised(p[1] - p[0]), Vec3Normalised(p[2] - p[1]));
  if (VectorLengthSquared(across) < kCollinearSineSquared) return false;
  const Vector3 unit = Vec3Normalised(across);
  const auto leaves_plane = [&](const Vector3& point) {
    // This is the sine of the angle by which a point rises from the plane, not a distance: a point
    // 10 away may lie ten times as far off the plane as one 1 away.
    return std::abs(VectorDot(unit, Vec3Normalised(point - p[0]))) > SimplifyFineTolerance();
  };
  if (std::ranges::any_of(points, leaves_plane)) return false;
  centroid = PointsCentroid(points);
  normal = unit;
  return true;
}

bool FitCircleToPoints(const QIM_GeomSimplifier& simplifier, Points points, PointCircle& circle,
                       bool use_alternative) {
  if (use_alternative) return FitCircleToPointsAlt(simplifier, points, circle);
  std::array<Vector3, 3> p;
  Vector3 centroid;
  // FitPlaneToPoints picks the same three samples and refuses them if they are collinear, so the
  // two chords below are not parallel.
  if (!FitPlaneToPoints(points, centroid, circle.normal) || !SelectSpreadPoints(points, p))
    return false;
  const auto centre = MeetingOfBisectors({p[0], p[1]}, {p[1], p[2]}, circle.normal);
  if (!centre) return false;
  circle.centre = *centre;
  // Measured from the first point, so that point fits exactly and the others have to match its
  // radius.
  circle.radius_vector = points.front() - *centre;
  return AreAtRadius(points, *centre, VectorLength(circle.radius_vector));
}

bool FitCircleToPointsAlt(const QIM_GeomSimplifier& simplifier, Points points,
                          PointCircle& circle) {
  return simplifier.BehavesFrom(33, 0, 4) ? FitCircleByLeastSquares(points, circle)
                                          : FitCircleByChords(points, circle);
}

}  // namespace qmr
