/*
 * Finds a line or a circle in a profile and builds the plane, cylinder, cone, sphere or torus that
 * it sweeps or spins out. ShapeOfSection or ShapeOfCurve reduces the profile to a ProfileShape,
 * and Sweep or Spin makes the surface from that. Before 33.0.4 the two Simplify functions flatten
 * samples of the profile, build, and let AcceptIfNear compare the result with the given surface.
 * The two ProfileToAnalyticSurf functions compare nothing, so deviation and sense are left to
 * their caller.
 */
#include "core/simplify/profile/profile_surfaces.h"

#include <optional>
#include <variant>
#include <vector>

#include "core/algo/sampling/deviation.h"
#include "core/kernel/curve.h"
#include "core/kernel/forms.h"
#include "core/math/geometry/linear.h"
#include "core/math/model/entities.h"
#include "core/simplify/curve/analytic_curve.h"
#include "core/simplify/geom_simplifier.h"
#include "core/simplify/profile/fitted_surfaces.h"
#include "core/simplify/recognise/analytic_forms.h"
#include "core/simplify/recognise/point_shapes.h"
#include "core/simplify/recognise/surface_probe.h"
#include "core/simplify/surface_sense.h"
#include "core/simplify/tolerances.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// The direction has to be of unit length, because its dot products are used as cosines below.
struct ProfileLine {
  Vector3 location, direction;
};
struct ProfileCircle {
  Vector3 centre, normal;
  double radius;
};
using ProfileShape = std::variant<std::monostate, ProfileLine, ProfileCircle>;

// ---- From the shape of a profile to a surface ----

bool AreParallel(const Vector3& a, const Vector3& b) {
  // Both vectors must be unit vectors. The inner `abs` lets opposite directions count as parallel.
  return std::abs(std::abs(VectorDot(a, b)) - 1) < kAngularResolution;
}

Vector3 FootOn(const SpinAxis& axis, const Vector3& p) {
  return ProjectPointToLine(p, axis.location, axis.direction);
}

// An empty shape matches neither kind, and the result is then false.
bool Sweep(const ProfileShape& shape, const Vector3& direction, Tag& surf) {
  if (const auto* line = std::get_if<ProfileLine>(&shape))
    return CreatePlaneSurf(
        {AxisFrame(line->location, VectorUnit(VectorCross(line->direction, direction)))}, surf);
  const auto* circle = std::get_if<ProfileCircle>(&shape);
  // A circle makes a round cylinder only when swept along its own normal; swept aslant it would
  // give an elliptical one.
  return circle && AreParallel(direction, circle->normal) &&
         CreateCylinderSurf({AxisFrame(circle->centre, circle->normal), circle->radius}, surf);
}

// Of the two nappes of a cone, it makes the one on the side of `inside`.
bool SpinLine(const ProfileLine& line, const SpinAxis& axis, const std::optional<Vector3>& inside,
              Tag& surf) {
  if (AreParallel(line.direction, axis.direction)) {
    // The radius is the distance from the line to the axis. With the z axis through the origin and
    // a line through (3, 4, 7), the foot is (0, 0, 7) and the radius 5.
    const Vector3 foot = FootOn(axis, line.location);
    return CreateCylinderSurf(
        {AxisFrame(foot, axis.direction), VectorDistance(line.location, foot)}, surf);
  }
  Vector3 apex, on_line;
  bool parallel;
  const double skew = ClosestPointsOfLines(axis.location, axis.direction, line.location,
                                           line.direction, apex, on_line, parallel);
  // A line that passes the axis at a distance spins into a hyperboloid, not a cone, so the gap
  // must stay below half the tolerance. The apex is the closest point on the axis.
  if (parallel || skew >= SimplifyTolerance() / 2) return false;
  // The cone opens from its apex along the axis of its frame. With the apex at z = 5, the axis +z
  // and `inside` at z = 2, the dot product is -3 and the axis is turned to -z. Without `inside`
  // the axis keeps its direction.
  const bool is_behind = inside && VectorDot(*inside - apex, axis.direction) < 0;
  // The `abs` keeps the half angle within 0 to 90 degrees whichever way the line runs: a direction
  // of (0.6, 0, 0.8) about z gives acos(0.8), about 36.9 degrees.
  return CreateConeSurf({AxisFrame(apex, is_behind ? -axis.direction : axis.direction), 0,
                         std::acos(std::abs(VectorDot(axis.direction, line.direction)))},
                        surf);
}

