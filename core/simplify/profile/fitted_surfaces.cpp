/*
 * Makes a plane, cylinder, cone, sphere or torus for a surface whose profile and sweep direction
 * or spin axis are already known. Each entry point builds one short-lived object, which samples
 * the surface and fits both a line and a circle to the profile. These give the starting values for
 * fits over the surface grid, so Sample must succeed before FitSwept or FitSpun runs. Simpler
 * shapes are preferred, and the winner becomes a surface whose sense is judged at one reference
 * point.
 */
#include "core/simplify/profile/fitted_surfaces.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/algo/sampling/curve_samples.h"
#include "core/algo/vertex/vertex_ball.h"
#include "core/kernel/curve.h"
#include "core/kernel/forms.h"
#include "core/kernel/surf.h"
#include "core/math/geometry/linear.h"
#include "core/simplify/fit/circle_fit.h"
#include "core/simplify/fit/plane_fit.h"
#include "core/simplify/fit/surface_fit.h"
#include "core/simplify/geom_simplifier.h"
#include "core/simplify/recognise/surface_probe.h"
#include "core/simplify/surf_fit/cone_reference.h"
#include "core/simplify/tolerances.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// ---- Candidates, and how they are weighed ----

struct Fit {
  // The limit itself fails: at a tolerance of 1e-6 an error of 1e-6 is not usable, while 4e-7 is
  // both usable and good.
  bool IsUsable() const { return succeeded && error.max_error < SimplifyTolerance(); }
  // This does not look at `succeeded`, so it means something only after IsUsable has held.
  bool IsGood() const { return error.max_error < SimplifyTolerance() / 2; }

  bool succeeded = false;
  FitError error = {};
};

struct LineFit : Fit {
  Vector3 point, direction;
};
struct CircleFit : Fit {
  Vector3 centre, normal;
  double radius = 0;
};
struct CylinderFit : Fit {
  Vector3 point, direction;
  double radius = 0;
};
struct ConeFit : Fit {
  // This hides the base test and does not override it, so it applies only when called through
  // ConeFit itself. That is why the functions that compare fits take `auto` parameters. The
  // margins shut out angles that amount to a cylinder or a plane.
  bool IsUsable() const {
    constexpr double kAngleMargin = 0.0001;
    return Fit::IsUsable() && kAngleMargin < half_angle && half_angle < kHalfPi - kAngleMargin;
  }

  Vector3 apex, direction;
  double half_angle = 0;
};
struct SphereFit : Fit {
  bool IsUsable() const { return Fit::IsUsable() && radius < kModelSize; }

  Vector3 centre;
  double radius = 0;
};
struct TorusFit : Fit {
  bool IsUsable() const { return Fit::IsUsable() && major < kModelSize && minor < kModelSize; }

  Vector3 centre, axis;
  double major = 0, minor = 0;
};

// A fit that keeps the known axis is worth a somewhat larger error, but never one beyond the
// tolerance, the cylinders' included: the simplification of spun and swept surfaces puts what is
// made here on the face without measuring it again, and a refit that misses the surface would
// replace a free fit that holds.
bool IsWorthTaking(const auto& refit, const Fit& free_fit) {
  constexpr double kErrorGrowth = 3;
  // A free error of 1e-7 lets the refit go up to just under 3e-7, tolerance permitting. A free
  // error of exactly 0 leaves no room, and the free fit stays.
  return refit.IsUsable() && refit.error.max_error < kErrorGrowth * free_fit.error.max_error;
}

// The simpler shape wins unless the other fits clearly better, and even then if that one is
// `as_good_as_simple`: so near the limit at which the two are the same that it means nothing.
bool SimplerWins(const auto& simple, const auto& other, bool as_good_as_simple) {
  constexpr double kMarginPerError = 4, kLeastMargin = 2.5e-7;
  // False does not promise that the other fit is usable, so callers test that one again.
  if (!simple.IsUsable() || !other.IsUsable()) return simple.IsUsable();
  // If just one of them is within half the tolerance, it wins whatever the margin.
  if (simple.IsGood() != other.IsGood()) return simple.IsGood();
  const double error = other.error.max_error;
  // Against an error of 1e-7 the simpler shape may reach 5e-7. Below 6.25e-8 the least margin
  // takes over: against 1e-8 the limit is 2.6e-7.
  return simple.error.max_error < error + std::max(kMarginPerError * error, kLeastMargin) ||
         as_good_as_simple;
}

// ---- One surface, and the analytic one made for it ----

class ProfiledSurface {
 public:
  // The initialisers clear the caller's variables and then bind to them, so any return before
  // Create leaves a null tag and false. The object must not outlive those variables.
  ProfiledSurface(const QIM_GeomSimplifier& simplifier, Tag& new_surf, bool& same_sense)
      : simplifier_(simplifier), new_surf_(new_surf = kNullTag), same_sense_(same_sense = false) {}

