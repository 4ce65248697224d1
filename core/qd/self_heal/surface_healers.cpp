/*
 * The surface healers share the repairs for self-intersection and degeneracy, and differ in the
 * maker for corrupt geometry. The B-surface healer adds passes through its wrapper, a refit for
 * repairs that still have faults, and the smoothing of creases after the common healing.
 */
#include "core/qd/self_heal/surface_healers.h"

#include "core/kernel/bspline.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/surf.h"
#include "core/qd/self_heal/corrupt_faults.h"
#include "core/qd/self_heal/surface_faults.h"
#include "core/qd/surface/qd_bsurf.h"

namespace qmr {

using namespace ToQKApi;

Self_Heal_Surf::Self_Heal_Surf(const SelfHealOptions& options, FaultMaker corrupt)
    : Self_Heal_Geom(options, Make<Self_Heal_self_int_surf>, Make<Self_Heal_degenerate_surf>,
                     corrupt) {}

Self_Heal_BSurf::Self_Heal_BSurf(const SelfHealOptions& options)
    : Self_Heal_Surf(options, Make<Self_Heal_state_corrupt_bsurf>) {}

Self_Heal_Offset::Self_Heal_Offset(const SelfHealOptions& options)
    : Self_Heal_Surf(options, Make<Self_Heal_fault_state_corrupt_offset_surf>) {}

Self_Heal_Spun::Self_Heal_Spun(const SelfHealOptions& options)
    : Self_Heal_Surf(options, Make<Self_Heal_state_corrupt_spun_surf>) {}

// The wrapper works on the given surface, and takes only the state from the fault.
bool Self_Heal_BSurf::HandleFaultRecord(const Self_Heal_Fault& fault) {
  QD_BSurf wrapper(options_.geometry);
  return HealThroughWrapper(wrapper, fault.state());
}

// True with a null `geom` means that no fault here calls for a refit. Of several
// self-intersections the last one's position guides the loft.
bool Self_Heal_BSurf::PrepareBoxes(std::span<const CheckRecord> faults, Tag& geom) {
  const Vector3* crossing = nullptr;
  bool degenerate = false;
  for (const CheckRecord& fault : faults) {
    if (fault.state == QK_check_self_intersecting) crossing = &fault.position;
    if (fault.state == QK_check_degenerate) degenerate = true;
  }
  geom = kNullTag;
  if (!crossing && !degenerate) return true;

  std::vector<Tag> faces;
  Surf::AskFaces(options_.geometry, faces);
  // The faces use the given surface, not the repaired one, so the box comes from there. With
  // several faces no single box fits, and RefitBox returns an empty one.
  const UVBox box = RefitBox(options_.geometry, faces.size() == 1 ? faces.front() : kNullTag);
  geom = RefitSurface(faults.front().entity_1, box, crossing, options_.tolerance, options_.version)
             .surf;
  return geom != kNullTag;
}

bool Self_Heal_BSurf::FindAndHealFaults(bool final_pass) {
  const bool healed = Self_Heal_Surf::FindAndHealFaults(final_pass);
  if (!options_.heal_discontinuity) return healed;
  // Failure with nothing healed still goes on, as smoothing the given surface may remove the
  // faults too; the search at the end decides.
  if (!healed && !healed_.empty()) return false;

  if (healed_.empty()) {
    const Tag smooth = HealBSurfDiscontinuities(options_.geometry, final_pass);
    if (smooth == kNullTag) return false;
    SetHealed(smooth);
  } else {
    for (HealedGeomRecord& record : healed_) {
      // Healing may have put an analytic surface here, which has no knots to smooth.
      if (bool is_bsurf; Surf::IsBSurf(record.geom, is_bsurf) == 0 && !is_bsurf) continue;
      const Tag smooth = HealBSurfDiscontinuities(record.geom, final_pass);
      if (smooth == kNullTag) return false;
      // The record gets the new surface before the old one is deleted, and Discard spares the
      // given geometry.
      Discard(std::exchange(record.geom, smooth));
    }
  }
  FindFaults(final_pass);
  return !HasFaults();
}

Tag Self_Heal_BSurf::HealBSurfDiscontinuities(Tag surf, bool final_pass) const {
  // The box is asked of the given surface, because a healed one has no faces yet.
  const auto find_box = [&](UVBox& box) {
    if (!final_pass) return Surf::AskUVBox(options_.geometry, box) == 0;
    std::vector<Tag> faces;
    Surf::AskFaces(options_.geometry, faces);
    return !faces.empty() && Face::UnionUvBox(faces, box) == 0;
  };
  GeomTagGuard refit;
  bool creased, exact;
  double achieved;
  if (UVBox box; HasBSurfG1Discontinuity(surf, creased) == 0 && creased && find_box(box))
    Surf::ConvertToBSurf(surf, box, options_.tolerance, QK_convert_refit, QK_continuity_g1,
                         refit.out(), achieved, exact);

  // A refit of a periodic surface may be merely closed.
  QD_BSurf wrapper(refit ? refit.tag() : surf);
  if (wrapper.MakePeriodic(options_.tolerance) == kNotHealed || !wrapper.Rebuild()) return kNullTag;
  // The caller takes this surface over, so it must outlive the wrapper, while the intermediate
  // refit goes with its guard.
  wrapper.KeepWorking();
  return wrapper.working_tag();
}

}  // namespace qmr
