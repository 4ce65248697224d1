/*
 * Fits a circle to points in space by reducing the problem to two dimensions. The points are
 * projected into their fitted plane, a mean of circles through chosen triples gives a first
 * estimate, and a least-squares solve refines it before the result is lifted back into space. The
 * estimate matters because the solver starts from it. FitSpaceCircle then measures the error
 * against the original points, so their departure from the plane counts too.
 */
#include "core/simplify/fit/circle_fit.h"

#include <algorithm>
#include <vector>

#include "core/frame/version.h"
#include "core/math/geometry/circle.h"
#include "core/math/sorting.h"
#include "core/simplify/fit/axis_geometry.h"
#include "core/simplify/fit/plane_fit.h"
#include "core/simplify/fit/point_fit.h"

namespace qmr {
namespace {

constexpr int kSortedTriplesVersion = Release(28, 1);
constexpr int kMaxFarthestTriples = 4;
constexpr int kNotFound = -1;

// Stations along the principal line, as shares of the point count, and the triples taken of them.
constexpr std::array kStations = {0.0, 0.2, 0.4, 0.6, 0.8, 1.0};
constexpr int kStationTriples[][3] = {{0, 2, 4}, {1, 3, 5}, {0, 2, 5}, {0, 3, 5},
                                      {0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}};
// Half of the eight station triples.
constexpr int kMinSortedTriples = 4;

// The order is shared by the solver's array, the starting values and the gradient, so all of them
// must change together.
enum Parameter { kRadius, kU, kV, kParameters };

Vector2 FromCentre(const Vector3& p, const double* x) { return {p.x - x[kU], p.y - x[kV]}; }

double CircleInPlaneResidual(const Vector3& p, const double* x) {
  return Vec2Length(FromCentre(p, x)) - x[kRadius];
}

// For a centre at the origin, radius 4 and p = (3, 4), the residual is 1 and the gradient (-1,
// -0.6, -0.8): the residual falls as the circle grows or its centre nears the point.
void CircleInPlaneGradient(double* gradient, const Vector3& p, const double* x) {
  const Vector2 outward = Vec2Unit(FromCentre(p, x));
  WriteGradient(gradient, {-1, -outward.u, -outward.v});
}

// The mean of circles through triples of points.
class MeanCircle {
 public:
  void AddThrough(const Vector3& a, const Vector3& b, const Vector3& c, double max_radius) {
    Vector3 centre, normal;
    double radius = 0;
    // A triple that gives no circle, or too large a one, is left out of the count as well as the
    // sums, so it cannot bias the mean.
    if (!CircleThroughThreePoints(a, b, c, centre, radius, &normal) || radius > max_radius) return;
    ++count_;
    centres_ += centre;
    radii_ += radius;
    // Normals of one plane may come out in opposite senses and would cancel, so each is turned to
    // agree with the sum so far.
    normals_ += VectorDot(normal, normals_) < 0 ? -normal : normal;
  }

  // The minimum must be at least 1, since the sums are divided by the count.
  bool Deliver(int min_count, Vector3& centre, Vector3& normal, double& radius) const {
    if (count_ < min_count) return false;
    centre = centres_ / count_;
    normal = VectorUnit(normals_);
    radius = radii_ / count_;
    return true;
  }

