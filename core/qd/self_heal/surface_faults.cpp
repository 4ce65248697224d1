/*
 * Each repair here tries to make one good surface out of a faulty one, and hands it on through
 * Output once it has been accepted. A replacement is cut to the box and sense of the first face
 * that uses the surface; the B-surface wrapper and the kernel's own fixes are the fallbacks.
 * Kernel fixes run under a mark, so that a refused attempt is undone before anything else is
 * tried. Where a kernel fix gives a single surface, its deviation from the healer's geometry
 * decides whether it is taken.
 */
#include "core/qd/self_heal/surface_faults.h"

#include "core/algo/sampling/deviation.h"
#include "core/frame/rollback.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/memory.h"
#include "core/kernel/surf.h"
#include "core/math/model/entities.h"
#include "core/qd/surface/qd_bsurf.h"
#include "core/simplify/surface_sense.h"
#include "qk/geom_faults.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// A failed query gives an empty list, which the callers treat like a surface without faces.
std::vector<Tag> FacesOf(Tag surf) {
  std::vector<Tag> faces;
  Surf::AskFaces(surf, faces);
  return faces;
}

// Empty when the query fails, which a plain bool could not tell from a reversed face.
std::optional<bool> SenseOf(Tag face) {
  Tag surf;
  bool sense;
  return Face::AskOrientedSurfSense(face, surf, sense) == 0 ? std::optional(sense) : std::nullopt;
}

// The data is loaded again only when the rebuild fails, since loading gives up what the passes
// have changed in it.
bool RebuildOrReload(QD_Geom& wrapper) { return wrapper.Rebuild() || wrapper.LoadData(); }

}  // namespace

UVBox RefitBox(Tag surf, Tag face) {
  UVBox whole, box;
  bool periodic[2] = {};
  if (Surf::AskUVBox(surf, whole) == 0)
    Surf::AskPeriodicity(surf, periodic[kAlongU], periodic[kAlongV]);
  // High below low marks the box as empty. The clamping below only raises low and lowers high, so
  // it stays empty.
  if (Face::FindUvBox(face, box) != 0) box = {0, 0, -1, -1};
  for (int direction : kBothDirections) {
    // A face may straddle the seam of a periodic surface and have a box that runs past the
    // surface's own; clamping would cut that part of the face off. In other directions a face box
    // of 0 to 12 on a surface of 0 to 10 becomes 0 to 10.
    if (periodic[direction]) continue;
    box.low[direction] = std::max(box.low[direction], whole.low[direction]);
    box.high[direction] = std::min(box.high[direction], whole.high[direction]);
  }
  return box;
}

SurfaceRefit RefitSurface(Tag surf, const UVBox& box, const Vector3* fault_position,
                          double tolerance, int version) {
  Vector2 uv;
  const bool use_point =
      fault_position && Surf::ParameteriseVectorUnchecked(surf, *fault_position, uv) == 0;
  SurfaceRefit refit;
  bool lofted = false;
  if (Surf::SimplifyOrLoft(surf, box, refit.surf, &refit.same_sense, lofted, /*try_analytic=*/true,
                           tolerance, version,
                           /*check_degree=*/false, /*fewer_sections=*/false, use_point, uv) == 0)
    return refit;
  // A plain loft is the second attempt, made only if the first had not already come to lofting. It
  // reports no sense, so that is found by comparing the two surfaces at the middle of the box.
  if (lofted || Surf::LoftSurface(surf, refit.surf, tolerance, version) != 0) return {};
  IsSameSurfSense(refit.surf, surf, box.Centre(), refit.same_sense);
  return refit;
}

// Box and sense both come from the first face, so a surface without faces cannot be replaced this
// way. The new face sense is true when the two senses agree: a reversed face (false) on a refit
// that is itself reversed (false) ends up true.
bool Self_Heal_Surface_Fault::ReplaceSurfaceBySimplerOrLofted(const Vector3* fault_position) {
  const std::vector<Tag> faces = FacesOf(geom());
  if (faces.empty()) return false;
  const std::optional<bool> sense = SenseOf(faces.front());
  if (!sense) return false;
  const SurfaceRefit refit = RefitSurface(geom(), RefitBox(geom(), faces.front()), fault_position,
                                          spec_.tolerance, spec_.version);
  return refit.surf != kNullTag &&
         Output({.geom = refit.surf, .face_sense = *sense == refit.same_sense, .no_recheck = true});
}

// The comparison is with the healer's geometry, not geom(), so that the drift of successive
// repairs counts in full. The spared surroundings follow the fault's own tolerance, not the
// argument: at 0.01 they reach 0.1 from the fault, even when a caller asks for a closer fit.
bool Self_Heal_Surface_Fault::IsRefitWithinTolerance(Tag new_surf, double tolerance) const {
  constexpr double kSparedTolerances = 10;
  UVBox box;
  return DeviationBox(box) &&
         SurfaceToSurfaceDeviation(spec_.healer_geometry, new_surf, spec_.version, &box,
                                   &spec_.record.position,
                                   kSparedTolerances * spec_.tolerance) <= tolerance;
}

