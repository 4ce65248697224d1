/*
 * Tests whether the patch of a surface within a parameter box is a plane, cylinder, sphere, cone
 * or torus. One or more samples with their normals fix a candidate, and a grid over the box then
 * accepts or rejects it; the curved shapes must also have a radius in proportion to the surface's
 * size. `outward` tells whether the surface's normals point away from the axis, the centre or the
 * spine of the tube. Some recognisers fill in their outputs before the grid is tried, so these
 * count only after a true result.
 */
#include "core/simplify/recognise/recognisers.h"

#include <algorithm>
#include <array>

#include "core/frame/errors.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/surf.h"
#include "core/math/geometry/linear.h"
#include "core/simplify/recognise/cubic.h"
#include "core/simplify/recognise/point_shapes.h"
#include "core/simplify/recognise/surface_probe.h"
#include "core/simplify/tolerances.h"

namespace qmr {
namespace {

constexpr double kModelDiagonal = 1732.050807569;
constexpr double kMaxRadiusPerSize = 10;
constexpr double kParallelSineSquared = 1e-16;

// ---- Samples ----

// Spread by irrational fractions, so that no two fall on one ruling or at mirrored places.
Vector2 Toward(const Vector2& from, const Vector2& to, double divisor) {
  return from + (to - from) / divisor;
}

std::array<Vector2, 2> DiagonalPair(const UVBox& box, double first_divisor, double second_divisor) {
  const Vector2 first = Toward(box.low, box.high, first_divisor);
  return {first, Toward(first, box.high, second_divisor)};
}

std::array<Vector2, 6> ScatteredParameters(const UVBox& box) {
  const Vector2 a = Toward(box.low, box.high, 7);
  // In a unit box a is 0.143, b 0.467, c 0.526 and d 0.749. The first four samples mix these
  // coordinates to get off the diagonal, on which the last two lie.
  const auto beyond_a = [&](double square) { return Toward(a, box.high, std::sqrt(square)); };
  const Vector2 b = beyond_a(7), c = beyond_a(5), d = beyond_a(2);
  return {{{a.u, c.v},
           {b.u, d.v},
           {c.u, (a.v + c.v) / 2},
           {d.u, (b.v + d.v) / 2},
           beyond_a(3),
           beyond_a(6)}};
}

template <size_t N>
using Samples = std::array<SurfPoint, N>;

// At the first N of the parameters.
template <size_t N>
std::optional<Samples<N>> SampleAt(Tag surf, std::span<const Vector2> parameters) {
  Samples<N> samples;
  for (size_t i = 0; i < N; ++i) {
    const auto point = PointOfSurf(surf, parameters[i]);
    if (!point) return {};
    samples[i] = *point;
  }
  return samples;
}

// From each of the first three samples' values to the next one's.
std::array<Vector3, 3> Differences(std::span<const SurfPoint> samples, Vector3 SurfPoint::*value) {
  // At least four samples are needed. Their four values lie in one plane exactly when these three
  // vectors have a zero determinant, which both callers rely on.
  return {samples[0].*value - samples[1].*value, samples[1].*value - samples[2].*value,
          samples[2].*value - samples[3].*value};
}

double Determinant(const Vector3& a, const Vector3& b, const Vector3& c) {
  return VectorDot(a, VectorCross(b, c));
}

// ---- Tests of a candidate ----

// A small patch of a large shape is too flat to tell what it is.
bool IsRadiusInProportion(Tag surf, double radius, double limit = kHugeValue) {
  if (radius > limit) return false;
  // A surface whose size cannot be had fails. With a size of 3, a radius of 30 passes and one of
  // 31 does not.
  const auto size = SurfSize(surf);
  return size && radius <= kMaxRadiusPerSize * *size;
}

bool IsNear(double a, double b) { return std::abs(a - b) <= SimplifyTolerance(); }

bool AllPositions(Tag surf, const UVBox& box, const auto& test) {
  return AllOnGrid(box, [&](const Vector2& uv) {
    Vector3 position;
    return ToQKApi::Surf::Eval(surf, uv, position) == QK_ERROR_none && test(position);
  });
}

bool AllPoints(Tag surf, const UVBox& box, const auto& test, int border = 0) {
  const auto passes = [&](const Vector2& uv) {
    const auto point = PointOfSurf(surf, uv);
    return point && test(*point);
  };
  return AllOnGrid(box, passes, border);
}

// ---- Cones ----

// The tips of a cone's unit normals lie in a plane across its axis.
std::optional<Vector3> ConeAxisOf(const Samples<4>& samples) {
  constexpr double kMaxTwist = 1e-5;
  const auto [e1, e2, e3] = Differences(samples, &SurfPoint::normal);
  // Written as a negation so that a NaN is refused too.
  if (!(std::abs(Determinant(e1, e2, e3)) < kMaxTwist)) return {};
  const Vector3 axis = VectorCross(e1, e2);
  const double x = std::abs(axis.x), y = std::abs(axis.y), z = std::abs(axis.z);
  if (std::max({x, y, z}) < kZeroLengthSquared) return {};
  const double largest = x > y && x > z ? axis.x : y > z ? axis.y : axis.z;
  // The sign is settled by making the largest component positive, so (0, 0, -0.5) becomes (0, 0,
  // 1).
  return axis / std::copysign(VectorLength(axis), largest);
}

// Where the rulings through the samples meet, on average.
std::optional<Vector3> ConeApexOf(const Samples<4>& samples, const Vector3& axis) {
  const auto ruling = [&](const SurfPoint& sample) {
    // The part of the axis that is perpendicular to the normal. A ruling lies in the plane of axis
    // and normal and touches the surface, so it has this direction; a normal along the axis leaves
    // none.
    return Vec3Normalised(VectorCross(VectorCross(sample.normal, axis), sample.normal));
  };
  std::array<Vector3, 4> rulings;
  for (size_t i = 0; i < samples.size(); ++i) {
    rulings[i] = ruling(samples[i]);
    if (rulings[i] == Vector3{}) return {};
  }
  std::vector<Vector3> meetings;
  for (size_t i = 0; i < samples.size(); ++i) {
    for (size_t j = i + 1; j < samples.size(); ++j) {
      Vector3 on_i, on_j;
      bool parallel;
      ClosestPointsOfLines(samples[i].position, rulings[i], samples[j].position, rulings[j], on_i,
                           on_j, parallel);
      // Parallel rulings have no meeting to average; they come from a cylinder, say, or from two
      // samples on one ruling.
      if (parallel) return {};
      meetings.push_back(PointMidpoint(on_i, on_j));
    }
  }
  return PointsCentroid(meetings);
}

// ---- Tori ----

// The circle onto which a torus shrinks when it is offset along its normals.
struct Spine {
  PointCircle circle;
  // Added along the surface's normals, hence negative where they point out of the tube.
  double offset;
};

// The offsets that bring the first four samples into one plane are the only candidates.
std::optional<Spine> SpineOf(const QIM_GeomSimplifier& simplifier, const Samples<6>& samples) {
  constexpr double kMaxMinorRadius = 100;
  const auto [p1, p2, p3] = Differences(samples, &SurfPoint::position);
  const auto [n1, n2, n3] = Differences(samples, &SurfPoint::normal);
  std::array<double, 3> roots;
  // With each sample moved by t along its normal, the determinant of the differences is a cubic in
  // t, and its coefficients gather the terms by how many normals they hold.
  const int n_roots =
      SolveCubic(Determinant(p1, p2, p3),
                 Determinant(n1, p2, p3) + Determinant(p1, n2, p3) + Determinant(p1, p2, n3),
                 Determinant(p1, n2, n3) + Determinant(n1, p2, n3) + Determinant(n1, n2, p3),
                 Determinant(n1, n2, n3), roots);
  // A root merely puts four samples into one plane. The circle has to take in all six, and the
  // first root in ascending order that manages this wins.
  for (const double offset : std::span(roots).first(n_roots)) {
    if (std::abs(offset) > kMaxMinorRadius) continue;
    std::array<Vector3, 6> moved;
    std::ranges::transform(samples, moved.begin(),
                           [&](const SurfPoint& s) { return s.position + offset * s.normal; });
    if (PointCircle circle; FitCircleToPoints(simplifier, moved, circle, /*use_alternative=*/false))
      return Spine{circle, offset};
  }
  return {};
}

// A tube that crosses its axis makes two surfaces, and the inner has a negative major radius.
GeomTagGuard MakeTorusThrough(const Vector3& position, TorusData& torus) {
  GeomTagGuard made;
  if (!CreateTorusSurf(torus, made.out()) || torus.major_radius >= torus.minor_radius) return made;
  const auto passes_through = [&] {
    const auto nearest = NearestPointOfSurf(made.tag(), position);
    return nearest && VectorDistance(nearest->position, position) <= SimplifyTolerance();
  };
  if (passes_through()) return made;
  torus.major_radius = -torus.major_radius;
  // With major radius 1 and minor 3, a sample that misses the first surface is tried against major
  // -1, and the caller's record keeps the sign tried last.
  return CreateTorusSurf(torus, made.out()) && passes_through() ? std::move(made) : GeomTagGuard();
}

}  // namespace

bool RecognisePlaneSurf(Tag surf, const UVBox& box, PlaneData& plane) {
  const auto centre = PointOfSurf(surf, box.Centre());
  if (!centre) return false;
  plane = {AxisFrame(centre->position, centre->normal)};
  // A point that coincides with the centre says nothing of the plane.
  constexpr double kCoincidentSquared = 1e-16;
  return AllPositions(surf, box, [&](const Vector3& p) {
    const Vector3 offset = p - centre->position;
    return VectorLengthSquared(offset) <= kCoincidentSquared ||
           IsNear(VectorDot(offset, centre->normal), 0);
  });
}

bool RecogniseCylSurf(Tag surf, const UVBox& box, CylinderData& cylinder, bool& outward) {
  const auto samples = SampleAt<2>(surf, DiagonalPair(box, 5, 3));
  if (!samples) return false;
  const auto& [a, b] = *samples;
  const Vector3 across = VectorCross(a.normal, b.normal);
  const double sine_squared = VectorLengthSquared(across);
  // Parallel normals fix no axis, as on a flat patch or for two samples on one ruling, and the
  // division below needs a sine that is not zero.
  if (sine_squared < kParallelSineSquared) return false;

  // The axis is the common perpendicular of the two normal lines.
  const double to_axis = -Determinant(across, a.position - b.position, b.normal) / sine_squared;
  // For radius 2 about the z axis, a = (2, 0, 0) and b = (0, 2, 5) with outward normals, `across`
  // is (0, 0, 1) and `to_axis` is -2, which leads from a to the origin.
  const Vector3 location = a.position + to_axis * a.normal, axis = across / std::sqrt(sine_squared);
  const double radius = VectorDistance(a.position, location);
  cylinder = {AxisFrame(location, axis), radius};
  outward = to_axis < 0;
  const auto is_on = [&](const Vector3& p) {
    return IsNear(DistanceToLine(p, location, axis), radius);
  };
  return is_on(a.position) && is_on(b.position) && AllPositions(surf, box, is_on) &&
         IsRadiusInProportion(surf, radius, kModelSize);
}

bool RecogniseSphereSurf(Tag surf, const UVBox& box, SphereData& sphere, bool& outward) {
  const auto samples = SampleAt<2>(surf, DiagonalPair(box, 7, std::numbers::sqrt3));
  if (!samples) return false;
  const auto& [a, b] = *samples;
  if (VectorLengthSquared(VectorCross(a.normal, b.normal)) < kParallelSineSquared) return false;
  Vector3 on_a, on_b;
  bool parallel;
  ClosestPointsOfLines(a.position, a.normal, b.position, b.normal, on_a, on_b, parallel);
  if (parallel) return false;

  // The normal lines of a sphere run through its centre. On another shape they may miss each
  // other, and it is left to the distance tests to refuse the midpoint.
  const Vector3 centre = PointMidpoint(on_a, on_b);
  const double radius = VectorDistance(centre, b.position);
  const auto is_on = [&](const Vector3& p) { return IsNear(VectorDistance(p, centre), radius); };
  // The radius was measured at b, so a is still to be tested.
  if (!is_on(a.position) || !AllPositions(surf, box, is_on) ||
      !IsRadiusInProportion(surf, radius, kModelDiagonal))
    return false;
  sphere = {AxisFrame(centre, {1, 0, 0}), radius};
  outward = VectorDot(a.normal, a.position - centre) > 0;
  DebugTrace(0, "Surf simplified to sphere. Radius = %.9f", radius);
  return true;
}

bool RecogniseConeSurf(Tag surf, const UVBox& box, ConeData& cone, bool& outward) {
  constexpr double kSineMargin = 0.01;  // From a cylinder, and from a plane.
  const auto samples = SampleAt<4>(surf, ScatteredParameters(box));
  const auto axis = samples ? ConeAxisOf(*samples) : std::nullopt;
  if (!axis) return false;
  double sine = 0;
  for (const SurfPoint& sample : *samples)
    sine += VectorDot(sample.normal, *axis) / samples->size();
  // The size of `sine` is the sine of the half angle: below 0.01 that angle is under about 0.6
  // degrees, nearly a cylinder, and above 0.99 it is over about 82 degrees, nearly a plane.
  if (std::abs(sine) < kSineMargin || std::abs(1 - std::abs(sine)) < kSineMargin) return false;
  const auto apex = ConeApexOf(*samples, *axis);
  if (!apex) return false;

  const SurfPoint& first = samples->front();
  // The part of the way to the apex that is perpendicular to the axis, so `location` is on the
  // axis level with the first sample. Apex at the origin, axis z and sample (1, 0, 2) give
  // `to_axis` (-1, 0, 0), location (0, 0, 2) and radius 1.
  const Vector3 to_axis = VectorCross(VectorCross(*axis, *apex - first.position), *axis),
                location = first.position + to_axis;
  const bool widens_along_axis = VectorDot(location - *apex, *axis) >= 0;
  // The record's axis points from the apex toward the wider end. The tests below keep the unturned
  // axis, to which the sign of `sine` belongs.
  cone = {AxisFrame(location, widens_along_axis ? *axis : -*axis), VectorLength(to_axis),
          std::asin(std::abs(sine))};
  outward = VectorDot(to_axis, first.normal) < 0;

  const auto is_on = [&](const SurfPoint& point) {
    // A point passes if its normal has the cone's inclination to the axis and its tangent plane
    // runs through the apex.
    return std::abs(VectorDot(point.normal, *axis) - sine) <= SimplifyFineTolerance() &&
           std::abs(VectorDot(Vec3Normalised(point.position - *apex), point.normal)) <=
               SimplifyFineTolerance();
  };
  // The border is left out, as the apex may be on it and has no normal.
  return AllPoints(surf, box, is_on, /*border=*/1) &&
         IsRadiusInProportion(surf, cone.radius, kModelDiagonal);
}

bool RecogniseTorusSurf(const QIM_GeomSimplifier& simplifier, Tag surf, const UVBox& box,
                        TorusData& torus, bool& outward) {
  const auto samples = SampleAt<6>(surf, ScatteredParameters(box));
  const auto spine = samples ? SpineOf(simplifier, *samples) : std::nullopt;
  if (!spine) return false;
  const PointCircle& circle = spine->circle;
  const double radius = VectorLength(circle.radius_vector);
  // The circle fit has already kept the radius within kMaxConicRadius, so no limit is passed.
  if (!IsRadiusInProportion(surf, radius)) return false;

  torus = {AxisFrame(circle.centre, circle.normal), radius, std::abs(spine->offset)};
  outward = spine->offset < 0;
  // `torus` may come back with its major radius negated.
  const GeomTagGuard trial = MakeTorusThrough((*samples)[1].position, torus);
  return trial && AllPoints(surf, box, [&](const SurfPoint& point) {
           const auto nearest = NearestPointOfSurf(trial.tag(), point.position);
           if (!nearest ||
               VectorLength(VectorCross(nearest->normal, point.normal)) > SimplifyFineTolerance())
             return false;
           // The trial's normals may run opposite to the surface's. Turned to agree, they suit the
           // sign of the offset, which then carries a point of the torus onto the spine, at
           // `radius` from its centre.
           const Vector3 normal =
               VectorDot(nearest->normal, point.normal) < 0 ? -nearest->normal : nearest->normal;
           return IsNear(VectorDistance(point.position + spine->offset * normal, circle.centre),
                         radius);
         });
}

}  // namespace qmr
