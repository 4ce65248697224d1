// Faces whose surface is not smooth enough: healed or split at the break, or refitted.
#include <algorithm>

#include "core/algo/edge/edge_repair.h"
#include "core/algo/face/guarded_repair.h"
#include "core/algo/replace/face_surface.h"
#include "core/clean/cleaner/clean_report.h"
#include "core/clean/facefix/fault_states.h"
#include "core/clean/facefix/remove_face_errors.h"
#include "core/kernel/bspline.h"
#include "core/kernel/face.h"
#include "core/kernel/surf.h"
#include "core/math/box.h"

namespace qmr {

namespace {

// How far inside the face's box a break must lie to count as crossing the face.
constexpr double kInsideBox = 1e-11;

// A break on the boundary, or within 1e-11 of it, doesn't count. For a range of 0 to 1, a break at
// 0.5 gives true, while breaks at 0 and 1 alone give false, as does an empty list.
bool AnyStrictlyInside(const std::vector<double>& params, double low, double high) {
  return std::ranges::any_of(
      params, [&](double t) { return t - low > kInsideBox && high - t > kInsideBox; });
}

}  // namespace

bool RemoveFaceErrors::RemoveSurfDiscontinuityErrs() {
  // The table yields true from 13.0.0 up to, but not including, 14.0.0. Earlier versions get the
  // default of false, and the last row turns the route off again.
  VersionedValueTable<bool> old_route(version_, false);
  old_route.Add(true, 13, 0, 0);
  old_route.Add(true, 13, 1, 0);
  old_route.Add(false, 14, 0, 0);
  if (old_route.SelectAtOrBefore().value) {
    const Tag face = fault_.entity_1;
    Tag surf = kNullTag;
    bool creased = true;
    // The refit is tried only on a B-surface known to have no G1 break. A failed query, a creased
    // surface or a failed refit falls through to the G1 repair below.
    if (ClassOf(face) == QK_CLASS_face && ToQKApi::Face::AskSurf(face, surf) == 0 &&
        ClassOf(surf) == QK_CLASS_bsurf && ToQKApi::HasBSurfG1Discontinuity(surf, creased) == 0 &&
        !creased && ReplaceFaceSurfErrs())
      return true;
  }
  return RemoveSurfG1Errs();
}

// Tries the cheaper change first: the surface is healed in place, and only if that does not fully
// succeed are the edges repaired and the face itself worked on. Suppressed surface modification,
// or a surface that is no B-surface, skips the heal. True means that the surface was healed or the
// face repaired; mending edges alone still returns false.
bool RemoveFaceErrors::RemoveSurfG1Errs() {
  const Tag entity = fault_.entity_1;
  const QK_CLASS_t entity_class = ClassOf(entity);
  if (entity_class == QK_CLASS_edge) {
    // The edge fixer mends the edge; the face check stops asking about smoothness.
    check_options_.continuity = QK_check_continuity_no;
    report_unfixed_ = false;
    return false;
  }
  if (entity_class != QK_CLASS_face) return false;

  Tag surf = kNullTag;
  if (!options_->suppress_surf_modification && ToQKApi::Face::AskSurf(entity, surf) == 0 &&
      ClassOf(surf) == QK_CLASS_bsurf) {
    std::vector<double> u, v;
    UVBox box;
    bool heal_discontinuity = true;
    // If either query fails the flag stays true, so the heal is still asked to remove breaks. When
    // all breaks lie on or outside the face's box, only self-intersections are left to heal.
    if (ToQKApi::FindBSurfG1Discontinuities(surf, u, v) == 0 &&
        ToQKApi::Face::FindUvBox(entity, box) == 0)
      heal_discontinuity = AnyStrictlyInside(u, box.low.u, box.high.u) ||
                           AnyStrictlyInside(v, box.low.v, box.high.v);
    bool u_closed = false, v_closed = false, u_periodic = false, v_periodic = false;
    // A surface closed but not periodic in u, for example, sets this, and HealFaceSurface hands it
    // on as make_periodic.
    const bool extra_pass = ToQKApi::Surf::AskBothBoundsToken18003(surf, u_closed, v_closed) == 0 &&
                            ToQKApi::Surf::AskPeriodicity(surf, u_periodic, v_periodic) == 0 &&
                            (u_closed != u_periodic || v_closed != v_periodic);
    // HealFaceSurface takes its geometry from the fault, not from an argument. A result of
    // kHealStillCreased is not accepted as healed, so such a face goes on to the steps below.
    fault_.entity_1 = surf;
    if (HealFaceSurface(heal_discontinuity, true, extra_pass, false) == kHealHealed) return true;
  }

  const bool needs_g1 = SurfNeedsG1Repair();
  // The heal above made the fault name the surface; an unmended fault names the face again.
  fault_.entity_1 = face_;
  std::vector<Tag> made;
  // The order of the tests matters: edges are repaired even when no G1 repair is needed, and a
  // failure there stops the face repair from starting.
  if (RepairFaceEdges(face_, tolerance_) != 0 || !needs_g1 ||
      !RepairFaceIfG1Discontinuous(face_, options_->remove_discontinuity,
                                   options_->remove_self_intersections, made, tracks_))
    return false;
  AddNewFaces(made);
  return true;
}

bool RemoveFaceErrors::ReplaceFaceSurfErrs() {
  if (options_->suppress_surf_modification) return false;
  const Tag face = fault_.entity_1;
  const bool reporting = options_->clean_report != QMR_clean_report_no;
  if (reporting) MarkEntityForRecheck(face);
  bool replaced = false;
  QK_LOGICAL_t sense;
  Tag fitted = kNullTag;
  int result = 0;
  // A fit can report success yet give no surface, hence the separate null test.
  if (ClassOf(face) == QK_CLASS_face && ToQKApi::Face::AskSense(face, sense) == 0 &&
      ToQKApi::Face::FitBSurfOverFace(face, options_->tolerance, options_->angular_tolerance,
                                      fitted) == 0 &&
      fitted != kNullTag)
    replaced =
        ReplaceFaceSurface(face, fitted, options_->tolerance, result, sense == QK_LOGICAL_true,
                           {.delete_on_failure = true,
                            .override_tolerance = options_->use_repair_tolerance
                                                      ? std::optional(options_->repair_tolerance)
                                                      : std::nullopt,
                            .tolerate_faulty_faces = true});
  if (reporting && replaced) PurgeRelativesFromCleanReport();
  return replaced;
}

}  // namespace qmr