  // False too when the profile is neither a line nor a circle.
  bool Sample(Tag surf, const UVBox& box, Tag profile) {
    constexpr int kGridSize = 20, kProfileSpans = 20;
    Interval range;
    if (Curve::AskInterval(profile, range) ||
        !SampleCurveUniform(profile, range, kProfileSpans, profile_))
      return false;
    // Both shapes are fitted whatever the outcome of the first, because IsStraight weighs one
    // against the other.
    line_.succeeded = FitPrincipalLine(profile_, line_.point, line_.direction,
                                       &line_.error.max_error, /*as_polyline=*/false);
    circle_.succeeded = FitSpaceCircle(profile_, circle_.centre, circle_.normal, circle_.radius,
                                       circle_.error.max_error);
    // A point off the middle, where old and new normals are compared: a range from 0 to 10 gives
    // 7.
    const Vector2 uv = 0.3 * box.low + 0.7 * box.high;
    return (line_.IsUsable() || circle_.IsUsable()) &&
           Surf::EvalGrid(surf, kGridSize, kGridSize, box, grid_) == QK_ERROR_none &&
           Surf::EvalWithNormalAt(surf, uv.u, uv.v, reference_.position, reference_.normal) ==
               QK_ERROR_none;
  }

  bool FitSwept(const Vector3& direction) {
    if (IsStraight()) return MakePlane();
    const CylinderFit cylinder = CylinderFrom(circle_.centre, direction, circle_.radius);
    // A sweep fixes the direction of the axis but not its place, so the refit may still move it.
    return cylinder.IsUsable() &&
           Make(Refitted(cylinder, cylinder.point, direction, /*may_move=*/true));
  }

  bool FitSpun(const SpinAxis& axis) {
    return IsStraight() ? MakeCylinderOrCone(axis) : MakeSphereOrTorus(axis);
  }

 private:
  bool IsStraight() const {
    constexpr double kAlwaysARadius = 1, kMaxRadiusPerSize = 200;
    Vector3 centre;
    double size = 0;
    PointSetCentreAndRadius(profile_, centre, size);
    // A circle this large is as good as straight. A profile of size 0.1 sets the limit at a radius
    // of 20; at size 0.001 the product is only 0.2, and the limit is 1.
    return SimplerWins(line_, circle_,
                       circle_.radius > std::max(kAlwaysARadius, kMaxRadiusPerSize * size));
  }

  bool MakeCylinderOrCone(const SpinAxis& axis) {
    constexpr double kLeastHalfAngle = 0.001;
    // The distance of the line's point from the axis starts the cylinder's radius and also scales
    // the skew allowed for a cone.
    const Vector3 foot = ProjectPointToLine(line_.point, axis.location, axis.direction);
    const double radius = VectorDistance(foot, line_.point);
    CylinderFit cylinder = CylinderFrom(foot, axis.direction, radius);
    if (cylinder.IsUsable())
      cylinder = Refitted(cylinder, foot, axis.direction, /*may_move=*/false);
    const ConeFit cone = ConeAbout(axis, radius);
    // A cone with a half-angle under 0.001 is hardly distinct from a cylinder, so a smaller error
    // does not let it win.
    if (SimplerWins(cylinder, cone, cone.half_angle < kLeastHalfAngle)) return Make(cylinder);
    return cone.IsUsable() && Make(cone);
  }

  bool MakeSphereOrTorus(const SpinAxis& axis) {
    constexpr double kLeastRadiusRatio = 0.01;
    const TorusFit torus = TorusAbout(axis);
    // The torus must be fitted first, as the sphere starts from its centre. The leading {} stands
    // for the Fit base.
    SphereFit sphere{{}, torus.centre, (torus.major + circle_.radius) / 2};
    sphere.succeeded = FitSphere(grid_, sphere.centre, sphere.radius, sphere.error);

    // From 33.1.4 a torus is degenerate when its major radius is tiny beside the minor: 0.005 to 1
    // gives 0.005. Before that the radii had to be nearly equal: 1.005 to 1 gives 0.005 as well.
    const double ratio = simplifier_.BehavesFrom(33, 1, 4)
                             ? std::abs(torus.major) / torus.minor
                             : std::abs(std::abs(torus.major / torus.minor) - 1);
    const bool torus_is_degenerate = ratio < kLeastRadiusRatio;
    // Beside a degenerate torus a usable sphere wins outright, however much better the torus fits.
    if ((sphere.IsUsable() && torus_is_degenerate) || SimplerWins(sphere, torus, false))
      return Make(sphere, axis.direction);
    return torus.IsUsable() && Make(torus);
  }

  // ---- The fits ----