 private:
  int count_ = 0;
  Vector3 centres_, normals_;
  double radii_ = 0;
};

bool EstimateCircleFromFarthestTriples(std::span<const Vector3> points, Vector3& centre,
                                       Vector3& normal, double& radius) {
  // One attempt for up to 8 points, then one more for every three, up to four: 12 points give 3
  // and 15 give 4.
  const int attempts = std::clamp(static_cast<int>(points.size()) / 3 - 1, 1, kMaxFarthestTriples);
  MeanCircle mean;
  std::set<int> used;
  std::array<int, 3> triple;
  for (int attempt = 0; attempt < attempts && PickFarthestTriple(points, used, triple); ++attempt) {
    mean.AddThrough(points[triple[0]], points[triple[1]], points[triple[2]], kModelSize);
    // Points are used up even if their triple gave no circle; otherwise the next attempt would
    // pick the same triple again.
    used.insert(triple.begin(), triple.end());
  }
  return mean.Deliver(1, centre, normal, radius);
}

// The farthest of the points from the circle, whose normal is taken by its angles as the fits
// take an axis.
double SpaceCircleDistance(std::span<const Vector3> points, const Vector3& centre,
                           const Vector3& normal, double radius) {
  const bool at_pole = std::abs(normal.x) < kZeroLength && std::abs(normal.y) < kZeroLength;
  const AngleAxis axis(at_pole ? 0 : std::atan2(normal.y, normal.x),
                       std::atan2(std::sqrt(normal.x * normal.x + normal.y * normal.y), normal.z));
  return MeasureFit(
             points,
             [&](const Vector3& p) { return DistanceToCircle(p, centre, axis.direction, radius); })
      .max_error;
}

}  // namespace

bool FitCircleInPlane(std::span<const Vector3> samples, Vector2 initial_centre,
                      double initial_radius, Vector3& centre, double& radius, double& max_error) {
  double x[kParameters] = {initial_radius, initial_centre.u, initial_centre.v};
  FitError error;
  const bool fitted = SolvePointFit({samples, CircleInPlaneResidual, CircleInPlaneGradient}, x,
                                    {0, kParameters}, error);
  // A failed solve leaves its last iterate in x, so zeros are returned instead; the error is
  // passed on either way.
  centre = fitted ? Vector3{x[kU], x[kV], 0} : Vector3{};
  radius = fitted ? x[kRadius] : 0;
  max_error = error.max_error;
  return fitted;
}

bool PickFarthestTriple(std::span<const Vector3> points, const std::set<int>& excluded,
                        std::array<int, 3>& triple, Separation separation,
                        Separation pair_separation) {
  // Whatever is not found below stays at -1, including when the function returns early.
  triple.fill(kNotFound);
  if (points.size() < 3) return false;
  auto& [first, middle, last] = triple;
  std::vector<int> candidates = IndexRange(points.size());
  std::erase_if(candidates, [&](int i) { return excluded.contains(i); });

  double widest = 0;
  for (auto i = candidates.begin(); i != candidates.end(); ++i) {
    for (auto j = i + 1; j != candidates.end(); ++j) {
      const double width = pair_separation(points[*i], points[*j]);
      // Being strict, this keeps the first of equally wide pairs and never accepts coincident
      // points, so a set that is all one point ends with no pair.
      if (width <= widest) continue;
      widest = width;
      first = *i;
      last = *j;
    }
  }
  if (first == kNotFound) return false;

  double longest = 0;
  for (int k : candidates) {
    const double detour =
        separation(points[k], points[last]) + separation(points[k], points[first]);
    // The ends are skipped because their own detour equals the width of the pair. Collinear points
    // still pass here; it is the circle through them that fails.
    if (k == first || k == last || detour <= longest) continue;
    longest = detour;
    middle = k;
  }
  return middle != kNotFound;
}

bool EstimateCircleFromStations(const CircleStations& stations, Vector3& centre, Vector3& normal,
                                double& radius) {
  MeanCircle mean;
  for (const auto& [a, b, c] : kStationTriples)
    mean.AddThrough(stations[a], stations[b], stations[c], kHugeValue);
  return mean.Deliver(kMinSortedTriples, centre, normal, radius);
}

bool EstimateCircleFromSortedTriples(std::span<const Vector3> points, Vector3& centre,
                                     Vector3& normal, double& radius) {
  centre = normal = {};
  radius = 0;
  Vector3 origin, direction;
  if (!FitPrincipalLine(points, origin, direction, nullptr, false)) return false;
  std::vector<double> along;
  for (const Vector3& p : points) along.push_back(VectorDot(p - origin, direction));
  std::vector<int> order = IndexRange(points.size());
  // Sorting the heights carries the indices along, so order lists the points from one end of the
  // line to the other.
  SortValuesWithTags(along, order);

  CircleStations stations;
  // The index is rounded down: 10 points give 0, 1, 3, 5, 7, 9. Four points give 0, 0, 1, 1, 2, 3,
  // where three triples repeat a point but five remain, enough for the minimum of four.
  for (size_t i = 0; i < stations.size(); ++i)
    stations[i] = points[order[static_cast<size_t>(kStations[i] * (points.size() - 1))]];
  return EstimateCircleFromStations(stations, centre, normal, radius);
}

bool FitSpaceCircleInPlane(std::span<const Vector3> points, Vector3& centre, Vector3& normal,
                           double& radius) {
  centre = normal = {};
  radius = 0;
  Vector3 origin, plane_normal;
  FitError plane_error;
  if (points.size() < 4 || !FitPlane(points, origin, plane_normal, plane_error)) return false;
  const Vector3 x_axis = VectorPerpendicular(plane_normal);
  // With this order x cross y is the plane's normal, and both axes are unit vectors, so lengths in
  // the plane are true lengths.
  const Vector3 y_axis = VectorUnit(VectorCross(plane_normal, x_axis));
  std::vector<Vector3> flat;
  flat.reserve(points.size());
  for (const Vector3& p : points)
    flat.emplace_back(VectorDot(p - origin, x_axis), VectorDot(p - origin, y_axis), 0);

  // The request is compared as a number here, so that one for the latest behaviour takes the older
  // estimate.
  const auto estimate = RequestedBehaviourVersion() >= kSortedTriplesVersion
                            ? EstimateCircleFromSortedTriples
                            : EstimateCircleFromFarthestTriples;
  Vector3 flat_centre, flat_normal;
  double first_radius = 0, flat_error = 0;
  // The estimate's centre is copied into the call before the same variable receives the fitted
  // one. On failure centre and normal are still the zeros set above.
  if (!estimate(flat, flat_centre, flat_normal, first_radius) ||
      !FitCircleInPlane(flat, {flat_centre.x, flat_centre.y}, first_radius, flat_centre, radius,
                        flat_error)) {
    return false;
  }
  // The flat coordinates were taken from the plane's origin, so it is added back; the normal comes
  // from the plane, not from the estimate.
  centre = origin + flat_centre.x * x_axis + flat_centre.y * y_axis;
  normal = plane_normal;
  return true;
}

bool FitSpaceCircle(std::span<const Vector3> points, Vector3& centre, Vector3& normal,
                    double& radius, double& max_distance) {
  const bool fitted = FitSpaceCircleInPlane(points, centre, normal, radius);
  max_distance = fitted ? SpaceCircleDistance(points, centre, normal, radius) : kUnfitted;
  return fitted;
}

}  // namespace qmr
