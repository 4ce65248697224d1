/*
 * Turns two point sets, a coarse and a fine one, into a single surface. An analytic surface comes
 * first: newer versions pick it from a list of fitted candidates, older ones start plane,
 * cylinder, sphere and torus fits from a box around the points. If its error is not below the
 * tolerance, or the version predates returning it, it becomes the reference for a B-surface fit
 * instead. The error handed back by the analytic step therefore steers everything after it, and a
 * failure there ends the whole fit. The version number chooses the path, so changing a gate
 * changes the results for models of that version.
 */
#include "core/algo/refit/surface_fit.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/frame/session_state.h"
#include "core/frame/version.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/surf.h"
#include "core/math/geometry/oriented_box.h"
#include "core/simplify/fit/plane_fit.h"
#include "core/simplify/fit/surface_fit.h"
#include "core/simplify/surf_fit/fit_options.h"
#include "core/simplify/surf_fit/sampled/coarse_to_fine.h"
#include "core/simplify/surf_fit/surface_form.h"
#include "qk/fitting.h"

namespace qmr {

namespace {

constexpr int kAnalyticSurfReturned = Release(28, 0);
constexpr int kFineAnalyticRefit = Release(28, 0);
constexpr int kSecondSphereStart = Release(30, 1, 0);
constexpr int kCoarseBSurfFirst = Release(31, 0, 4);
constexpr int kCandidateFitting = Release(32, 1, 0);

// The share of the tolerance that a B-surface may use, and the least it is given.
constexpr double kBSurfShare = 0.33;
constexpr double kOlderBSurfShare = 0.2;
// At a tolerance of 1e-5 the newer share gives 3.3e-6 and the older 2e-6. At 5e-8 the newer share
// would be 1.65e-8, so this floor takes over.
constexpr double kLeastBSurfTolerance = 2e-8;
// The coarse B-surface is only a better reference for the fine one.
constexpr double kCoarseBSurfSlack = 5;

// The candidate fitting works to this share of the thickness of the points' box.
constexpr double kCandidateToleranceShare = 0.6;
// A candidate whose parameters run this much faster in one place than another is a poor surface.
constexpr double kMostParamSpeedRatio = 5.0;
// A rival to the preferred candidate may fit this many times worse.
constexpr double kRivalErrorFactor = 10;
// Stands in for a squared speed near zero, so that a pole, where one partial vanishes, gives a
// huge ratio and not a division by zero.
constexpr double kLeastSquaredSpeed = 1e-16;
constexpr double kSquaredSpeedStart = 1e6;

// Compared with squared lengths, so points closer than 1e-8 count as coincident.
constexpr double kSquaredOffAxis = 1e-16;

// A box of the points: its centre, unit axes and full extents, largest first.
struct PointBox {
  Vector3 centre;
  Vector3 axes[3];
  double extents[3];
};

// The box stores half axes with their length built in. They are split here into unit directions
// and full extents, which the starting guesses halve again to get radii.
std::optional<PointBox> FitPointBox(std::span<const Vector3> points) {
  OrientedBox box;
  if (!box.FitPointSet(points)) return std::nullopt;
  PointBox fitted{box.centre, {}, {}};
  for (int k = 0; k < 3; ++k) {
    fitted.extents[k] = 2 * VectorLength(box.half_axes[k]);
    fitted.axes[k] = VectorUnit(box.half_axes[k]);
  }
  return fitted;
}

// The direction must be of unit length, or the foot lands at the wrong distance along the line.
// For the point (3, 4, 5) and the z axis through the origin the foot is (0, 0, 5).
Vector3 FootOnLine(const Vector3& point, const Vector3& on_line, const Vector3& direction) {
  return on_line + direction * VectorDot(point - on_line, direction);
}

// The unit direction from one point to another across the axis, or any perpendicular to the axis
// when they coincide.
Vector3 DirectionAcross(const Vector3& from, const Vector3& to, const Vector3& axis) {
  // Nothing is projected here: the result is perpendicular to the axis only if the two points
  // already differ purely across it. Callers ensure that by passing a point and its foot on the
  // axis.
  const Vector3 away = to - from;
  return VectorLengthSquared(away) >= kSquaredOffAxis ? VectorUnit(away)
                                                      : VectorPerpendicular(axis);
}

// The two axes across axis i: the one of larger extent first, the earlier of equals.
struct CrossAxes {
  int big, small;
};

// For extents 10, 6 and 2, axis 0 gives big 1 and small 2, axis 1 gives 0 and 2, and axis 2 gives
// 0 and 1. Equal extents are taken in cyclic order after i, so for axis 1 the third axis comes
// before the first.
CrossAxes AcrossAxis(int i, const double extents[3]) {
  const int a = (i + 1) % 3, b = (a + 1) % 3;
  return extents[a] >= extents[b] ? CrossAxes{a, b} : CrossAxes{b, a};
}

QK_FRAME_t Frame(const Vector3& location, const Vector3& axis, const Vector3& ref_direction) {
  return {location, axis, ref_direction};
}

// The kinds of the older fit, in the order tried.
enum class Kind { kPlane, kCylinder, kSphere, kTorus };

// Only the form named by the kind is meaningful. The error starts at the model size, which the
// code here treats as no fit at all.
struct AnalyticFit {
  Kind kind = Kind::kPlane;
  QK_PLANE_sf_t plane{};
  QK_CYL_sf_t cylinder{};
  QK_SPHERE_sf_t sphere{};
  QK_TORUS_sf_t torus{};
  double error = kModelSize;
};

// Refits on the fine points from the coarse fit's own parameters.
bool RefitOnFinePoints(std::span<const Vector3> fine, AnalyticFit& fit) {
  FitError error;
  switch (fit.kind) {
    case Kind::kPlane:
      // A plane needs no starting values, and its fit writes the error itself, so this case skips
      // the shared assignment at the end.
      return FitPlaneToPoints(fine, fit.plane, fit.error);
    case Kind::kCylinder: {
      QK_FRAME_t& frame = fit.cylinder.frame;
      Vector3 location = frame.location, axis = frame.axis;
      // The tip of the old reference direction is remembered as a point. Once the axis has moved,
      // the direction to that point from its foot on the new axis is perpendicular to the axis
      // again and stays close to the old one. A reference along x survives a shift of 0.1 along x:
      // the foot is at 0.1, the tip at 1.
      const Vector3 reference = location + Vector3(frame.ref_direction);
      if (!FitCylinder(fine, location, axis, fit.cylinder.radius, error)) return false;
      axis = VectorUnit(axis);
      frame = Frame(location, axis,
                    DirectionAcross(FootOnLine(reference, location, axis), reference, axis));
      fit.cylinder.radius = std::abs(fit.cylinder.radius);
      break;
    }
    case Kind::kSphere: {
      Vector3 centre = fit.sphere.frame.location;
      if (!FitSphere(fine, centre, fit.sphere.radius, error)) return false;
      // Only the centre and radius change. The old axes remain valid because turning a sphere
      // about its centre leaves it the same.
      fit.sphere.frame.location = centre;
      fit.sphere.radius = std::abs(fit.sphere.radius);
      break;
    }
    case Kind::kTorus: {
      QK_FRAME_t& frame = fit.torus.frame;
      Vector3 centre = frame.location, axis = frame.axis;
      const Vector3 reference = centre + Vector3(frame.ref_direction);
      if (!FitTorus(fine, centre, axis, fit.torus.major_radius, fit.torus.minor_radius, error))
        return false;
      axis = VectorUnit(axis);
      frame = Frame(centre, axis,
                    DirectionAcross(FootOnLine(reference, centre, axis), reference, axis));
      // The tube radius enters the torus equation squared, so its sign can be dropped. The sign of
      // the major radius does change the shape and is kept as fitted.
      fit.torus.minor_radius = std::abs(fit.torus.minor_radius);
      break;
    }
  }
  fit.error = error.max_error;
  return true;
}

// Returns the kernel's error code, zero for success, or -1 for a kind outside the list.
int CreateSurface(const AnalyticFit& fit, Tag& surf) {
  switch (fit.kind) {
    case Kind::kPlane:
      return ToQKApi::CreatePlaneFromForm(fit.plane, surf);
    case Kind::kCylinder:
      return ToQKApi::CreateCylFromForm(fit.cylinder, surf);
    case Kind::kSphere:
      return ToQKApi::CreateSphereFromForm(fit.sphere, surf);
    case Kind::kTorus:
      return ToQKApi::CreateTorusFromForm(fit.torus, surf);
  }
  return -1;
}

}  // namespace

// The fine set comes first here, while the analytic fits below take the coarse one first. Both
// have the same type, so the compiler won't catch a swap. The surface is null whenever the result
// is false.
bool FitSurfaceToPoints(const std::vector<Vector3>& fine, const std::vector<Vector3>& coarse,
                        double tolerance, Tag& surf, int version) {
  surf = kNullTag;
  double error = kModelSize;
  const bool coarse_first = VersionAtLeast(version, kCoarseBSurfFirst);
  const double bsurf_tolerance =
      std::max(kLeastBSurfTolerance, (coarse_first ? kBSurfShare : kOlderBSurfShare) * tolerance);
  // Lives until the function returns, so it spans the analytic fit as well as both B-surface fits.
  const SmpOverride smp(coarse_first);

  GeomTagGuard analytic;
  const bool fitted =
      VersionAtLeast(version, kCandidateFitting)
          ? GetFittingUVSurf(coarse, fine, tolerance, analytic.out(), error, version)
          : FitAnalyticSurfToPoints(coarse, fine, tolerance, analytic.out(), error, version);
  // There is no fallback without an analytic surface, since the B-surface fits need it as their
  // reference.
  if (!fitted) return false;
  if (error < tolerance && VersionAtLeast(version, kAnalyticSurfReturned)) {
    surf = analytic.Release();
    return true;
  }

  GeomTagGuard reference;
  int stage = VersionAtLeast(version, kAnalyticSurfReturned) ? QK_constrained_stage_fine
                                                             : QK_constrained_stage_coarse;
  // At a tolerance of 1e-5 the coarse pass works to 1.65e-5 and 5e-5, and the fine pass to 3.3e-6
  // and 1e-5. The coarse result then replaces the analytic surface as the reference.
  if (coarse_first) {
    if (ToQKApi::Surf::MakeConstrainedBSurf(coarse, kCoarseBSurfSlack * bsurf_tolerance,
                                            kCoarseBSurfSlack * tolerance, reference.out(),
                                            analytic.tag(), {}, QK_constrained_stage_coarse) != 0 ||
        !reference)
      return false;
    stage = QK_constrained_stage_fine;
  }
  GeomTagGuard bsurf;
  // A zero code alone is not enough: a call that succeeds without producing a surface is also
  // treated as a failure.
  if (ToQKApi::Surf::MakeConstrainedBSurf(fine, bsurf_tolerance, tolerance, bsurf.out(),
                                          reference ? reference.tag() : analytic.tag(), {},
                                          stage) != 0 ||
      !bsurf)
    return false;
  surf = bsurf.Release();
  return true;
}

// The caller's tolerance plays no part in fitting the candidates. It only decides whether the
// preferred one is good enough to be taken without a look at its parameters.
bool GetFittingUVSurf(const std::vector<Vector3>& coarse, const std::vector<Vector3>& fine,
                      double tolerance, Tag& surf, double& error, int version) {
  // The candidate fitting asks for the coarse set first and then the fine one.
  class s_sampler final : public QIM_SurfSampler {
   public:
    // Only references are kept, so both sets must outlive the sampler.
    s_sampler(const PointSet& coarse, const PointSet& fine) : coarse_(coarse), fine_(fine) {}
    bool GetSampleSet(int index, const PointSet*& set) override {
      set = index == 0 ? &coarse_ : &fine_;
      return true;
    }
    int64_t CountSampleSets() override { return 2; }

   private:
    const PointSet& coarse_;
    const PointSet& fine_;
  };

  surf = kNullTag;
  error = kModelSize;
  OrientedBox box;
  // The last half axis is the thinnest. Points 0.01 thick therefore give the candidates a
  // tolerance of 0.006.
  if (!box.FitPointSet(fine)) return false;
  // Points that lie in a plane have no thickness; no fit is closer than the linear resolution.
  const SurfFitOptions options(
      std::max(kCandidateToleranceShare * 2 * VectorLength(box.half_axes[2]), kLinearResolution),
      version);
  s_sampler sampler(coarse, fine);
  int preferred = 0;
  std::vector<AnalyticSurfForm> forms;
  std::vector<double> errors;
  // The preferred index is checked before use because it indexes both lists, where an error
  // belongs to the form at the same position.
  if (!FitSamplerToForms(options, sampler, box, preferred, forms, errors) || forms.empty() ||
      preferred < 0 || preferred >= static_cast<int>(forms.size()))
    return false;

  // A candidate that cannot be evaluated at some point counts as uneven.
  const auto evenly_parameterised = [&](int i) {
    double ratio = 0;
    return ParamSpeedRatio(forms[i], coarse, ratio) && ratio < kMostParamSpeedRatio;
  };
  int taken = preferred;
  // A rival is sought only if the preferred candidate both misses the tolerance and is uneven.
  // With a tolerance of 0.001, an error of 0.002 and a ratio of 8, a rival may have an error up to
  // 0.02 if its ratio is below 5. If none qualifies, the preferred one stays.
  if (!(errors[preferred] < tolerance) && !evenly_parameterised(preferred)) {
    for (int i = 0; i < static_cast<int>(forms.size()); ++i) {
      if (i != preferred && errors[i] <= kRivalErrorFactor * errors[preferred] &&
          evenly_parameterised(i)) {
        // The first rival that qualifies wins, even if a later one fits better, so the order of
        // the forms matters.
        taken = i;
        break;
      }
    }
  }
  if (!CreateAnalyticSurface(forms[taken], surf)) {
    surf = kNullTag;
    return false;
  }
  // This is the error of the form actually taken, which may exceed the preferred one's. The caller
  // compares it with the tolerance to decide whether a B-surface is needed.
  error = errors[taken];
  return true;
}

// Compares the fastest and slowest speed within each parameter direction and reports the worse of
// the two. Squared speeds of 1 to 16 along u and 1 to 4 along v give 4. The directions are not
// compared with each other, so a surface uniformly faster in u than in v still gives 1. No points
// give 0 and success.
bool ParamSpeedRatio(const AnalyticSurfForm& form, std::span<const Vector3> points, double& ratio) {
  double min_u = kSquaredSpeedStart, max_u = 0, min_v = kSquaredSpeedStart, max_v = 0;
  const auto ratio_so_far = [&] {
    if (points.empty()) return 0.0;
    return std::sqrt(std::max(max_u / std::max(min_u, kLeastSquaredSpeed),
                              max_v / std::max(min_v, kLeastSquaredSpeed)));
  };
  for (const Vector3& point : points) {
    double u = 0, v = 0;
    Vector3 by_u, by_v;
    if (!FormParameters(form, point, u, v) || !FormPartials(form, u, v, by_u, by_v)) {
      // The ratio is set on failure too, from the points before the one that failed.
      ratio = ratio_so_far();
      return false;
    }
    const double speed_u = VectorLengthSquared(by_u), speed_v = VectorLengthSquared(by_v);
    min_u = std::min(min_u, speed_u);
    max_u = std::max(max_u, speed_u);
    min_v = std::min(min_v, speed_v);
    max_v = std::max(max_v, speed_v);
  }
  ratio = ratio_so_far();
  return true;
}

bool FitAnalyticSurfToPoints(std::span<const Vector3> coarse, std::span<const Vector3> fine,
                             double tolerance, Tag& surf, double& error, int version) {
  surf = kNullTag;
  error = kModelSize;
  const bool fine_refit = VersionAtLeast(version, kFineAnalyticRefit);
  // With the fine refit, the box that supplies the starting guesses spans the fine points,
  // although the first fits run on the coarse ones.
  const std::optional<PointBox> box = FitPointBox(fine_refit ? fine : coarse);
  if (!box) return false;

  std::optional<AnalyticFit> best;
  const auto consider = [&](AnalyticFit candidate, bool fitted) {
    // The comparison is strict, so on equal errors the kind tried earlier is kept.
    if (fitted && candidate.error < (best ? best->error : kModelSize)) best = candidate;
  };
  AnalyticFit fit;
  fit.kind = Kind::kPlane;
  consider(fit, FitPlaneToPoints(coarse, fit.plane, fit.error));
  // Once a fit is practically exact the remaining kinds are skipped, which keeps a more complex
  // kind from replacing a simpler one over rounding noise.
  const auto unsettled = [&] { return !best || best->error > kExactFitError; };
  if (unsettled()) {
    fit.kind = Kind::kCylinder;
    consider(fit, FitCylinderInBox(coarse, box->centre, box->axes, box->extents, fit.cylinder,
                                   fit.error));
  }
  if (unsettled()) {
    fit.kind = Kind::kSphere;
    consider(fit, FitSphereInBox(coarse, version, box->centre, box->axes, box->extents, fit.sphere,
                                 fit.error));
  }
  if (unsettled()) {
    fit.kind = Kind::kTorus;
    consider(fit,
             FitTorusInBox(coarse, box->centre, box->axes, box->extents, fit.torus, fit.error));
  }
  if (!best) return false;
  // Only a fit already within tolerance is refined, as a worse one serves merely as a reference.
  // The refit replaces the error, which may then exceed the tolerance and send the caller on to a
  // B-surface.
  if (best->error < tolerance && fine_refit && !RefitOnFinePoints(fine, *best)) return false;

  Tag created = kNullTag;
  if (CreateSurface(*best, created) != 0) return false;
  surf = created;
  error = best->error;
  return true;
}

bool FitPlaneToPoints(std::span<const Vector3> points, QK_PLANE_sf_t& plane, double& error) {
  Vector3 centroid, normal;
  FitError fit_error;
  if (!FitPlane(points, centroid, normal, fit_error)) return false;
  // The plane's turn about its normal is arbitrary, so any perpendicular serves as the reference
  // direction.
  plane.frame = Frame(centroid, normal, VectorPerpendicular(normal));
  error = fit_error.max_error;
  return true;
}

bool FitCylinderInBox(std::span<const Vector3> points, const Vector3& centre, const Vector3 axes[3],
                      const double extents[3], QK_CYL_sf_t& cylinder, double& error) {
  double best_error = kModelSize;
  Vector3 best_point, best_direction;
  double best_radius = 0;
  // Each box axis is tried as the cylinder's direction, with the centre line moved to either side,
  // because the box does not show which way the points bulge. That makes six starts, and the
  // smallest maximum error wins.
  for (int i = 0; i < 3; ++i) {
    const CrossAxes across = AcrossAxis(i, extents);
    const double radius = extents[across.big] / 2;
    // Moves the centre line until the cylinder touches a face of the box. With extents 10, 6 and 2
    // and axis 0, the radius is 3 and the offset 2, so the cylinder reaches the face 1 from the
    // centre on the other side.
    const double offset = radius - extents[across.small] / 2;
    for (const double side : {1.0, -1.0}) {
      // The fit overwrites its starting values, so they are set afresh on each pass.
      Vector3 point = centre + axes[across.small] * (side * offset), direction = axes[i];
      double fitted_radius = radius;
      FitError fit_error;
      if (FitCylinder(points, point, direction, fitted_radius, fit_error) &&
          fit_error.max_error < best_error) {
        best_error = fit_error.max_error;
        best_point = point;
        best_direction = VectorUnit(direction);
        best_radius = std::abs(fitted_radius);
      }
    }
  }
  if (!(best_error < kModelSize)) return false;
  // A cylinder's location may slide freely along its axis, so it is brought level with the middle
  // of the points. The reference direction then runs from that middle to the axis, away from the
  // points.
  const Vector3 location = FootOnLine(centre, best_point, best_direction);
  cylinder.frame =
      Frame(location, best_direction, DirectionAcross(centre, location, best_direction));
  cylinder.radius = best_radius;
  error = best_error;
  return true;
}

bool FitSphereInBox(std::span<const Vector3> points, int version, const Vector3& centre,
                    const Vector3 axes[3], const double extents[3], QK_SPHERE_sf_t& sphere,
                    double& error) {
  const double radius = extents[0] / 2;
  // A cap with extents 10, 10 and 2 starts with radius 5 and its centre 4 from the middle along
  // the thinnest axis, which puts its top on the box's face. The second start mirrors this for a
  // cap that bulges the other way.
  const double offset = radius - extents[2] / 2;
  double best_error = kModelSize;
  Vector3 best_centre;
  double best_radius = 0;
  const int starts = VersionAtLeast(version, kSecondSphereStart) ? 2 : 1;
  for (int start = 0; start < starts; ++start) {
    Vector3 fitted_centre = centre + axes[2] * (start == 0 ? offset : -offset);
    double fitted_radius = radius;
    FitError fit_error;
    if (FitSphere(points, fitted_centre, fitted_radius, fit_error) &&
        fit_error.max_error < best_error) {
      best_error = fit_error.max_error;
      best_centre = fitted_centre;
      best_radius = std::abs(fitted_radius);
    }
  }
  if (!(best_error < kModelSize)) return false;
  // The pole is put across the points, so that the seam and the poles keep away from them.
  const Vector3 to_box = centre - best_centre;
  if (VectorLengthSquared(to_box) >= kSquaredOffAxis) {
    const Vector3 reference = VectorUnit(to_box);
    sphere.frame = Frame(best_centre, VectorUnit(VectorCross(reference, axes[0])), reference);
  } else {
    // The sphere is centred on the box, so no direction towards the points exists and the box's
    // own perpendicular axes are used.
    sphere.frame = Frame(best_centre, axes[2], axes[1]);
  }
  sphere.radius = best_radius;
  error = best_error;
  return true;
}

bool FitTorusInBox(std::span<const Vector3> points, const Vector3& centre, const Vector3 axes[3],
                   const double extents[3], QK_TORUS_sf_t& torus, double& error) {
  double best_error = kModelSize;
  Vector3 best_centre, best_axis;
  double best_major = 0, best_minor = 0;
  for (int i = 0; i < 3; ++i) {
    const CrossAxes across = AcrossAxis(i, extents);
    const double minor = extents[i] / 2;
    // The factor of 4 makes the start a ring with a clear hole. With extents 10, 6 and 2, axis 2
    // gives minor 1, major 5 and offset 2, while axis 0 gives minor 5, major 20 and offset 19.
    const double major = std::max(4 * minor, extents[across.big] / 2);
    const double offset = major - extents[across.small] / 2;
    for (const double side : {1.0, -1.0}) {
      Vector3 fitted_centre = centre + axes[across.small] * (side * offset), axis = axes[i];
      double fitted_major = major, fitted_minor = minor;
      FitError fit_error;
      if (FitTorus(points, fitted_centre, axis, fitted_major, fitted_minor, fit_error) &&
          fit_error.max_error < best_error) {
        best_error = fit_error.max_error;
        best_centre = fitted_centre;
        best_axis = VectorUnit(axis);
        best_major = fitted_major;
        best_minor = std::abs(fitted_minor);
      }
    }
  }
  if (!(best_error < kModelSize)) return false;
  // The same rule whatever the radii: a torus whose tube passes its axis needs a frame as much.
  const Vector3 foot = FootOnLine(centre, best_centre, best_axis);
  torus.frame = Frame(best_centre, best_axis, DirectionAcross(centre, foot, best_axis));
  torus.major_radius = best_major;
  torus.minor_radius = best_minor;
  error = best_error;
  return true;
}

}  // namespace qmr
