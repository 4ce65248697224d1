/*
 * Turns points and normals sampled from a surface region into a first cylinder, sphere, torus or
 * cone. The cylinder and sphere come from a few normals, or from a known axis in the cylinder's
 * case; the torus and both cones come from meridians, each fitted as a circle or a straight line.
 * Those last three dereference the record's axis unchecked, so it must be set before they are
 * called. Any failed fit or check ends in an empty result.
 */
#include "core/simplify/surf_fit/face/estimates.h"

#include <algorithm>
#include <array>
#include <set>

#include "core/math/geometry/linear.h"
#include "core/simplify/fit/circle_fit.h"
#include "core/simplify/fit/plane_fit.h"
#include "core/simplify/surf_fit/face/grid_directions.h"

namespace qmr {
namespace {

// In tolerances: how far a meridian may stray from its line or circle, the radii of a tube differ,
// and rulings miss the axis or each other.
constexpr double kMeridianDeviation = 3;
// The options choose between this limit and the legacy one. The spread must stay below it: at a
// tolerance of 0.01, radii may differ by less than 0.06, or 0.03 under the legacy limit.
constexpr double kTubeRadiusSpread = 6;
constexpr double kLegacyTubeRadiusSpread = 3;
constexpr double kApexDeviation = 10;
// The square of the constant above, for comparing squared distances; change the two together.
constexpr double kApexDeviationSquared = 100;

// In radians, between the largest and smallest angle that the rulings make with the axis.
constexpr double kMaxHalfAngleSpread = 0.1;
constexpr int kMaxGeneratorTriples = 4;

// Normals are taken along the diagonal of the box, at odd fractions of what is left of it (what is
// left, divided by these), so that no symmetry of the surface makes two of them parallel.
constexpr double kCylinderDivisors[] = {5, 3};
// Both later points step from the first, not from each other. On a box from 0 to 1 they fall at
// about 0.143, 0.638 and 0.551 in each parameter.
constexpr double kSphereDivisors[] = {7, std::numbers::sqrt3, 2.1};

Vector2 TowardsHighCorner(const UVBox& box, const Vector2& from, double divisor) {
  return from + (box.high - from) / divisor;
}

// The values must not be empty, as an empty range has no maximum.
double SpreadOf(const std::vector<double>& values) {
  return std::ranges::max(values) - std::ranges::min(values);
}

// A ruling of a cone.
struct Generator {
  Vector3 point, direction;
};

// None unless every meridian is straight.
std::vector<Generator> FitGenerators(const SurfFitOptions& options,
                                     const SurfSampleRecord& record) {
  std::vector<Generator> generators;
  for (const GridLine& line : MeridiansOf(options, record)) {
    // The references point into the vector's last element, so they hold only until the next one is
    // added.
    auto& [point, direction] = generators.emplace_back();
    double deviation = 0;
    if (!FitPrincipalLine(line, point, direction, &deviation, false) ||
        deviation > kMeridianDeviation * options.tolerance)
      return {};
  }
  return generators;
}

// Where a generator comes nearest the axis, which is about the apex, and its direction from there.
struct Approach {
  Approach(const Generator& generator, const Vector3& axis_point, const Vector3& axis) {
    bool parallel = false;
    gap = LineLineClosestPoints(axis_point, axis, generator.point, generator.direction, on_axis,
                                on_generator, parallel);
    // The fit may give a direction either sense. For an apex at the origin, a point (3, 0, 4) and
    // direction (-0.6, 0, -0.8), the way to the apex agrees with the direction, so it is reversed
    // to (0.6, 0, 0.8).
    const bool points_at_apex =
        VectorDot(VectorUnit(on_generator - generator.point), generator.direction) > 0;
    away = points_at_apex ? -generator.direction : generator.direction;
  }