bool Spin(const ProfileShape& shape, const SpinAxis& axis, const std::optional<Vector3>& inside,
          bool may_cross_axis, Tag& surf) {
  if (const auto* line = std::get_if<ProfileLine>(&shape))
    return SpinLine(*line, axis, inside, surf);
  const auto* circle = std::get_if<ProfileCircle>(&shape);
  if (!circle) return false;
  // The circle is taken to lie in a plane through the axis; its normal is not looked at here.
  const QK_FRAME_t frame = AxisFrame(FootOn(axis, circle->centre), axis.direction);
  const double major = VectorDistance(circle->centre, frame.location);
  // A circle centred on the axis spins into a sphere.
  if (major < kLinearResolution) return CreateSphereSurf({frame, circle->radius}, surf);
  // A circle larger than its distance from the axis makes a torus that crosses itself. A radius of
  // 3 at a distance of 2 therefore needs `may_cross_axis`; a radius of 2 at a distance of 3 does
  // not.
  return (may_cross_axis || circle->radius - major < kLinearResolution) &&
         CreateTorusSurf({frame, major, circle->radius}, surf);
}

// ---- The shape of a profile ----

std::optional<Vector3> MiddleOf(Tag profile, const Interval& range) {
  Vector3 middle;
  if (Curve::Eval(profile, range.Middle(), middle)) return {};
  return middle;
}

// The simplified curve belongs to the local guard; only its numbers leave the function.
ProfileShape ShapeOfCurve(const QIM_GeomSimplifier& simplifier, Tag profile) {
  GeomTagGuard curve;
  if (!SimplifyCurveToAnalytic(simplifier, profile, curve.out(), kCurveKindLine | kCurveKindCircle,
                               {.use_alternative_fits = true}))
    return {};
  if (IsOfClass(curve.tag(), QK_CLASS_line)) {
    if (ProfileLine line; AskLine(curve.tag(), line.location, line.direction) == QK_ERROR_none)
      return line;
  } else if (ProfileCircle circle;
             AskCircle(curve.tag(), circle.centre, circle.normal, circle.radius) == QK_ERROR_none) {
    return circle;
  }
  return {};
}

// Of samples that `flatten` moves within the surface into one plane. One of them may be lost.
ProfileShape ShapeOfSection(const QIM_GeomSimplifier& simplifier, Tag profile,
                            const Interval& range, const auto& flatten) {
  std::vector<Vector3> samples;
  for (int i = 0; i < kProbeCount; ++i) {
    Vector3 point;
    // A sample that cannot be evaluated or flattened is skipped, and the count below decides
    // whether enough are left.
    if (Curve::Eval(profile, ProbeParameter(range, i), point)) continue;
    if (const std::optional<Vector3> flat = flatten(point)) samples.push_back(*flat);
  }
  if (std::ssize(samples) < kProbeCount - 1) return {};
  // The line goes first, since points in a row could also pass for a circle of very large radius.
  if (ProfileLine line; FitLineThroughCentroid(samples, line.location, line.direction)) return line;
  if (PointCircle circle; FitCircleToPointsAlt(simplifier, samples, circle))
    return ProfileCircle{circle.centre, circle.normal, VectorLength(circle.radius_vector)};
  return {};
}

// `middle_foot` is a point of the axis in the plane of normal `plane_normal`.
std::optional<Vector3> TurnedIntoPlane(const Vector3& p, const SpinAxis& axis,
                                       const Vector3& middle_foot, const Vector3& plane_normal) {
  // Turns `p` about the axis while keeping its height and its distance from the axis. With the z
  // axis and the plane y = 0, (3, 4, 7) drops to (3, 0, 7), which is 3 from the foot (0, 0, 7);
  // scaled by 5/3 it becomes (5, 0, 7).
  const double height = VectorDot(plane_normal, p - middle_foot);
  if (std::abs(height) < kLinearResolution) return p;
  const Vector3 foot = middle_foot + VectorDot(p - middle_foot, axis.direction) * axis.direction;
  const Vector3 turned = p - height * plane_normal;
  const double reach = VectorDistance(turned, foot);
  // A point straight above the axis, seen along the normal, has no side to be turned to, and the
  // division below would be by almost nothing.
  if (reach < kLinearResolution) return {};
  return foot + (VectorDistance(p, foot) / reach) * (turned - foot);
}