  CylinderFit CylinderFrom(const Vector3& point, const Vector3& direction, double radius) const {
    CylinderFit fit{{}, point, direction, radius};
    fit.succeeded = FitCylinder(grid_, fit.point, fit.direction, fit.radius, fit.error);
    return fit;
  }

  // With its axis along the given line, or parallel to it; if that costs little.
  CylinderFit Refitted(const CylinderFit& fit, const Vector3& point, const Vector3& direction,
                       bool may_move) const {
    // Starts from the known line with the radius of the free fit. With `may_move` false only the
    // radius varies.
    CylinderFit refit{{}, point, direction, fit.radius};
    refit.succeeded =
        FitCylinderConstrained(grid_, {.position = may_move, .direction = false, .radius = true},
                               refit.point, refit.direction, refit.radius, refit.error);
    return IsWorthTaking(refit, fit) ? refit : fit;
  }

  ConeFit ConeAbout(const SpinAxis& axis, double radius) const {
    constexpr double kMaxSkewPerRadius = 0.1;
    Vector3 on_axis, on_line;
    bool parallel;
    const double skew = LineLineClosestPoints(axis.location, axis.direction, line_.point,
                                              line_.direction, on_axis, on_line, parallel);
    // A cone's rulings meet its axis, so parallel lines are refused, and at a radius of 5 so is a
    // gap of 0.5 or more. The negated comparison also refuses a gap that is not a number. The
    // empty result has `succeeded` false and so is never usable.
    if (parallel || !(skew < kMaxSkewPerRadius * radius)) return {};

    // The ruling is turned to run from the apex towards the profile and the axis to the same side,
    // which keeps the starting half-angle from exceeding a right angle.
    const Vector3 ruling = Facing(line_.direction, line_.point - on_line),
                  inward = Facing(axis.direction, ruling);
    ConeFit fit{{}, on_axis, inward, VectorAngle(inward, ruling)};
    fit.succeeded = FitCone(grid_, fit.apex, fit.direction, fit.half_angle, fit.error);
    if (!fit.IsUsable()) return fit;
    ConeFit refit = fit;
    // The free fit may have settled on the other side, so the known axis is turned to agree with
    // its direction.
    refit.succeeded = FitConeAboutAxis(grid_, on_axis, Facing(axis.direction, fit.direction),
                                       refit.apex, refit.direction, refit.half_angle, refit.error);
    return IsWorthTaking(refit, fit) ? refit : fit;
  }

  TorusFit TorusAbout(const SpinAxis& axis) const {
    const auto foot_of = [&](const Vector3& p) {
      return ProjectPointToLine(p, axis.location, axis.direction);
    };
    const Vector3 centre = foot_of(circle_.centre);
    // A profile circle of radius 1 with its centre 3 from the axis starts the fit at radii 3 and
    // 1.
    TorusFit fit{
        {}, centre, axis.direction, VectorDistance(centre, circle_.centre), circle_.radius};
    fit.succeeded = FitTorus(grid_, fit.centre, fit.axis, fit.major, fit.minor, fit.error);
    if (!fit.IsUsable()) return fit;

    if (simplifier_.BehavesFrom(33, 1, 4)) {
      TorusFit refit{{}, foot_of(fit.centre), axis.direction, fit.major, fit.minor};
      refit.succeeded = FitTorusAboutAxis(grid_, axis.location, axis.direction, refit.centre,
                                          refit.axis, refit.major, refit.minor, refit.error);
      return IsWorthTaking(refit, fit) ? refit : fit;
    }
    // Older releases refit the shape in place, which keeps whatever the refit leaves in it; the
    // error is the refit's only when that is taken, and the centre is then put back on the axis.
    TorusFit refit = fit;
    refit.succeeded = FitTorusAboutAxis(grid_, axis.location, axis.direction, refit.centre,
                                        refit.axis, refit.major, refit.minor, refit.error);
    // The conversion to Fit keeps only the success flag and the error, so the torus's own limits
    // on its radii are not applied here.
    const bool take = IsWorthTaking(Fit(refit), fit);
    TorusFit mixed = refit;
    // Assigns the base part alone; the centre, axis and radii stay those of the refit.
    static_cast<Fit&>(mixed) = take ? refit : fit;
    if (take) {
      mixed.centre = foot_of(refit.centre);
      mixed.axis = axis.direction;
    }
    return mixed;
  }

  // Turns v to the side that `side` points to; at a right angle v stays as it is.
  static Vector3 Facing(const Vector3& v, const Vector3& side) {
    return VectorDot(v, side) < 0 ? -v : v;
  }

  // ---- The new surface ----

