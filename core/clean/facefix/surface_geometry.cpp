// Surfaces whose data is invalid: spun again, replaced by the plane they collapse into, healed and
// rebuilt, or made a blend or a B-surface.
#include <algorithm>

#include "core/clean/facefix/fault_states.h"
#include "core/clean/facefix/remove_face_errors.h"
#include "core/frame/rollback.h"
#include "core/kernel/face.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/geom_guard.h"
#include "core/qd/heal/pass_drivers.h"
#include "core/qd/surface/qd_bsurf.h"
#include "core/qd/surface/qd_spun.h"
#include "qk/surf_forms.h"
#include "qmr/error.h"

namespace qmr {

namespace {

constexpr int kMostSurfaceFaults = 20;
constexpr double kBlendFitShare = 0.333;
constexpr double kLeastBlendFitTolerance = 1e-7;

}  // namespace

// Every new surface here goes on in the sense worked out for it, never in a fixed one: a plane
// or a refit may well run against the surface it replaces, and the face must keep facing the way
// it did.
bool RemoveFaceErrors::RemoveSurfGeomErrs() {
  const Tag geometry = fault_.entity_1;
  const QK_CLASS_t geometry_class = ClassOf(geometry);
  const bool may_modify = !options_->suppress_surf_modification;

  if (geometry_class == QK_CLASS_spun && may_modify) {
    QD_Spun spun(geometry);
    bool changed = false;
    if (options_->remove_self_intersections)
      changed |= spun.HealSelfIntersection(options_->tolerance) == kHealChanged;
    changed |= spun.HealByApproximation(options_->tolerance) == kHealChanged;
    changed |= spun.HealKnots(options_->tolerance) == kHealChanged;
    if (!changed) return false;
    const Tag respun = spun.result_surf();
    if (respun != kNullTag) ReplaceSurf(respun, SenseForNewSurf(face_, respun), true, true);
    return true;
  }

  if (geometry_class == QK_CLASS_swept && may_modify) {
    QK_SWEPT_sf_t swept;
    if (QK_SWEPT_ask(geometry, &swept) != 0) return false;
    Vector3 centre, axis, reference;
    double radius = 0, minor_radius = 0;
    const QK_CLASS_t profile_class = ClassOf(swept.curve);
    const bool asked =
        (profile_class == QK_CLASS_circle &&
         ToQKApi::AskCircle(swept.curve, centre, axis, radius) == 0) ||
        (profile_class == QK_CLASS_ellipse &&
         ToQKApi::AskEllipse(swept.curve, centre, axis, reference, radius, minor_radius) == 0);
    // A profile swept within its own plane sweeps out that plane.
    const Vector3 direction = swept.direction;
    Tag plane = kNullTag;
    if (!asked || !VectorsPerpendicular(axis, direction) ||
        ToQKApi::CreatePlaneFromAxes(centre, axis, direction, plane) != 0)
      return false;
    return ReplaceSurf(plane, SenseForNewSurf(face_, plane), true, true);
  }

  if (geometry_class == QK_CLASS_bsurf) {
    QD_BSurf bsurf(geometry);
    const int healed = HealBSurfGeom(
        bsurf, {.remove_discontinuity = bool(options_->remove_discontinuity),
                .remove_self_intersections = bool(options_->remove_self_intersections),
                .make_periodic = false,
                .angular_tolerance = options_->angular_tolerance,
                .tolerance = options_->tolerance});
    // Nothing to heal is no fault of this surface; a failed heal leaves it unrepaired.
    if (healed == QMR_ERROR_valid_geom) return true;
    if (healed != 0) return false;
    GeomTagGuard rebuilt(bsurf.CreateBSurf());
    if (!rebuilt) return false;
    return ReplaceSurf(rebuilt.tag(), SenseForNewSurf(face_, rebuilt.tag()), false, true);
  }

  bool is_curve = false;
  if (ToQKApi::IsCurve(geometry, is_curve) == 0 && is_curve) {
    report_unfixed_ = false;
    return false;
  }

  if (geometry_class == QK_CLASS_blendsf && may_modify &&
      VersionAtLeast(version_, Release(27, 1))) {
    ScopedMark mark;
    if (ConvertFaceToBlend(QMR_BODY_clean_to_blends_chain, false)) {
      Tag surf = kNullTag;
      QK_LOGICAL_t sense;
      int faults = 0;
      const bool checked = ToQKApi::Face::AskOrientedSurf(face_, surf, sense) == 0 &&
                           ToQKApi::Geom::CountCheckFaults(surf, faults, kMostSurfaceFaults) == 0;
      if (checked && faults == 0) {
        mark.Keep();
        return true;
      }
      // Faults found undo the blend; where the check could not run, the fit below starts from it.
      if (checked) mark.RollBack();
    }
    Tag fitted = kNullTag;
    const double tolerance =
        std::max(kBlendFitShare * options_->tolerance, kLeastBlendFitTolerance);
    if (ToQKApi::Face::FitBSurfOverFace(face_, tolerance, options_->angular_tolerance, fitted) !=
            0 ||
        fitted == kNullTag)
      return false;
    return mark.KeepIf(ReplaceSurf(fitted, SenseForNewSurf(face_, fitted), false, true));
  }
  return false;
}

}  // namespace qmr
