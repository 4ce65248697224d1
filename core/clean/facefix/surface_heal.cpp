// Healing the surface of the face: by the self-healers, or, for older behaviour, by the heal
// passes on the B-surface's data, with a simplified or lofted surface where the data will not do.
#include <algorithm>

#include "core/algo/replace/face_surface.h"
#include "core/clean/facefix/fault_states.h"
#include "core/clean/facefix/remove_face_errors.h"
#include "core/kernel/bspline.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/surf.h"
#include "core/math/box.h"
#include "core/qd/heal/pass_drivers.h"
#include "core/qd/self_heal/self_healer.h"
#include "core/qd/surface/qd_bsurf.h"
#include "qmr/error.h"

namespace qmr {

namespace {

constexpr int kMostSurfaceFaults = 20;
// A face left unhealed is taken out when it is narrower than this many tolerances.
constexpr double kSliverWidths = 2;
// From this release the fallback simplification of a refused surface works to a fifth of the
// tolerance, unless a repair tolerance is in use.
constexpr int kFinerFallbackRelease = Release(31, 1, 3);
constexpr double kFinerFallbackFactor = 0.2;

// The face's box, kept within the surface in each direction that does not wrap round.
UVBox HealBox(Tag face, const SurfParamBox& surf_box) {
  UVBox box(0, 0, -1, -1);
  if (ToQKApi::Face::FindUvBox(face, box) != 0) return UVBox(0, 0, -1, -1);
  if (!surf_box.u.IsPeriodic()) {
    box.low.u = std::max(box.low.u, surf_box.u.low);
    box.high.u = std::min(box.high.u, surf_box.u.high);
  }
  if (!surf_box.v.IsPeriodic()) {
    box.low.v = std::max(box.low.v, surf_box.v.low);
    box.high.v = std::min(box.high.v, surf_box.v.high);
  }
  return box;
}

}  // namespace

int RemoveFaceErrors::HealFaceSurface(bool heal_discontinuity, bool heal_self_intersection,
                                      bool extra_pass, bool use_healer) {
  const Tag geometry = fault_.entity_1;

  if (use_healer && VersionAtLeast(version_, Release(16, 1))) {
    SelfHealOptions heal{
        .geometry = geometry,
        .heal_discontinuity = heal_discontinuity && options_->remove_discontinuity,
        .heal_self_int = heal_self_intersection && options_->remove_self_intersections,
        .heal_degenerate = true,
        .heal_corrupt = true,
        .force_replace = false,
        .extended_self_int_repair = options_->self_int_repair == QMR_BODY_clean_self_int_extended,
        .angular_tolerance = options_->angular_tolerance,
        .tolerance = tolerance_,
        .version = version_,
        .use_given_fault = true,
        .fault = fault_};
    if (const auto healer = CreateSelfHealer(heal); healer && healer->HealAndApply())
      return kHealHealed;
    Tag surf = kNullTag;
    ToQKApi::Face::AskSurf(face_, surf);
    // An earlier repair may have put a sound surface on the face already.
    if (VersionAtLeast(version_, Release(29, 1, 9)) && surf != kNullTag && surf != geometry) {
      int faults = 0;
      return ToQKApi::Geom::CountCheckFaults(surf, faults, kMostSurfaceFaults) == 0 && faults == 0
                 ? kHealHealed
                 : kHealNothingDone;
    }
    return IsSliverFace(face_, kSliverWidths * tolerance_) &&
                   RemoveSliverFace(face_, kSliverWidths * tolerance_)
               ? kHealHealed
               : kHealNothingDone;
  }

  if (ClassOf(geometry) != QK_CLASS_bsurf) return kHealNothingDone;
  QD_BSurf bsurf(geometry);
  const UVBox box = HealBox(face_, SurfParamBox(geometry));
  Tag old_surf = kNullTag;
  QK_LOGICAL_t face_sense;
  if (ToQKApi::Face::AskOrientedSurf(face_, old_surf, face_sense) != 0) return kHealNoOrientedSurf;
  const bool sense = face_sense == QK_LOGICAL_true;

  const int healed = HealBSurfGeom(
      bsurf,
      {.remove_discontinuity = heal_discontinuity && options_->remove_discontinuity,
       .remove_self_intersections = heal_self_intersection && options_->remove_self_intersections,
       .make_periodic = extra_pass,
       .angular_tolerance = options_->angular_tolerance,
       .tolerance = options_->tolerance});
  if (healed == QMR_ERROR_valid_geom) return kHealNothingDone;
  if (healed != 0) return kHealFailed;

  // A simplified or lofted stand-in, put on in the face's sense where it runs with the surface
  // it stands in for, and in the other where it runs against it. A loft it has made already is
  // not tried again.
  const auto replace_by_stand_in = [&](Tag from, bool first_flag, bool second_flag,
                                       double tolerance, const Vector2* point, bool* no_loft) {
    Tag stand_in = kNullTag;
    bool same_sense = true, lofted = false;
    const int code = ToQKApi::Surf::SimplifyOrLoft(
        from, box, stand_in, &same_sense, lofted, !options_->simplify, tolerance, version_,
        first_flag, second_flag, point != nullptr, point ? *point : Vector2{});
    if (no_loft) *no_loft = lofted;
    return code == 0 && stand_in != kNullTag &&
           ReplaceSurf(stand_in, same_sense == sense, true, true);
  };

  GeomTagGuard made(bsurf.CreateBSurf());
  if (!made) {
    return replace_by_stand_in(geometry, true, false, options_->tolerance, nullptr, nullptr)
               ? kHealHealed
               : kHealNoReplacement;
  }
  const Tag healed_surf = made.tag();
  std::vector<CheckRecord> faults;
  ToQKApi::Geom::Check(healed_surf, faults, kMostSurfaceFaults, false, false);
  const auto last_crossing = std::find_if(
      faults.rbegin(), faults.rend(),
      [](const CheckRecord& fault) { return fault.state == QK_check_self_intersecting; });
  const bool degenerate = std::ranges::any_of(
      faults, [](const CheckRecord& fault) { return fault.state == QK_check_degenerate; });
  if (last_crossing != faults.rend() || degenerate) {
    const bool crossing = last_crossing != faults.rend();
    Vector2 uv;
    const bool placed = crossing && ToQKApi::Surf::ParameteriseVectorUnchecked(
                                        healed_surf, last_crossing->position, uv) == 0;
    bool no_loft = false;
    if (replace_by_stand_in(crossing ? healed_surf : geometry, true, false, options_->tolerance,
                            placed ? &uv : nullptr, &no_loft))
      return kHealHealed;
    // A loft is parameterised afresh, and may run against the surface it is lofted from.
    Tag lofted = kNullTag;
    if (!no_loft && ToQKApi::Surf::LoftSurface(healed_surf, lofted, tolerance_, version_) == 0 &&
        lofted != kNullTag && ReplaceSurf(lofted, SenseForNewSurf(face_, lofted), true, true))
      return kHealHealed;
    return kHealNoReplacement;
  }

  if (ReplaceSurf(healed_surf, sense, true, false)) {
    made.Release();
    std::vector<double> u, v;
    return ToQKApi::FindBSurfG1Discontinuities(healed_surf, u, v) == 0 && (!u.empty() || !v.empty())
               ? kHealStillCreased
               : kHealHealed;
  }
  const double fallback_tolerance =
      !options_->use_repair_tolerance && VersionAtLeast(version_, kFinerFallbackRelease)
          ? options_->tolerance * kFinerFallbackFactor
          : options_->tolerance;
  return replace_by_stand_in(healed_surf, false, true, fallback_tolerance, nullptr, nullptr)
             ? kHealHealed
             : kHealNoReplacement;
}

}  // namespace qmr
