// Degenerate geometry of a face: a face of two coincident edges, a B-surface that degenerates, or
// another surface that a simpler one can stand for.
#include "core/algo/edge/edge_repair.h"
#include "core/algo/face/guarded_repair.h"
#include "core/algo/replace/face_surface.h"
#include "core/algo/surface/surface_queries.h"
#include "core/clean/facefix/fault_states.h"
#include "core/clean/facefix/remove_face_errors.h"
#include "core/frame/rollback.h"
#include "core/kernel/bspline.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/memory.h"
#include "qk/entity.h"
#include "qk/geom_faults.h"
#include "qk/refit.h"
#include "qk/surf.h"

namespace qmr {

namespace {

// A side joined to the opposite one without the data being periodic.
bool ClosedButNotPeriodic(const QK_PARAM_sf_t& param) {
  return param.low_bound == QK_bound_closed && param.periodic == QK_periodic_no;
}

// Whether the kernel gives the face other geometry when it simplifies it.
bool SimplifiesFaceSurf(Tag face, Tag old_surf) {
  const QK_FACE_simplify_geom_o_t options = QK_FACE_simplify_geom_o_default();
  KernelArray<Tag> geoms;
  Tag surf = kNullTag;
  return QK_FACE_simplify_geom(1, &face, &options, geoms.count_out(), geoms.out()) == 0 &&
         ToQKApi::Face::AskSurf(face, surf) == 0 && surf != old_surf;
}

}  // namespace

bool RemoveFaceErrors::SurfNeedsG1Repair() {
  Tag surf = kNullTag;
  if (ToQKApi::Face::AskSurf(face_, surf) != 0 || ClassOf(surf) != QK_CLASS_bsurf) return true;
  bool creased = true;
  QK_SURF_params_t params;
  if (ToQKApi::HasBSurfG1Discontinuity(surf, creased) != 0 || creased ||
      QK_SURF_ask_params(surf, &params) != 0 || ClosedButNotPeriodic(params.u) ||
      ClosedButNotPeriodic(params.v))
    return true;
  return CountGeomCheckFaults(surf) != 0;
}

bool RemoveFaceErrors::RemoveDegenerateSurfErrs() {
  const Tag geometry = fault_.entity_1;
  const QK_CLASS_t geometry_class = ClassOf(geometry);
  if (MergeTwoEdgeFace(options_->tolerance)) return true;

  if (geometry_class == QK_CLASS_bsurf) {
    if (!options_->suppress_surf_modification) {
      const int healed = HealFaceSurface(true, true, false, false);
      if (healed == kHealHealed) return true;
      const bool kernel_fix =
          VersionAtLeast(version_, Release(32, 0)) &&
          !(VersionAtLeast(version_, Release(34, 0)) && healed == kHealStillCreased);
      if (kernel_fix) {
        ScopedMark mark;
        if (mark.made()) {
          const QK_SURF_find_degens_o_t find = QK_SURF_find_degens_o_default();
          QK_SURF_degens_t degens{};
          if (QK_SURF_find_degens(geometry, &find, &degens) == 0) {
            QK_SURF_fix_degens_o_t fix = QK_SURF_fix_degens_o_default();
            fix.tolerance = options_->tolerance;
            QK_SURF_fixed_t fixed{};
            // The mended surface goes on in the sense worked out for it, not in a fixed one, so
            // that a face that runs against its surface is not turned inside out.
            const bool replaced =
                QK_SURF_fix_degens(geometry, &degens, &fix, &fixed) == 0 &&
                fixed.status != QK_fix_surf_unusable && fixed.surf != kNullTag &&
                ReplaceSurf(fixed.surf, SenseForNewSurf(face_, fixed.surf), true, true);
            QK_SURF_degens_f(&degens);
            if (mark.KeepIf(replaced)) return true;
          }
        }
      }
    }
    const bool needs_g1 = SurfNeedsG1Repair();
    std::vector<Tag> made;
    if (RepairFaceEdges(face_, tolerance_) == 0 && needs_g1 &&
        RepairFaceIfG1Discontinuous(face_, options_->remove_discontinuity,
                                    options_->remove_self_intersections, made, tracks_)) {
      AddNewFaces(made);
      fault_.entity_1 = face_;
      return true;
    }
  }

  QK_LOGICAL_t is_surf = QK_LOGICAL_false;
  if (QK_ENTITY_is_surf(geometry, &is_surf) == 0 && is_surf)
    return SimplifiesFaceSurf(face_, geometry);
  // A degenerate curve is the edge fixer's to report.
  bool is_curve = false;
  if (ToQKApi::IsCurve(geometry, is_curve) == 0 && is_curve) report_unfixed_ = false;
  return false;
}

}  // namespace qmr
