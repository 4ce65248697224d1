// A face whose surface crosses itself: the remedies run from the cheapest to a refit, and every
// new surface must prove sound before it counts.
#include <algorithm>
#include <limits>

#include "core/algo/edge/edge_repair.h"
#include "core/algo/face/guarded_repair.h"
#include "core/algo/refit/surface_refit.h"
#include "core/algo/replace/face_surface.h"
#include "core/algo/surface/surface_queries.h"
#include "core/clean/cleaner/clean_report.h"
#include "core/clean/facefix/fault_states.h"
#include "core/clean/facefix/remove_face_errors.h"
#include "core/kernel/bspline.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/memory.h"
#include "core/kernel/surf.h"
#include "core/math/box.h"
#include "core/simplify/face/face_surface.h"
#include "qk/entity.h"
#include "qk/geom_faults.h"
#include "qk/refit.h"
#include "qk/surf.h"

namespace qmr {

namespace {

// With a tolerance of 0.01 the spline conversion may deviate by 0.1, the refit gets 0.00333 and
// the point fit 0.001.
constexpr double kConversionFactor = 10.0;
constexpr double kRefitShare = 0.333;
constexpr double kPointFitShare = 0.1;
constexpr double kFirstKernelFixShare = 0.1;
constexpr int kKernelFixAttempts = 2;

// True for counts above zero, whereas the spline conversion in FixSelfIntersection demands a count
// of exactly zero; the two tests differ for a negative count.
bool HasGeomFaults(Tag surf) { return CountGeomCheckFaults(surf) > 0; }

// The search's result, released with the scope.
struct SelfIntersections : QK_SURF_self_ints_t {
  SelfIntersections() : QK_SURF_self_ints_t{} {}
  // A copy would release the same kernel result a second time.
  SelfIntersections(const SelfIntersections&) = delete;
  ~SelfIntersections() {
    // Releases only what a successful search filled in; a failed or unused search leaves nothing
    // to free.
    if (found) QK_SURF_self_ints_f(this);
  }
  // Meant for one call per object: a second would overwrite the first result without releasing it.
  bool Find(Tag surf) {
    const QK_SURF_find_self_int_o_t options = QK_SURF_find_self_int_o_default();
    found = QK_SURF_find_self_int(surf, &options, this) == 0;
    return found;
  }
  bool found = false;
};

}  // namespace

// Reads the surface back from the face, so it has to run after the replacement and not before.
bool RemoveFaceErrors::IsReplacedSurfGood() {
  DebugTrace(1, "Replace okay\n");
  Tag surf = kNullTag;
  ToQKApi::Face::AskSurf(face_, surf);
  if (HasGeomFaults(surf)) {
    DebugTrace(1, "Replaced surface is invalid\n");
    return false;
  }
  int u_count = 0, v_count = 0;
  // A count that fails is taken as no tangent breaks, so such a surface passes on the geometry
  // check alone.
  if (ToQKApi::CountBSurfG1Discontinuities(surf, u_count, v_count) != 0) u_count = v_count = 0;
  if (u_count == 0 && v_count == 0) return true;
  DebugTrace(1, "Replaced surface is non-G1\n");
  return false;
}

// The answer depends on face_ alone. For the chain token the other faces of the blend are
// converted as well, but a failure there is ignored.
bool RemoveFaceErrors::ConvertFaceToBlend(int clean_to_blends, bool require_bsurf) {
  if (clean_to_blends == QMR_BODY_clean_to_blends_no) return false;
  std::vector<Tag> blend_faces;
  if (ToQKApi::Face::IdentifyBlendsFromFace(face_, tolerance_, blend_faces) != 0 ||
      blend_faces.empty())
    return false;
  if (ToQKApi::Face::ChangeSingleFace(face_, tolerance_, nullptr, 0.0, require_bsurf) != 0)
    return false;
  if (clean_to_blends == QMR_BODY_clean_to_blends_chain)
    for (Tag other : blend_faces)
      if (other != face_)
        ToQKApi::Face::ChangeSingleFace(other, tolerance_, nullptr, 0.0, require_bsurf);
  return true;
}

// Tries the remedies in turn and stops at the first that works. Blend, heal and conversion answer
// for themselves; the edge repairs, trims and splits after them are judged only by checking the
// face's surface again. Simplification, the kernel's own fix and the refit come last.
bool RemoveFaceErrors::FixSelfIntersection() {
  QK_LOGICAL_t is_surf = QK_LOGICAL_false;
  if (QK_ENTITY_is_surf(fault_.entity_1, &is_surf) != 0 || !is_surf) {
    // A crossing curve is the edge fixer's; the face check leaves geometry alone from now on.
    check_options_.geom = QK_check_geom_no;
    // Keeps HandleFault and Run from adding this fault to unfixed_faults_.
    report_unfixed_ = false;
    return false;
  }
  // When modification is suppressed, the steps before and after the middle part are skipped, but
  // the edge repairs and splits in between still run.
  const bool may_modify = !options_->suppress_surf_modification;
  if (may_modify) {
    if (options_->clean_to_blends != QMR_BODY_clean_to_blends_no &&
        ConvertFaceToBlend(options_->clean_to_blends, true))
      return true;
    const Tag surf = fault_.entity_1;
    if (ClassOf(surf) == QK_CLASS_bsurf) {
      // Only kHealHealed ends the work; a surface that is still creased goes on to the spline
      // conversion.
      if (HealFaceSurface(false, true, false, true) == kHealHealed) return true;
      QK_UVBOX_t whole;
      Tag converted = kNullTag;
      if (QK_SURF_ask_uvbox(surf, &whole) == 0 &&
          SplineConvertBSurf(surf, UVBox(whole), kConversionFactor * options_->tolerance, converted,
                             false, true, false)) {
        // Only a conversion that checks clean goes on the faces; one the check cannot judge
        // is dropped with the faulty ones.
        if (CountGeomCheckFaults(converted) == 0) {
          std::vector<Tag> faces;
          ToQKApi::Surf::AskFaces(surf, faces);
          for (Tag face : faces) {
            int result = 0;
            if (ReplaceFaceSurface(
                    face, converted, options_->tolerance, result, SenseForNewSurf(face, converted),
                    {.delete_on_failure = true,
                     .override_tolerance = options_->use_repair_tolerance
                                               ? std::optional(options_->repair_tolerance)
                                               : std::nullopt,
                     .tolerate_faulty_faces = true}))
              return true;
          }
        } else {
          // No face has taken the rejected surface, so it would otherwise be left behind.
          ToQKApi::Geom::DeleteIfNoOwners(converted);
        }
      }
    }
  }

  // Outside the face in both directions the crossing can be cut away by a spline of the face's
  // part; inside, the face is split at its tangent breaks.
  const auto trim_or_split = [&](bool may_split) {
    ToQKApi::SetCheckSelfInt(QK_LOGICAL_false);
    Tag surf = kNullTag;
    Vector2 uv;
    UVBox box;
    ToQKApi::Face::AskSurf(face_, surf);
    ToQKApi::Surf::ParameteriseVector(surf, fault_.position, uv);
    if (ToQKApi::Face::FindUvBox(face_, box) != 0) return;
    // For a face box of u 0 to 1 and v 0 to 2, a crossing at (1.5, 3) is outside in both
    // directions and is trimmed away; one at (1.5, 1) is outside in u only, so the face is split,
    // if the caller allows it.
    const bool outside_u = uv.u < box.low.u || uv.u > box.high.u;
    const bool outside_v = uv.v < box.low.v || uv.v > box.high.v;
    if (outside_u && outside_v) {
      Tag trimmed = kNullTag;
      if (ToQKApi::Surf::MakeBSurf(surf, box, options_->tolerance, trimmed) == 0 &&
          trimmed != kNullTag)
        // In the sense worked out for it: a face that runs against its surface must go on doing so.
        ReplaceSurf(trimmed, SenseForNewSurf(face_, trimmed), true, true);
    } else if (may_split) {
      std::vector<Tag> faces;
      if (RepairFaceIfG1DiscontinuousDefault(face_, faces)) {
        AddNewFaces(faces);
        made_new_faces_ = true;
        AddCleanReportEntities(new_faces_);
      }
    }
  };

  int faults = 0;
  // A count of zero, or one that fails, skips this first try and goes on to the edge repair below.
  if (ToQKApi::Face::CountFaults18331(face_, faults) == 0 && faults != 0) {
    RepairFaceEdges(face_, tolerance_);
    trim_or_split(true);
  }
  if (RepairFaceEdges(face_, tolerance_) == 0) {
    std::vector<Tag> made;
    // From release 16.0 on the split is given tracks_; earlier versions pass a null pointer
    // instead.
    if (RepairFaceIfG1Discontinuous(face_, true, true, made,
                                    VersionAtLeast(version_, Release(16, 0)) ? tracks_ : nullptr))
      AddNewFaces(made);
  } else {
    trim_or_split(false);
  }

  // Asked for anew because the steps above may have put another surface on the face. Their own
  // answers are not used; this check decides.
  Tag surf = kNullTag;
  if (ToQKApi::Face::AskSurf(face_, surf) == 0 && !HasGeomFaults(surf)) return true;
  if (!may_modify) return false;

  const QK_FACE_simplify_geom_o_t simplify = QK_FACE_simplify_geom_o_default();
  KernelArray<Tag> geoms;
  // The surface is read again after simplification, which may have changed it, so that the check
  // does not judge the old one.
  if (QK_FACE_simplify_geom(1, &face_, &simplify, geoms.count_out(), geoms.out()) == 0 &&
      ToQKApi::Face::AskSurf(face_, surf) == 0 && !HasGeomFaults(surf))
    return true;
  // The basic option leaves out the kernel's fix only; the refit is still tried.
  if (options_->self_int_repair != QMR_BODY_clean_self_int_basic && FixSurfSelfIntByKernel())
    return true;
  return RefitSelfIntSurf();
}

// Works on a copy, so the face keeps its own surface until ReplaceSurf is called. The crossings
// are searched once, on the original, and serve both attempts.
bool RemoveFaceErrors::FixSurfSelfIntByKernel() {
  Tag surf = kNullTag;
  ToQKApi::Face::AskSurf(face_, surf);
  // An earlier remedy may have replaced the surface. Updating the fault also means that the
  // current tag is recorded if the repair fails.
  if (surf != fault_.entity_1) {
    DebugTrace(1, "fault entity needs updating\n");
    fault_.entity_1 = surf;
  }
  if (ClassOf(surf) == QK_CLASS_blendsf) return false;
  DebugTrace(1, "attempt fix on %d , %d\n", face_, surf);
  SelfIntersections crossings;
  if (!crossings.Find(surf)) {
    DebugTrace(1, "failed to find SX: %d\n", surf);
    return false;
  }
  GeomTagGuard copy;
  if (ToQKApi::CopyEntity(surf, copy.out()) != 0) return false;

  for (int attempt = 0; attempt < kKernelFixAttempts; ++attempt) {
    DebugTrace(1, "fix attempt %d\n", attempt);
    QK_SURF_fix_self_int_o_t options = QK_SURF_fix_self_int_o_default();
    options.method = QK_fix_reshape;
    // With a tolerance of 0.01 the first attempt works at 0.001 and the second at the full 0.01,
    // so the smaller change is preferred.
    options.tolerance = options_->tolerance * (attempt == 0 ? kFirstKernelFixShare : 1.0);
    QK_SURF_fix_self_int_r_t fixed{};
    if (QK_SURF_fix_self_int(copy.tag(), &crossings, &options, &fixed) != 0) {
      DebugTrace(1, "failed to fix SX %d\n", copy.tag());
      continue;
    }
    // Frees the kernel's result on every way out of this attempt, including each continue and
    // return. It is declared only after the call has succeeded.
    struct Release {
      QK_SURF_fix_self_int_r_t& result;
      ~Release() { QK_SURF_fix_self_int_r_f(&result); }
    } release{fixed};
    DebugTrace(1, "    Returned fault %d\n", fixed.status);
    // An incomplete status is only traced; the number of surfaces and the geometry check below
    // decide whether the result is used.
    if (fixed.status != QK_fix_succeeded) DebugTrace(1, "    Not complete\n");
    if (fixed.n_surfs != 1) {
      DebugTrace(1, "Fix returned %d surfaces\n", fixed.n_surfs);
      continue;
    }
    const Tag made = fixed.surfs[0].surf;
    DebugTrace(1, "fixed surface %d , status %d , at tol %f\n", made, fixed.surfs[0].status,
               fixed.surfs[0].tolerance);
    if (made == kNullTag || HasGeomFaults(made)) {
      DebugTrace(1, "sx repair returned invalid surf\n");
      continue;
    }
    // Worked out while the face still has its old surface, which the new one is compared with. The
    // spare copy shares this sense.
    const bool sense = SenseForNewSurf(face_, made);
    const auto replaced_and_good = [&](Tag surf, bool accept_faulty) {
      if (!ReplaceSurf(surf, sense, accept_faulty, true)) {
        DebugTrace(1, "failed to replace\n");
        return false;
      }
      if (!IsReplacedSurfGood()) return false;
      DebugTrace(1, "sx repair successful\n");
      return true;
    };
    // Taken before the first replacement, because that call is allowed to delete the surface it
    // was given when faults come out.
    GeomTagGuard spare;
    ToQKApi::CopyEntity(made, spare.out());
    if (replaced_and_good(made, true)) return true;
    // The copy gets a second chance, but only where no face comes out faulty.
    if (spare && replaced_and_good(spare.tag(), false)) return true;
  }
  return false;
}

// The last remedy. It needs at least one crossing that the kernel can find, and it deletes the old
// surface only once the new one is on the face and has passed both checks.
bool RemoveFaceErrors::RefitSelfIntSurf() {
  Tag surf = kNullTag;
  ToQKApi::Face::AskSurf(face_, surf);
  if (surf != fault_.entity_1) {
    DebugTrace(1, "fault entity needs updating\n");
    fault_.entity_1 = surf;
  }
  SelfIntersections crossings;
  if (!crossings.Find(surf) || crossings.n_self_ints == 0) return false;
  UVBox box;
  ToQKApi::Face::FindUvBox(face_, box);

  Tag refitted = kNullTag;
  // Versions before 27.1 go straight to the point fit, those from 27.1 up to 31.0.4 use it when
  // the refit gives nothing, and from 31.0.4 on a failed refit ends the attempt.
  if (VersionAtLeast(version_, Release(27, 1))) {
    bool sense = true;
    RefitFaceSurface(face_, kRefitShare * options_->tolerance, version_, refitted, sense);
  }
  if (refitted == kNullTag) {
    if (VersionAtLeast(version_, Release(31, 0, 4))) return false;
    // Fit through the points of the face that lie clear of every crossing.
    constexpr double kHuge = std::numeric_limits<double>::max();
    // Starts inverted so that the first box sets all four limits; if no crossing has a box, every
    // point is kept. One range spans all crossings: boxes at u 0.1 to 0.2 and 0.6 to 0.7 give 0.1
    // to 0.7, so a point between them at 0.4 is dropped too, if its v is also in range.
    double low_u = kHuge, low_v = kHuge, high_u = -kHuge, high_v = -kHuge;
    for (int i = 0; i < crossings.n_self_ints; ++i) {
      const QK_SURF_self_int_t& crossing = crossings.self_ints[i];
      for (int j = 0; j < crossing.n_uvboxes; ++j) {
        low_u = std::min(low_u, crossing.uvboxes[j].u_low);
        low_v = std::min(low_v, crossing.uvboxes[j].v_low);
        high_u = std::max(high_u, crossing.uvboxes[j].u_high);
        high_v = std::max(high_v, crossing.uvboxes[j].v_high);
      }
    }
    std::vector<Vector3> points, kept;
    std::vector<double> us, vs;
    ToQKApi::Face::FacetPointsWithParams(face_, options_->tolerance, points, us, vs);
    for (size_t i = 0; i < points.size(); ++i)
      if (us[i] < low_u || us[i] > high_u || vs[i] < low_v || vs[i] > high_v)
        kept.push_back(points[i]);
    if (ToQKApi::Surf::MakeBSurfThroughPoints(kept, kPointFitShare * options_->tolerance,
                                              refitted) != 0 ||
        refitted == kNullTag)
      return false;
  }
  // Checked before it goes on the face, so a faulty refit leaves the old surface in place.
  if (HasGeomFaults(refitted)) return false;
  if (!ReplaceSurf(refitted, SenseForNewSurf(face_, refitted), true, true)) {
    DebugTrace(1, "failed to replace\n");
    return false;
  }
  if (!IsReplacedSurfGood()) return false;
  DebugTrace(1, "sx repair successful\n");
  // The tag still names the surface from before the refit; other faces may use it, so it is
  // deleted only without owners.
  ToQKApi::Geom::DeleteIfNoOwners(surf);
  return true;
}

}  // namespace qmr