bool AcceptIfNear(GeomTagGuard& made, Tag surf, const UVBox& box, const Vector2& uv, Tag& new_surf,
                  bool& same_sense) {
  if (SurfaceGridDeviation(surf, made.tag(), kProbeCount, kProbeCount, &box) >
          SimplifyTolerance() ||
      !IsSameSurfSense(made.tag(), surf, uv, same_sense))
    return false;
  // Ownership passes on only after both tests; until then the guard of the caller keeps the
  // surface.
  new_surf = made.Release();
  return true;
}

}  // namespace

bool SimplifySweptSurf(const QIM_GeomSimplifier& simplifier, Tag swept, const UVBox& box,
                       Tag& new_surf, bool& same_sense, const Vector2* uv_point) {
  new_surf = kNullTag;
  same_sense = true;
  Tag profile;
  Vector3 direction;
  if (AskSwept(swept, profile, direction)) return false;
  if (simplifier.BehavesFrom(33, 0, 4))
    return FitSweptAnalyticSurf(simplifier, swept, box, direction, profile, new_surf, same_sense);

  const auto middle = MiddleOf(profile, box.URange());
  if (!middle) return false;
  // Moving a point along the sweep direction keeps it on the swept surface, so the flattened
  // section sweeps out the same surface as the profile.
  const auto flatten = [&](const Vector3& p) { return ProjectPointToPlane(p, *middle, direction); };
  GeomTagGuard made;
  return Sweep(ShapeOfSection(simplifier, profile, box.URange(), flatten), direction, made.out()) &&
         AcceptIfNear(made, swept, box, uv_point ? *uv_point : box.Centre(), new_surf, same_sense);
}

bool SimplifySpunSurf(const QIM_GeomSimplifier& simplifier, Tag spun, const UVBox& box,
                      Tag& new_surf, bool& same_sense) {
  Tag profile;
  SpinAxis axis;
  if (AskSpun(spun, profile, axis.location, axis.direction)) return false;
  if (simplifier.BehavesFrom(33, 0, 4))
    return FitSpunAnalyticSurf(simplifier, spun, box, axis, profile, new_surf, same_sense);
  new_surf = kNullTag;
  same_sense = true;

  const auto middle = MiddleOf(profile, box.URange());
  if (!middle) return false;
  const Vector3 middle_foot = FootOn(axis, *middle);
  // The plane holds the axis and the middle of the profile, so its normal is the way the middle
  // point moves when spun.
  const Vector3 plane_normal = Vec3Normalised(VectorCross(axis.direction, *middle - middle_foot));
  const auto flatten = [&](const Vector3& p) {
    return TurnedIntoPlane(p, axis, middle_foot, plane_normal);
  };
  GeomTagGuard made;
  // The middle of the profile also picks the nappe, should the shape be a line that meets the
  // axis.
  return Spin(ShapeOfSection(simplifier, profile, box.URange(), flatten), axis, middle,
              /*may_cross_axis=*/false, made.out()) &&
         AcceptIfNear(made, spun, box, box.Centre(), new_surf, same_sense);
}

// Turning the direction round matters to planes only: the parallel test ignores the sign, and a
// cylinder takes its axis from the normal of the circle.
bool SweptProfileToAnalyticSurf(const QIM_GeomSimplifier& simplifier, const Vector3& direction,
                                Tag profile, Tag& new_surf) {
  new_surf = kNullTag;
  // The normal of a plane is the direction crossed with the line, here, and not the other way
  // round.
  return Sweep(ShapeOfCurve(simplifier, profile), -direction, new_surf);
}

bool SpunProfileToAnalyticSurf(const QIM_GeomSimplifier& simplifier, const SpinAxis& axis,
                               Tag profile, Tag& new_surf) {
  new_surf = kNullTag;
  Interval range;
  // The whole profile counts here, as no box is given. If its middle cannot be found, a cone opens
  // along the axis as it stands.
  const auto middle = Curve::AskInterval(profile, range) ? std::nullopt : MiddleOf(profile, range);
  return Spin(ShapeOfCurve(simplifier, profile), axis, middle, /*may_cross_axis=*/true, new_surf);
}

}  // namespace qmr