  // The seam passes through the middle of the profile.
  QK_FRAME_t FrameAt(const Vector3& location, const Vector3& axis) const {
    const Vector3& middle = profile_[profile_.size() / 2];
    const Vector3 radial = middle - ProjectPointToLine(middle, location, axis);
    // A middle point on the axis has no radial direction to normalise, so from 33.1.4 a
    // perpendicular of the axis serves instead.
    const bool is_on_axis = VectorLengthSquared(radial) < kLinearResolutionSquared;
    return {location, axis,
            is_on_axis && simplifier_.BehavesFrom(33, 1, 4) ? VectorPerpendicular(axis)
                                                            : VectorUnit(radial)};
  }

  // The outward direction at the reference point, for the shapes that surround a straight axis.
  Vector3 FromAxis(const Vector3& location, const Vector3& axis) const {
    return reference_.position - ProjectPointToLine(reference_.position, location, axis);
  }

  // Whether the new surface's normal, which points to the side of `outward`, runs with the old
  // one's at the reference point.
  bool RunsWith(const Vector3& outward) const {
    return VectorDot(VectorUnit(outward), reference_.normal) > 0;
  }

  template <class Form>
  bool Create(int (*create)(const Form&, Tag&), const Form& form, bool same_sense) {
    // Written before the surface is made, so after a failed creation the caller must not read it.
    same_sense_ = same_sense;
    return create(form, new_surf_) == QK_ERROR_none && new_surf_ != kNullTag;
  }

  bool MakePlane() {
    Fit fit;
    Vector3 point, normal;
    fit.succeeded = FitPlane(grid_, point, normal, fit.error);
    if (!fit.IsUsable()) return false;
    // Turning the normal to the old one's side is what lets the plane be created with a sense of
    // true.
    normal = Facing(normal, reference_.normal);
    // The double product gives the profile's direction laid into the plane and reversed: a line
    // along x with the normal along z gives -x.
    const Vector3 ref_direction =
        VectorUnit(VectorCross(VectorCross(line_.direction, normal), normal));
    return Create(CreatePlaneFromForm, {{point, normal, ref_direction}}, true);
  }

  bool Make(const CylinderFit& fit) {
    return Create(CreateCylFromForm, {FrameAt(fit.point, fit.direction), fit.radius},
                  RunsWith(FromAxis(fit.point, fit.direction)));
  }

  bool Make(const ConeFit& fit) {
    Vector3 location;
    double radius;
    // The form wants a point on the axis and the radius there, not the apex, so no cone is made
    // unless such a reference is found.
    return ConeReference(grid_, fit.apex, fit.direction, fit.half_angle,
                         simplifier_.behaviour_version, location, radius) &&
           Create(CreateConeFromForm, {FrameAt(location, fit.direction), radius, fit.half_angle},
                  RunsWith(FromAxis(location, fit.direction)));
  }

  // A fitted sphere has no axis of its own, so that of the spin is passed in to orient the frame.
  bool Make(const SphereFit& fit, const Vector3& axis) {
    return Create(CreateSphereFromForm, {FrameAt(fit.centre, axis), fit.radius},
                  RunsWith(reference_.position - fit.centre));
  }

  bool Make(const TorusFit& fit) {
    const Vector3 across =
        ProjectPointToPlane(reference_.position, fit.centre, fit.axis) - fit.centre;
    // The normal of a torus points away from the centre circle of its tube, not from its axis.
    // With major radius 3 about z, a reference point at x = 4 gives outward +x, and one at x = 2
    // gives -x.
    const Vector3 on_spine = fit.centre + fit.major * VectorUnit(across);
    return Create(CreateTorusFromForm, {FrameAt(fit.centre, fit.axis), fit.major, fit.minor},
                  RunsWith(reference_.position - on_spine));
  }

  const QIM_GeomSimplifier& simplifier_;
  Tag& new_surf_;
  bool& same_sense_;
  // Filled by Sample; `grid_` feeds the surface fits, and `profile_` the test for straightness and
  // the placing of the seam.
  std::vector<Vector3> grid_, profile_;
  SurfPoint reference_;
  LineFit line_;
  CircleFit circle_;
};

}  // namespace

bool FitSweptAnalyticSurf(const QIM_GeomSimplifier& simplifier, Tag surf, const UVBox& box,
                          const Vector3& direction, Tag profile, Tag& new_surf, bool& same_sense) {
  ProfiledSurface surface(simplifier, new_surf, same_sense);
  return surface.Sample(surf, box, profile) && surface.FitSwept(direction);
}

bool FitSpunAnalyticSurf(const QIM_GeomSimplifier& simplifier, Tag surf, const UVBox& box,
                         const SpinAxis& axis, Tag profile, Tag& new_surf, bool& same_sense) {
  ProfiledSurface surface(simplifier, new_surf, same_sense);
  return surface.Sample(surf, box, profile) && surface.FitSpun(axis);
}

}  // namespace qmr