// The whole surface or, on the final pass, what its faces cover of it.
bool Self_Heal_Surface_Fault::DeviationBox(UVBox& box) const {
  if (Surf::AskUVBox(spec_.healer_geometry, box) != 0) return false;
  if (!spec_.final_pass) return true;
  const std::vector<Tag> faces = FacesOf(spec_.healer_geometry);
  UVBox covered;
  // Without a covered box there is nothing to measure over, and the refit is then refused.
  if (faces.empty() || Face::UnionUvBox(faces, covered) != 0) return false;
  for (int direction : kBothDirections) {
    box.low[direction] = std::max(box.low[direction], covered.low[direction]);
    if (box.high[direction] <= covered.low[direction])
      box.high[direction] = covered.high[direction];
  }
  return true;
}

// Output stands last in the chain, so a surface that fails the deviation test is rolled back
// without ever being recorded.
bool Self_Heal_degenerate_surf::FixByKernel() {
  ScopedMark mark;
  const QK_SURF_find_degens_o_t find_options = QK_SURF_find_degens_o_default();
  QK_SURF_fix_degens_o_t options = QK_SURF_fix_degens_o_default();
  options.tolerance = spec_.tolerance;
  KernelResult<QK_SURF_degens_t, QK_SURF_degens_f> found;
  QK_SURF_fixed_t fixed{};
  return mark.KeepIf(QK_SURF_find_degens(geom(), &find_options, &found) == QK_ERROR_none &&
                     QK_SURF_fix_degens(geom(), &found, &options, &fixed) == QK_ERROR_none &&
                     fixed.surf != kNullTag &&
                     IsRefitWithinTolerance(fixed.surf, spec_.tolerance) && Output({fixed.surf}));
}

bool Self_Heal_self_int_surf::HealBSurfSelfInt() {
  if (!IsBSurf(geom())) return false;
  QD_BSurf wrapper(geom());
  if (!wrapper.LoadData()) return false;
  // A pass that heals nothing does not end the repair: the wrapper is put back in a usable state
  // and the next pass goes on from there.
  if (wrapper.HealBSurfData(spec_.angular_tolerance, spec_.tolerance, /*force=*/false) ==
          kNotHealed &&
      !RebuildOrReload(wrapper))
    return false;
  if (wrapper.HealSelfIntersection(spec_.tolerance) == kNotHealed && !RebuildOrReload(wrapper))
    return false;
  if (!wrapper.Rebuild() || wrapper.working_tag() == kNullTag) return false;

  // The passes' own answers are not relied on; the rebuilt surface must show no self-intersection
  // before it is handed on.
  std::vector<CheckRecord> self_intersections;
  wrapper.CheckSelfInt(self_intersections);
  if (!self_intersections.empty()) return false;

  HealedGeomRecord record{.geom = wrapper.working_tag(), .no_recheck = true};
  // One sense can be recorded only where a single face uses the surface.
  if (const std::vector<Tag> faces = FacesOf(geom()); spec_.final_pass && faces.size() == 1)
    record.face_sense = SenseOf(faces.front());
  // The repaired surface is the healer's from here on, and nothing of the fault may delete it: the
  // healed list would be left holding a surface that no longer exists.
  wrapper.KeepWorking();
  return Output(record);
}

bool Self_Heal_self_int_surf::FixByKernel() {
  constexpr double kToleranceShare = 0.1;
  ScopedMark mark;
  const QK_SURF_find_self_int_o_t find_options = QK_SURF_find_self_int_o_default();
  KernelResult<QK_SURF_self_ints_t, QK_SURF_self_ints_f> found;
  if (!mark.made() || QK_SURF_find_self_int(geom(), &find_options, &found) != QK_ERROR_none)
    return false;

  QK_SURF_fix_self_int_o_t options = QK_SURF_fix_self_int_o_default();
  // With a tolerance of 0.01 the kernel gets 0.001, and a single fixed surface is held to that
  // same 0.001.
  options.tolerance = kToleranceShare * spec_.tolerance;
  // Splitting is tried before reshaping. Several patches are taken without a deviation test.
  for (int method : {QK_fix_may_split, QK_fix_reshape}) {
    options.method = method;
    KernelResult<QK_SURF_fix_self_int_r_t, QK_SURF_fix_self_int_r_f> fixed;
    if (QK_SURF_fix_self_int(geom(), &found, &options, &fixed) == QK_ERROR_none &&
        fixed.status == QK_fix_succeeded && fixed.n_surfs <= kMaxHealedPieces &&
        (fixed.n_surfs != 1 || IsRefitWithinTolerance(fixed.surfs[0].surf, options.tolerance))) {
      for (const QK_SURF_fixed_t& patch : ArrayOf(fixed.n_surfs, fixed.surfs)) Output({patch.surf});
      mark.Keep();
      return true;
    }
    // The second method must start from the same model as the first.
    mark.RollBack();
  }
  return false;
}

}  // namespace qmr