  Vector3 on_axis, on_generator, away;
  double gap;
};

bool SelectSpreadTriple(std::span<const Vector3> directions, const std::set<int>& used,
                        std::array<int, 3>& triple) {
  return PickFarthestTriple(directions, used, triple, VectorAngle, VectorAngle);
}

// The direction that makes the same angle with three others: it lies in the bisector plane of each
// pair.
std::optional<Vector3> AxisFromThreeGenerators(const std::array<Vector3, 3>& directions) {
  // The directions must already share a sense, since their sum decides which way the axis points
  // at the end.
  const Vector3 total = directions[0] + directions[1] + directions[2];
  if (VectorLengthSquared(total) < kLinearResolutionSquared) return std::nullopt;
  std::array<Vector3, 3> bisectors;
  for (int i = 0; i < 3; ++i) {
    const Vector3 &a = directions[i], &b = directions[(i + 1) % 3];
    const Vector3 sum = a + b, cross = VectorCross(a, b);
    // Opposite directions leave no sum and parallel ones no cross product, and the bisector plane
    // needs both.
    if (VectorLengthSquared(sum) < kLinearResolutionSquared ||
        VectorLengthSquared(cross) < kAngularResolutionSquared)
      return std::nullopt;
    // This normal runs along b - a, so whatever is perpendicular to it makes equal angles with the
    // unit vectors a and b.
    bisectors[i] = VectorCross(VectorUnit(cross), VectorUnit(sum));
  }
  const Vector3 first = VectorCross(bisectors[0], bisectors[1]);
  Vector3 axis;
  for (int i = 0; i < 3; ++i) {
    // Exact planes share one line, so each pair yields the same axis up to sense. Each is turned
    // to the side of the first before summing, or they could cancel; the sum evens out rounding.
    const Vector3 common = VectorCross(bisectors[i], bisectors[(i + 1) % 3]);
    if (VectorLengthSquared(common) < kAngularResolutionSquared) return std::nullopt;
    axis += VectorUnit(VectorDot(common, first) < 0 ? -common : common);
  }
  return VectorUnit(VectorDot(axis, total) < 0 ? -axis : axis);
}

// Of generators that all point along the rough axis.
std::optional<Vector3> AxisOfGenerators(const std::vector<Generator>& generators) {
  std::vector<Vector3> directions;
  directions.reserve(generators.size());
  for (const Generator& generator : generators) directions.push_back(generator.direction);

  // Seven generators give two triples and twenty give four. Fewer than three still give one
  // attempt, which leaves it to the selection to refuse.
  const int triples = std::clamp<int>(directions.size() / 3, 1, kMaxGeneratorTriples);
  Vector3 sum;
  int found = 0;
  std::set<int> used;
  std::array<int, 3> triple;
  for (int i = 0; i < triples && SelectSpreadTriple(directions, used, triple); ++i) {
    const auto axis = AxisFromThreeGenerators(
        {directions[triple[0]], directions[triple[1]], directions[triple[2]]});
    if (axis) {
      sum += *axis;
      ++found;
    }
    // Marked even when the triple gave no axis, so that the next attempt is told to look
    // elsewhere.
    used.insert(triple.begin(), triple.end());
  }
  return found == 0 ? std::nullopt : std::optional(VectorUnit(sum));
}

// The axis points the way that the first generator leaves the apex.
analytic_su_t ConeThrough(const Vector3& apex, const Vector3& line,
                          const std::vector<Approach>& approaches) {
  // Needs at least one approach. The angles are measured after the flip, so the half angle belongs
  // to the axis returned.
  const Vector3 axis = VectorDot(line, approaches.front().away) < 0 ? -line : line;
  std::vector<double> angles;
  angles.reserve(approaches.size());
  for (const Approach& approach : approaches) angles.push_back(VectorAngle(axis, approach.away));
  return {
      .surf_class = QK_CLASS_cone, .point = apex, .axis = axis, .half_angle = ValuesMean(angles)};
}

}  // namespace

analytic_su_t EstimateCylinderFromNormals(const SurfSampleRecord& record) {
  if (record.axis && !record.coarse_points.empty()) {
    const RotationAxis& axis = *record.axis;
    std::vector<double> radii;
    for (const Vector3& p : record.coarse_points)
      radii.push_back(DistanceToLine(p, axis.location, axis.direction));
    return {.surf_class = QK_CLASS_cyl,
            .point = axis.location,
            .axis = axis.direction,
            .radius = ValuesMean(radii)};
  }

  const Vector2 start = TowardsHighCorner(record.box, record.box.low, kCylinderDivisors[0]);
  const auto first = record.At(start),
             second = record.At(TowardsHighCorner(record.box, start, kCylinderDivisors[1]));
  if (!first || !second) return {};
  // Normals of a cylinder are perpendicular to its axis, so their cross product runs along it.
  // Parallel normals tell nothing.
  const Vector3 axis = VectorCross(first->normal, second->normal);
  if (VectorLengthSquared(axis) < kLinearResolutionSquared) return {};
  // How far along the first normal its line comes nearest the second's. Positions (2, 0, 0) and
  // (0, 2, 5) with normals (1, 0, 0) and (0, 1, 0) give -2, hence a point at the origin and radius
  // 2; the height difference drops out.
  const double depth =
      VectorDot(VectorCross(second->position - first->position, second->normal), axis) /
      VectorLengthSquared(axis);
  const Vector3 point = first->position + depth * first->normal;
  const double radius = VectorDistance(first->position, point);
  // Nearly parallel normals meet very far off, as on an almost flat region.
  if (radius > kModelSize) return {};
  return {.surf_class = QK_CLASS_cyl, .point = point, .axis = VectorUnit(axis), .radius = radius};
}

analytic_su_t EstimateSphereFromNormals(const SurfSampleRecord& record) {
  const Vector2 start = TowardsHighCorner(record.box, record.box.low, kSphereDivisors[0]);
  const auto first = record.At(start),
             second = record.At(TowardsHighCorner(record.box, start, kSphereDivisors[1])),
             third = record.At(TowardsHighCorner(record.box, start, kSphereDivisors[2]));
  if (!first || !second || !third) return {};

  std::vector<Vector3> meetings;
  // The second normal is paired with each of the others. Sampled normals may miss each other,
  // hence the midpoint; one pair that is not parallel is enough.
  for (const PointAndNormal& other : {*first, *third}) {
    Vector3 on_other, on_second;
    bool parallel = false;
    LineLineClosestPoints(other.position, other.normal, second->position, second->normal, on_other,
                          on_second, parallel);
    if (!parallel) meetings.push_back(PointMidpoint(on_other, on_second));
  }
  if (meetings.empty()) return {};
  const Vector3 centre = PointsCentroid(meetings);
  std::vector<double> radii;
  for (const PointAndNormal& at : {*first, *second, *third})
    radii.push_back(VectorDistance(at.position, centre));
  return {.surf_class = QK_CLASS_sphere, .point = centre, .radius = ValuesMean(radii)};
}

analytic_su_t EstimateTorusFromTubeCircles(const SurfFitOptions& options,
                                           const SurfSampleRecord& record) {
  // Serves the tube circles and then the circle through their centres. The fitted normal is
  // dropped, because the axis comes from the record.
  const auto fit_circle = [&](std::span<const Vector3> points, Vector3& centre, double& radius) {
    Vector3 normal;
    double deviation = 0;
    return FitSpaceCircle(points, centre, normal, radius, deviation) &&
           deviation <= kMeridianDeviation * options.tolerance;
  };
  const double max_spread =
      (options.From(16, 0) ? kTubeRadiusSpread : kLegacyTubeRadiusSpread) * options.tolerance;
  std::vector<Vector3> centres;
  std::vector<double> radii;
  for (const GridLine& line : MeridiansOf(options, record)) {
    // The fit must come first, as it writes the radius that the spread then reads. Testing after
    // each line stops at the first misfit.
    if (!fit_circle(line, centres.emplace_back(), radii.emplace_back()) ||
        SpreadOf(radii) >= max_spread)
      return {};
  }

  Vector3 centre;
  double major_radius = 0;
  if (!fit_circle(centres, centre, major_radius)) return {};
  return {.surf_class = QK_CLASS_torus,
          .point = ProjectPointToLine(centre, record.axis->location, record.axis->direction),
          .axis = record.axis->direction,
          .radius = ValuesMean(radii),
          .major_radius = major_radius};
}

analytic_su_t EstimateConeFromGeneratorTriples(const SurfFitOptions& options,
                                               const SurfSampleRecord& record) {
  std::vector<Generator> generators = FitGenerators(options, record);
  // A common sense along the rough axis is what lets the directions be summed and the triples'
  // axes averaged.
  for (Generator& generator : generators) {
    if (VectorDot(generator.direction, record.axis->direction) < 0)
      generator.direction = -generator.direction;
  }
  const std::optional<Vector3> axis = AxisOfGenerators(generators);
  if (!axis) return {};

  std::vector<Vector3> apexes, away;
  std::vector<double> angles;
  for (const Generator& generator : generators) {
    // Only the direction is new; the line still passes through the record's axis location.
    const Approach approach(generator, record.axis->location, *axis);
    if (!options.From(32, 0) && approach.gap >= kApexDeviation * options.tolerance) return {};
    apexes.push_back(approach.on_axis);
    away.push_back(approach.away);
    angles.push_back(VectorAngle(*axis, approach.away));
  }
  // This also refuses rulings on both nappes: angles of 0.5 and about 2.64 differ by far more than
  // the limit.
  if (SpreadOf(angles) >= kMaxHalfAngleSpread) return {};
  // The angles are to the axis found; the cone opens the way the first generator leaves the apex.
  const double half_angle = ValuesMean(angles);
  // If the first generator leaves against the axis, the axis is reversed and the angle replaced by
  // its supplement: 2.6 becomes about 0.54.
  const bool opens_along = VectorDot(*axis, away.front()) >= 0;
  return {.surf_class = QK_CLASS_cone,
          .point = PointsCentroid(apexes),
          .axis = opens_along ? *axis : -*axis,
          .half_angle = opens_along ? half_angle : kPi - half_angle};
}

analytic_su_t EstimateConeOnAxisEstimate(const SurfFitOptions& options,
                                         const SurfSampleRecord& record) {
  const double reach = kApexDeviation * options.tolerance;
  std::vector<Approach> approaches;
  std::vector<Vector3> apexes;
  for (const Generator& generator : FitGenerators(options, record)) {
    const Approach& approach =
        approaches.emplace_back(generator, record.axis->location, record.axis->direction);
    // Halfway between the two lines, where the estimate above takes the point on the axis.
    const Vector3 apex = PointMidpoint(approach.on_axis, approach.on_generator);
    const auto is_elsewhere = [&](const Vector3& other) {
      return VectorDistanceSquared(apex, other) >=
             kApexDeviationSquared * Square(options.tolerance);
    };
    // Each apex is compared with all earlier ones, so a slow drift along the rulings cannot pass
    // as one apex.
    if (approach.gap >= reach || std::ranges::any_of(apexes, is_elsewhere)) return {};
    apexes.push_back(apex);
  }
  // No usable meridians; the cone below reads the first approach.
  if (approaches.empty()) return {};
  const analytic_su_t cone =
      ConeThrough(PointsCentroid(apexes), record.axis->direction, approaches);
  // The axis follows the first generator, so a negative product means that rulings leave the apex
  // both ways.
  const auto is_on_other_nappe = [&](const Approach& approach) {
    return VectorDot(approach.away, cone.axis) < 0;
  };
  return std::ranges::any_of(approaches, is_on_other_nappe) ? analytic_su_t{} : cone;
}

}  // namespace qmr
