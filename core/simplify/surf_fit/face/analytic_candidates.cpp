/*
 * Fits a plane, cylinder, sphere, cone or torus to a sampled region, and reads from one sampled
 * point whether the fitted normal agrees with the surface's. Apart from the plane, each starts
 * from an estimate drawn from the record and is refined on one grid after the other. For a
 * cylinder, cone or torus, the exact axis of a spun surface may then replace the fitted one. The
 * record's axis must be estimated before the cone and the torus are tried. Version tests choose
 * between rules, so results depend on the version in the options.
 */
#include "core/simplify/surf_fit/face/analytic_candidates.h"

#include "core/math/geometry/linear.h"
#include "core/simplify/fit/surface_fit.h"
#include "core/simplify/surf_fit/cone_reference.h"
#include "core/simplify/surf_fit/face/estimates.h"

namespace qmr {
namespace {

// The exact axis of a spun surface is worth a fit that is this many times worse.
constexpr double kSpunAxisErrorGrowth = 100;

constexpr double kMinHalfAngle = 1e-5;

// The share of the box's low corner in the place where a sphere's sense is read. The very middle of
// a box may be a pole.
constexpr double kOffCentreShare = 0.571;

// A radius that is small beside the fit's error is not borne out by the points. A negative one
// fails too, so a caller that allows it passes the absolute value.
bool StandsOut(double radius, const analytic_su_t& fit) {
  return kRadiusPerError * fit.error.max_error <= radius;
}

// Empty unless the fits to both grids are good.
analytic_su_t FitCoarseThenFine(const SurfFitOptions& options, const SurfSampleRecord& record,
                                analytic_su_t fit) {
  // The coarse result is the start of the fine fit. An empty fit is never within the tolerance, so
  // a missing estimate and a failed fit leave here too. A cone is exempt from the radius test
  // because its fit sets the radius to 0.
  for (const auto* grid : {&record.coarse_points, &record.fine_points}) {
    fit = RefineFit(*grid, fit);
    if (!fit.IsWithin(options.tolerance) ||
        (fit.surf_class != QK_CLASS_cone && !StandsOut(fit.radius, fit)))
      return {};
  }
  return fit;
}

bool RefitAboutAxis(std::span<const Vector3> points, const RotationAxis& axis, analytic_su_t& fit) {
  switch (fit.surf_class) {
    case QK_CLASS_cyl:
      // The cone and torus fits below are handed the axis; the cylinder's is not, so the cylinder
      // is moved onto it first.
      fit.point = ProjectPointToLine(fit.point, axis.location, axis.direction);
      fit.axis = axis.direction;
      return FitCylinderConstrained(points, {.position = false, .direction = false, .radius = true},
                                    fit.point, fit.axis, fit.radius, fit.error);
    case QK_CLASS_cone:
      return FitConeAboutAxis(points, axis.location, axis.direction, fit.point, fit.axis,
                              fit.half_angle, fit.error);
    case QK_CLASS_torus:
      return FitTorusAboutAxis(points, axis.location, axis.direction, fit.point, fit.axis,
                               fit.major_radius, fit.radius, fit.error);
    default:
      return false;
  }
}

bool HasSpunAxis(const SurfSampleRecord& record) { return record.axis && record.axis->from_spun; }

analytic_su_t PreferSpunAxis(const SurfFitOptions& options, const SurfSampleRecord& record,
                             const analytic_su_t& fit) {
  // The refit works on a copy, so a failure leaves the free fit intact. If that has an error of
  // 1e-6, the refit must stay below 1e-4, and within the tolerance as well.
  analytic_su_t refit = fit;
  const bool preferred = HasSpunAxis(record) && options.From(30, 0) &&
                         RefitAboutAxis(record.fine_points, *record.axis, refit) &&
                         refit.IsWithin(options.tolerance) &&
                         refit.error.max_error < kSpunAxisErrorGrowth * fit.error.max_error;
  return preferred ? refit : fit;
}

analytic_su_t PreferEqualRadii(const SurfFitOptions& options, const SurfSampleRecord& record,
                               const analytic_su_t& torus) {
  if (!options.From(16, 0)) return torus;
  // At 16.0 the radii must differ by less than the error, from 16.1 by less than twice that. A
  // refused refit is empty and so leaves the torus as it was.
  const analytic_su_t horn =
      RefitWithEqualRadii(record.fine_points, torus, options.From(16, 1) ? 2 : 1);
  return horn.IsWithin(options.tolerance) ? horn : torus;
}

// `outward` is any vector on the side of the fit's normal, where the sampled surface has that
// normal.
AnalyticCandidate CandidateOf(const analytic_su_t& fit, const Vector3& outward,
                              const Vector3& normal) {
  AnalyticCandidate candidate{{}, VectorDot(VectorUnit(outward), normal) > 0, fit.error.max_error};
  MakeSurfaceForm(fit, candidate.form);
  return candidate;
}

}  // namespace

std::optional<AnalyticCandidate> FitPlaneCandidate(const SurfFitOptions& options,
                                                   const SurfSampleRecord& record) {
  analytic_su_t plane = RefineFit(record.fine_points, {.surf_class = QK_CLASS_plane});
  if (!plane.IsWithin(options.tolerance)) return std::nullopt;
  const auto centre = record.AtCentre();
  if (!centre) return std::nullopt;
  // Once the normal is turned to the surface's side the senses agree by construction, so the axis
  // can serve as both vectors below.
  if (VectorDot(plane.axis, centre->normal) < 0) plane.axis = -plane.axis;
  return CandidateOf(plane, plane.axis, plane.axis);
}

std::optional<AnalyticCandidate> FitCylinderCandidate(const SurfFitOptions& options,
                                                      const SurfSampleRecord& record) {
  analytic_su_t cylinder = FitCoarseThenFine(options, record, EstimateCylinderFromNormals(record));
  if (cylinder.IsEmpty()) return std::nullopt;
  cylinder = PreferSpunAxis(options, record, cylinder);
  const auto centre = record.AtCentre();
  if (!centre) return std::nullopt;
  return CandidateOf(cylinder, VectorAcross(centre->position - cylinder.point, cylinder.axis),
                     centre->normal);
}

std::optional<AnalyticCandidate> FitSphereCandidate(const SurfFitOptions& options,
                                                    const SurfSampleRecord& record) {
  const analytic_su_t sphere =
      FitCoarseThenFine(options, record, EstimateSphereFromNormals(record));
  if (sphere.IsEmpty()) return std::nullopt;
  // For a box from 0 to 10 in one direction, the newer place is 10 - 0.571 * 10 = 4.29.
  const auto probe = options.From(32, 1, 1)
                         ? record.At(Lerp(record.box.high, record.box.low, kOffCentreShare))
                         : record.AtCentre();
  if (!probe) return std::nullopt;

  AnalyticCandidate candidate = CandidateOf(sphere, probe->position - sphere.point, probe->normal);
  AnalyticSurfForm& form = candidate.form;
  // The fit of a sphere yields no axis, so its frame is chosen here; the sense found above does
  // not depend on it.
  form.axis =
      HasSpunAxis(record) && options.From(32, 0, 7) ? record.axis->direction : Vector3{1, 0, 0};
  form.ref_direction = VectorPerpendicular(form.axis);
  form.y_direction = VectorCross(form.axis, form.ref_direction);
  return candidate;
}

std::optional<AnalyticCandidate> FitConeCandidate(const SurfFitOptions& options,
                                                  const SurfSampleRecord& record) {
  if (!record.axis) return std::nullopt;
  const auto estimate =
      options.From(16, 0) ? EstimateConeFromGeneratorTriples : EstimateConeOnAxisEstimate;
  analytic_su_t cone = FitCoarseThenFine(options, record, estimate(options, record));
  if (cone.IsEmpty()) return std::nullopt;
  cone = PreferSpunAxis(options, record, cone);

  double far_radius = 0;
  // `cone.point` is the apex going in and the reference location coming out, so a refit that needs
  // the apex must come before this.
  if (!ConeReference(record.fine_points, cone.point, cone.axis, cone.half_angle, options.version,
                     cone.point, cone.radius, &far_radius)) {
    return std::nullopt;
  }
  // This makes up for the radius test that cones skip during the fit: radii of 2 and 6 at the two
  // ends are judged as 4.
  if (options.From(32, 0) &&
      (cone.half_angle < kMinHalfAngle || !StandsOut((cone.radius + far_radius) / 2, cone)))
    return std::nullopt;
  const auto centre = record.AtCentre();
  if (!centre) return std::nullopt;
  // The outward normal of a cone leans back towards the apex: at a half angle of 30 degrees its
  // product with the reversed axis is 0.5 all over the cone.
  return CandidateOf(cone, -cone.axis, centre->normal);
}

std::optional<AnalyticCandidate> FitTorusCandidate(const SurfFitOptions& options,
                                                   const SurfSampleRecord& record) {
  if (!record.axis) return std::nullopt;
  analytic_su_t torus =
      FitCoarseThenFine(options, record, EstimateTorusFromTubeCircles(options, record));
  if (torus.IsEmpty() || (options.From(16, 0) && !StandsOut(std::abs(torus.major_radius), torus)))
    return std::nullopt;
  torus = PreferEqualRadii(options, record, PreferSpunAxis(options, record, torus));
  const auto centre = record.AtCentre();
  if (!centre) return std::nullopt;
  // For a torus about z at the origin with major radius 10 and a sampled centre at (12, 0, 0), the
  // core point is (10, 0, 0) and outward is (2, 0, 0). A negative major radius puts the core point
  // across the axis.
  const Vector3 on_core =
      torus.point +
      torus.major_radius * VectorUnit(VectorAcross(centre->position - torus.point, torus.axis));
  return CandidateOf(torus, centre->position - on_core, centre->normal);
}

}  // namespace qmr
