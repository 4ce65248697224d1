/*
 * Decides whether two surfaces of the same analytic kind are one and the same, either as a whole
 * or only within a box. AnalyticSurfaceCoincidence picks the test for the class, which asks both
 * analytic forms and compares them. Without a box the defining values are compared; with one,
 * planes, cylinder and torus axes and cones are compared where the box's corners project onto
 * them. Cylinders, spheres and tori that fail may still pass by sampled points. `exact` and
 * `result.opposite` mean something only with a true answer, and `result.opposite` is set here but
 * never cleared.
 */
#include "core/solver/coincidence/surface_coincidence.h"

#include <array>
#include <cmath>
#include <optional>

#include "core/frame/version.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/math/geometry/linear.h"
#include "core/math/solver_tolerances.h"
#include "core/solver/relations/relation.h"

namespace qmr {
namespace {

using RelationComparer::AngleWithin;
using RelationComparer::DistanceWithin;
using RelationComparer::RadiusRatioWithin;
using RelationComparer::RadiusWithin;

// A comparison can also give a code that is neither of these. The surfaces then still coincide,
// but not exactly, which is why the tests below ask both AnyViolated and AllExact.
constexpr RelationCode kExact = RelationCode::kExact;
constexpr RelationCode kViolated = RelationCode::kViolated;

bool AllExact(std::initializer_list<RelationCode> codes) {
  for (const RelationCode code : codes) {
    if (code != kExact) return false;
  }
  return true;
}
bool AnyViolated(std::initializer_list<RelationCode> codes) {
  for (const RelationCode code : codes) {
    if (code == kViolated) return true;
  }
  return false;
}

// x outermost, then y, then z; the minimum first.
std::array<Vector3, 8> Corners(const Box3& box) {
  std::array<Vector3, 8> corners;
  int next = 0;
  for (const double x : {box.min.x, box.max.x}) {
    for (const double y : {box.min.y, box.max.y}) {
      for (const double z : {box.min.z, box.max.z}) corners[next++] = {x, y, z};
    }
  }
  return corners;
}

// The last-resort test of a region: points of each surface in the box lie near the other.
bool CoincideOverBox(Tag a, Tag b, const Box3& box, bool& exact) {
  const double tolerance = SolverTolerances().linear;
  Vector3 nearest;
  double distance = 0;
  // A cheap refusal before the sampling: the point of `a` nearest the box's centre must already
  // lie within tolerance of `b`.
  if (ToQKApi::Geom::RangeVectorNearest(a, BoxCentre(box), nearest, distance) != 0 ||
      ToQKApi::Geom::RangeVectorDistance(b, nearest, distance) != 0 || distance >= tolerance) {
    return false;
  }
  double largest[2] = {0, 0};
  // Both directions are needed: all the points of `a` may lie near one part of `b` while other
  // points of `b` lie far from `a`.
  for (const auto& [from, to, gap] :
       {std::tuple{a, b, &largest[0]}, std::tuple{b, a, &largest[1]}}) {
    std::vector<Vector3> points;
    if (!ProjectBoxSamplesOnSurface(from, box, points, false) ||
        ToQKApi::Geom::FindMaxDistanceToPoints(to, points, *gap) != 0 || *gap >= tolerance) {
      return false;
    }
  }
  exact = largest[0] < kLinearResolution && largest[1] < kLinearResolution;
  return true;
}

// Releases before 16.0 have no such test.
bool CoincideOverBoxFrom16(int version, Tag a, Tag b, const Box3* box, bool& exact) {
  // Without a box, or for an older version, the answer is no and `exact` is left as it was.
  if (!box || !VersionAtLeast(version, Release(16, 0))) return false;
  exact = false;
  return CoincideOverBox(a, b, *box, exact);
}

Vector3 NormalAt(Tag surface, const Vector3& point) {
  Vector2 uv;
  // When the point has no parameters on the surface, those of the nearest point on it are used. If
  // that fails too, the null vector returned makes the dot product in CompareNormals 0, which
  // leaves the flag alone.
  if (ToQKApi::Surf::ParameteriseVector(surface, point, uv) != 0) {
    QKRangeResult nearest;
    if (ToQKApi::Geom::RangeVector(surface, point, &nearest) != 0) return {};
    uv = nearest.parameters;
  }
  Vector3 normal;
  return ToQKApi::Surf::EvalNormal(surface, uv, normal) == 0 ? normal : Vector3{};
}

// Sets the flag when the normals at a point of `a` point opposite ways.
void CompareNormals(Tag a, Tag b, const Vector3& point, CoincidenceResult& result) {
  if (VectorDot(NormalAt(a, point), NormalAt(b, point)) < 0) result.opposite = true;
}

// A surface whose form cannot be had matches nothing: a form left unfilled says nothing of it, and
// two such would pass for one surface.
std::optional<std::array<AnalyticSurface, 2>> AskBoth(Tag a, Tag b) {
  const std::optional<AnalyticSurface> first = AnalyticSurface::Ask(a),
                                       second = AnalyticSurface::Ask(b);
  if (!first || !second) return std::nullopt;
  return std::array{*first, *second};
}

// Exactly on the other's axis, or not.
RelationCode OnAxis(const Vector3& point, const AnalyticSurface& other) {
  return DistanceWithin(point, other.FootOnAxis(point), 0);
}

}  // namespace

bool LinesCoincideInBox(const Vector3& point_a, const Vector3& direction_a, const Vector3& point_b,
                        const Vector3& direction_b, const Box3& box, double tolerance,
                        bool& exact) {
  exact = true;
  // The corners are enough. Their feet span the stretch of each line that lies beside the box, and
  // the distance from one line to another is greatest at an end of a stretch. Lines that cross at
  // a slope of 0.001 are 0.005 apart 5 units from the crossing, but 0.1 apart at 100 units.
  for (const Vector3& corner : Corners(box)) {
    const Vector3 on_a = ProjectPointToLine(corner, point_a, direction_a),
                  on_b = ProjectPointToLine(corner, point_b, direction_b);
    const double from_a =
                     VectorLengthSquared(on_a - ProjectPointToLine(on_a, point_b, direction_b)),
                 from_b =
                     VectorLengthSquared(on_b - ProjectPointToLine(on_b, point_a, direction_a));
    const double limit = tolerance * tolerance;
    // The test is strict, so a tolerance of 0 refuses even two equal lines.
    if (from_a >= limit || from_b >= limit) {
      exact = false;
      return false;
    }
    exact = exact && from_a < kLinearResolutionSquared && from_b < kLinearResolutionSquared;
  }
  return true;
}

bool ProjectBoxSamplesOnSurface(Tag surface, const Box3& box, std::vector<Vector3>& points,
                                bool append) {
  std::vector<Vector3> samples;
  samples.reserve(kBoxSamples);
  // The grid's outer points are the box's own bounds, not its minimum moved by its extent.
  const auto along = [&](int axis, double fraction) {
    // Adding the extent back to the minimum could round to a value just off the maximum.
    if (fraction == 1) return box.max[axis];
    return box.min[axis] + (box.max[axis] - box.min[axis]) * fraction;
  };
  const auto add_grid = [&](std::initializer_list<double> fractions) {
    for (const double x : fractions) {
      for (const double y : fractions) {
        for (const double z : fractions) samples.push_back({along(0, x), along(1, y), along(2, z)});
      }
    }
  };
  // The grids give 27 and 8 points, 35 in all. For a side from 0 to 8 the first takes 0, 4 and 8,
  // and the second 2 and 6, so no point comes twice.
  add_grid({0, 0.5, 1});
  add_grid({0.25, 0.75});
  if (ToQKApi::Geom::ProjectPoints(surface, samples, points, append, -1.0) != 0) {
    // With `append`, the points gathered by earlier calls go as well.
    points.clear();
    return false;
  }
  return true;
}

bool PlaneSurfacesCoincide(int /*version*/, Tag a, Tag b, CoincidenceResult& result, bool& exact,
                           const Box3* box) {
  const auto planes = AskBoth(a, b);
  if (!planes) return false;
  const auto& [pa, pb] = *planes;
  bool coincide = true;
  if (box) {
    exact = true;
    const double limit = SolverTolerances().linear * SolverTolerances().linear;
    // Each corner's foot on one plane is measured against the other plane. Distance to a plane is
    // greatest at a corner of the region spanned by the feet, so no point between them can be
    // farther off. One corner beyond the limit refuses the pair, and one beyond the linear
    // resolution makes it inexact.
    for (const Vector3& corner : Corners(*box)) {
      const Vector3 on_a = pa.FootOnPlane(corner), on_b = pb.FootOnPlane(corner);
      const double from_a = VectorLengthSquared(on_a - pb.FootOnPlane(on_a)),
                   from_b = VectorLengthSquared(on_b - pa.FootOnPlane(on_b));
      coincide = from_a < limit && from_b < limit;
      exact = exact && coincide && from_a < kLinearResolutionSquared &&
              from_b < kLinearResolutionSquared;
      if (!coincide) break;
    }
  } else {
    // Without a box a slight tilt matters however near the two locations are, because planes that
    // are not parallel drift apart without limit. So the direction is compared as well as the
    // position.
    const RelationCode apart = DistanceWithin(pa.location, pb.FootOnPlane(pa.location), 0),
                       turned = AngleWithin(pa.axis, pb.axis, 0);
    if (AnyViolated({apart, turned})) return false;
    exact = AllExact({apart, turned});
  }
  if (VectorDot(pa.axis, pb.axis) < 0) result.opposite = true;
  return coincide;
}

bool CylinderSurfacesCoincide(int version, Tag a, Tag b, CoincidenceResult& result, bool& exact,
                              const Box3* box) {
  exact = false;
  const auto cylinders = AskBoth(a, b);
  if (!cylinders) return false;
  const auto& [ca, cb] = *cylinders;
  // Compared as a ratio, so the permitted difference grows with the radii. Here it only yields a
  // code; with a box a violated one leads to the sampling instead of a refusal.
  const RelationCode sized = RadiusRatioWithin(ca.radius, cb.radius);
  bool coincide = false;
  if (!box) {
    const RelationCode apart = OnAxis(ca.location, cb), turned = AngleWithin(ca.axis, cb.axis, 0);
    if (AnyViolated({sized, apart, turned})) return false;
    exact = AllExact({sized, apart, turned});
    coincide = true;
  } else if (sized != kViolated && LinesCoincideInBox(ca.location, ca.axis, cb.location, cb.axis,
                                                      *box, SolverTolerances().linear, exact)) {
    // Axes that agree say nothing of radii that only nearly do.
    exact = exact && sized == kExact;
    coincide = true;
  } else {
    // Cylinders with different radii can still agree inside a small box. Radii of 1000 and 1010
    // that touch along a line are only about 0.000005 apart at 1 unit from it.
    coincide = CoincideOverBoxFrom16(version, a, b, box, exact);
  }
  // Opposite axes describe the same cylinder, so the axes cannot tell whether the sides agree. The
  // normals are compared at a point of `a`, one radius out from its axis.
  if (coincide) CompareNormals(a, b, ca.location + ca.ref_direction * ca.radius, result);
  return coincide;
}

bool ConeSurfacesCoincide(int /*version*/, Tag a, Tag b, CoincidenceResult& result, bool& exact,
                          const Box3* box) {
  const auto cones = AskBoth(a, b);
  if (!cones) return false;
  const auto& [ca, cb] = *cones;
  const auto flat = [](const AnalyticSurface& cone) {
    // Near a right angle the tangent grows without limit and the cone is practically a plane, so
    // no slope could be compared.
    return std::abs(cone.half_angle - kHalfPi) < kAngularResolution;
  };
  // Opposite axes make the cones open in opposite directions, so they are refused, unlike
  // cylinders and tori, whose shape does not depend on the axis's sense.
  if (VectorDot(ca.axis, cb.axis) < 0 || flat(ca) || flat(cb)) return false;
  // The slope is the radius gained per unit of height above the apex.
  const double slope_a = std::tan(ca.half_angle), slope_b = std::tan(cb.half_angle);
  const Vector3 apex_a = ca.apex(), apex_b = cb.apex();
  if (!box) {
    const RelationCode sloped = RadiusRatioWithin(slope_a, slope_b),
                       apart = OnAxis(ca.location, cb), turned = AngleWithin(ca.axis, cb.axis, 0),
                       apices = DistanceWithin(apex_a, apex_b, 0);
    if (AnyViolated({sloped, apart, turned, apices})) {
      exact = false;
      return false;
    }
    exact = AllExact({sloped, apart, turned, apices});
  } else {
    // Exact only where the axes are too.
    if (!LinesCoincideInBox(ca.location, ca.axis, cb.location, cb.axis, *box,
                            SolverTolerances().linear, exact)) {
      return false;
    }
    for (const Vector3& corner : Corners(*box)) {
      const double height_a = VectorDot(corner - apex_a, ca.axis),
                   height_b = VectorDot(corner - apex_b, cb.axis);
      // The cone has no radius below its apex, so a corner under either apex is passed over.
      if (height_a < 0 || height_b < 0) continue;
      const Vector3 foot_a = apex_a + ca.axis * height_a, foot_b = apex_b + cb.axis * height_b;
      // The height of each foot is taken again from the other apex, so both radii belong to the
      // same place on the axis. With slopes of 0.5 and the apex of `b` 0.01 higher, a foot at
      // height 10 compares radii of 5 and 4.995.
      const double on_b = VectorDot(foot_a - apex_b, cb.axis),
                   on_a = VectorDot(foot_b - apex_a, ca.axis);
      const RelationCode from_a = RadiusWithin(height_a * slope_a, on_b * slope_b),
                         from_b = RadiusWithin(height_b * slope_b, on_a * slope_a);
      if (AnyViolated({from_a, from_b})) return false;
      exact = exact && AllExact({from_a, from_b});
    }
  }
  // At height 1 the radius equals the slope, so this point lies on cone `a`. The apex itself would
  // not do, since it has no normal.
  CompareNormals(a, b, apex_a + ca.axis + ca.ref_direction * slope_a, result);
  return true;
}

bool SphereSurfacesCoincide(int version, Tag a, Tag b, CoincidenceResult& result, bool& exact,
                            const Box3* box) {
  const auto spheres = AskBoth(a, b);
  if (!spheres) return false;
  const auto& [sa, sb] = *spheres;
  const RelationCode sized = RadiusRatioWithin(sa.radius, sb.radius),
                     apart = DistanceWithin(sa.location, sb.location, 0);
  // The radii and centres settle the matter with or without a box; only a failed comparison goes
  // on to the sampling, which needs the box.
  bool coincide = !AnyViolated({sized, apart});
  if (coincide) {
    exact = AllExact({sized, apart});
  } else {
    coincide = CoincideOverBoxFrom16(version, a, b, box, exact);
  }
  if (coincide) CompareNormals(a, b, sa.location + sa.ref_direction * sa.radius, result);
  return coincide;
}

bool TorusSurfacesCoincide(int version, Tag a, Tag b, CoincidenceResult& result, bool& exact,
                           const Box3* box) {
  const auto tori = AskBoth(a, b);
  if (!tori) return false;
  const auto& [ta, tb] = *tori;
  // Major radii of 5 and -5 belong to different tori, and their product of -25 tells them apart. A
  // major radius of 0 agrees with either sign.
  const bool same_sign = ta.radius * tb.radius >= 0;
  bool coincide = false;
  if (!box) {
    const RelationCode major = RadiusRatioWithin(ta.radius, tb.radius),
                       minor = RadiusRatioWithin(ta.minor_radius, tb.minor_radius),
                       apart = DistanceWithin(ta.location, tb.location, 0),
                       turned = AngleWithin(ta.axis, tb.axis, 0);
    if (!same_sign || AnyViolated({major, minor, apart, turned})) return false;
    exact = AllExact({major, minor, apart, turned});
    coincide = true;
  } else {
    // With a box the radii are compared by size and not by ratio. A failure here, of the signs or
    // of the axes leads to the sampling, whereas without a box it is final.
    const RelationCode major = RadiusWithin(ta.radius, tb.radius),
                       minor = RadiusWithin(ta.minor_radius, tb.minor_radius),
                       apart = DistanceWithin(ta.location, tb.location, 0);
    if (same_sign && !AnyViolated({major, minor, apart}) &&
        LinesCoincideInBox(ta.location, ta.axis, tb.location, tb.axis, *box,
                           SolverTolerances().linear, exact)) {
      exact = exact && AllExact({major, minor, apart});
      coincide = true;
    } else {
      coincide = CoincideOverBoxFrom16(version, a, b, box, exact);
    }
  }
  if (coincide) {
    // The point of `a` farthest from its axis: for radii of 10 and 2 it lies 12 from the centre.
    CompareNormals(a, b, ta.location + ta.ref_direction * (ta.radius + ta.minor_radius), result);
  }
  return coincide;
}

bool AnalyticSurfaceCoincidence(int version, Tag a, Tag b, CoincidenceResult& result, bool& exact,
                                QK_CLASS_t surface_class, const Box3* box) {
  // A class passed in is taken to be that of both surfaces without asking, so the caller must know
  // that it is. With a null class both are asked, and differing classes are refused.
  if (surface_class == QK_CLASS_null) {
    QK_CLASS_t other = QK_CLASS_null;
    if (ToQKApi::AskClass(a, surface_class) != 0 || ToQKApi::AskClass(b, other) != 0 ||
        surface_class == QK_CLASS_bsurf || surface_class != other) {
      return false;
    }
  }
  switch (surface_class) {
    case QK_CLASS_plane:
      return PlaneSurfacesCoincide(version, a, b, result, exact, box);
    case QK_CLASS_cyl:
      return CylinderSurfacesCoincide(version, a, b, result, exact, box);
    case QK_CLASS_cone:
      return ConeSurfacesCoincide(version, a, b, result, exact, box);
    case QK_CLASS_sphere:
      return SphereSurfacesCoincide(version, a, b, result, exact, box);
    case QK_CLASS_torus:
      return TorusSurfacesCoincide(version, a, b, result, exact, box);
    // Any other class has no analytic form to compare here, so the answer is no even for a surface
    // and itself.
    default:
      return false;
  }
}

}  // namespace qmr
