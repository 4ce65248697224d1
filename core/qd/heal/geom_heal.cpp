/*
 * Checks a curve or surface, heals it and hands back new geometry. SetArguments stores the
 * geometry, options and version that the later steps read, so it has to succeed before Run. Run
 * picks a heal by class: B-curves, SP-curves and B-surfaces go through the pass drivers, while
 * offset and spun surfaces take a shorter series of passes defined here. Results gather in
 * new_geoms_, and ReturnResults, called after Run, hands over those that pass the kernel's check.
 */
#include "core/qd/heal/geom_heal.h"

#include <algorithm>

#include "core/algo/replace/geometry_checks.h"
#include "core/frame/finite_tolerances.h"
#include "core/frame/option_layouts.h"
#include "core/frame/version.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/qd/curve/qd_bcurve.h"
#include "core/qd/curve/qd_spcurve.h"
#include "core/qd/heal/corner_split.h"
#include "core/qd/heal/surface_lofter.h"
#include "core/qd/surface/qd_bsurf.h"
#include "core/qd/surface/qd_offset.h"
#include "core/qd/surface/qd_spun.h"
#include "core/report/argument_list.h"
#include "core/simplify/face/face_surface.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// A class listed here needs a case in HealByClass as well; without one it would pass CheckGeom and
// then end in QMR_ERROR_geom_heal_failure.
constexpr QK_CLASS_t kHealableClasses[] = {QK_CLASS_bcurve, QK_CLASS_spcurve, QK_CLASS_bsurf,
                                           QK_CLASS_offset, QK_CLASS_spun};

// For a surface that is defined by other geometry. Returns whether a pass changed it.
bool HealDerivedSurf(QD_Surf& surf, const HealChoices& choices) {
  bool changed = choices.remove_self_intersections &&
                 surf.HealSelfIntersection(choices.tolerance) == kHealChanged;
  // `|=` does not short-circuit, so this pass and the next run even when an earlier one has
  // changed the surface.
  changed |= surf.HealByApproximation(choices.tolerance) == kHealChanged;
  changed |= surf.HealKnots(choices.tolerance) == kHealChanged;
  return changed;
}

bool IntersectsItselfOrIsDegenerate(Tag surf) {
  std::vector<CheckRecord> faults;
  QD_Surf(surf).CheckSelfIntOrDegen(faults);
  return !faults.empty();
}

// A conversion of the surface or else a loft through it; empty when neither keeps its shape.
GeomTagGuard RemakeBSurf(Tag bsurf, double tolerance, int version) {
  // With a tolerance of 1e-6 the conversion is given 1e-5 to work with, whereas a loft is held to
  // 1e-6 by CheckDeviation below.
  constexpr double kConversionSlack = 10;
  UVBox box;
  Surf::AskUVBox(bsurf, box);
  GeomTagGuard remade;
  if (SplineConvertBSurf(bsurf, box, kConversionSlack * tolerance, remade.out(), /*force=*/false,
                         /*reduce_degree=*/true, /*make_non_rational=*/false))
    return remade;

  SurfaceLofter lofter(bsurf, tolerance, version, /*use_point=*/false, {});
  if (LoftFaceSurface(lofter, /*fewer_sections=*/false) != 0) return {};
  // The loft is the caller's to own, so the guard takes it before the deviation check can turn it
  // down.
  remade.Reset(lofter.LoftedSurf());
  bool fits = false;
  if (remade) lofter.CheckDeviation(bsurf, remade.tag(), fits);
  return fits ? std::move(remade) : GeomTagGuard();
}

}  // namespace

// The arguments are journaled before the geometry is checked, so a call refused for its geometry
// is recorded too. geom_ is set after the checks have passed, and version_ is read once the
// requested version has been applied.
int QIM_GeomHeal::SetArguments(Tag geom, const QMR_GEOM_heal_o_t* options, bool split) {
  options_ = UpgradeOptions(options);
  if (!options_) return QMR_ERROR_bad_value;
  JournalArguments([&](ArgumentList& in) { in.Geom("GEOM", "geom", geom).Record(*options_); });
  RefuseIfError(CheckGeom(geom));
  RefuseUnlessFinite({options_->tolerance, options_->angular_tolerance});
  if (int code = ApplyRequestedVersion(options_->qmr_version)) return code;
  geom_ = geom;
  split_ = split;
  version_ = BehaviourVersion();
  return QMR_ERROR_no_errors;
}

int QIM_GeomHeal::CheckGeom(Tag geom) const {
  bool in_compound, restricted = false;
  if (int code = Geom::IsInCompoundBody(geom, in_compound)) return code;
  if (in_compound) return QMR_ERROR_compound_body;
  // A top-level call asks for the category under any behaviour version, a nested one only under
  // behaviour before 33.1.1. Otherwise `restricted` stays false and the test below lets the
  // geometry through.
  if (!IsNested() || !BehaviourFrom(33, 1, 1)) {
    if (int code = Geom::HasRestrictedCategory(geom, restricted)) return code;
  }
  if (restricted) return QK_ERROR_not_for_meshes;
  QK_CLASS_t geom_class;
  if (int code = AskClass(geom, geom_class)) return code;
  return std::ranges::count(kHealableClasses, geom_class) > 0 ? QMR_ERROR_no_errors
                                                              : QMR_ERROR_wrong_entity;
}

int QIM_GeomHeal::Run() {
  int code = HealByClass();
  // The pass drivers answer this when no pass had anything to do. The caller still gets geometry
  // of its own, a copy, and the code turns into success.
  if (code == QMR_ERROR_valid_geom) {
    CopyEntity(geom_, new_geoms_.emplace_back());
    code = QMR_ERROR_no_errors;
  }
  // A copy that the kernel could not make is no result, also for callers that take the list as it
  // stands and never check it.
  std::erase(new_geoms_, kNullTag);
  if (code != QMR_ERROR_no_errors) ReportError(code, QMR_ERROR_mild);
  return code;
}

void QIM_GeomHeal::ReturnResults(int* n_new_geoms, Tag** new_geoms, bool delete_faulty) {
  std::vector<Tag> sound;
  for (const Tag geom : new_geoms_) {
    if (GeomPassesCheck(geom)) {
      sound.push_back(geom);
    } else if (delete_faulty) {
      DeleteEntity(geom);
    }
  }
  // Dropping the deleted tags keeps GetNewGeoms from giving out dead ones. With three results of
  // which one is faulty, the caller gets two; new_geoms_ then holds two with `delete_faulty` and
  // three without.
  if (delete_faulty) new_geoms_ = sound;
  HandToCaller(sound, *n_new_geoms, *new_geoms);
  JournalResults([&](ArgumentList& out) { out.Geoms("GEOM", "new_geoms", sound); });
}

// make_periodic is not named here, so it keeps its default of true from HealChoices.
HealChoices QIM_GeomHeal::Choices() const {
  return {.remove_discontinuity = options_->remove_discontinuity != QK_LOGICAL_false,
          .remove_self_intersections = options_->remove_self_intersections != QK_LOGICAL_false,
          .angular_tolerance = options_->angular_tolerance,
          .tolerance = options_->tolerance};
}

int QIM_GeomHeal::HealByClass() {
  QK_CLASS_t geom_class;
  AskClass(geom_, geom_class);
  switch (geom_class) {
    case QK_CLASS_bcurve:
      return HealBCurve();
    case QK_CLASS_spcurve:
      return HealSPCurve();
    case QK_CLASS_bsurf:
      return HealBSurf();
    case QK_CLASS_offset:
      return HealOffset();
    case QK_CLASS_spun:
      return HealSpun();
    default:
      return QMR_ERROR_geom_heal_failure;
  }
}

void QIM_GeomHeal::TakeResult(Tag healed, std::vector<Tag> (*split)(Tag, double)) {
  // Geometry that could not be made leaves new_geoms_ empty while the heal still answers without
  // error, so callers have to allow for an empty list.
  if (healed == kNullTag) return;
  new_geoms_ = split_ && options_->remove_discontinuity ? split(healed, options_->tolerance)
                                                        : std::vector{healed};
}

int QIM_GeomHeal::HealBCurve() {
  QD_BCurve curve(geom_);
  // QMR_ERROR_valid_geom leaves here too: nothing is created, and Run makes the copy.
  if (int code = HealBCurveGeom(curve, Choices())) return code;
  TakeResult(curve.CreateBCurve(), SplitBCurveAtCorners);
  return QMR_ERROR_no_errors;
}

int QIM_GeomHeal::HealSPCurve() {
  QD_SPCurve curve(geom_);
  // Replacing the working curve deletes the previous one when nothing owns it; the curve given to
  // heal is the caller's, orphan or not, and must survive that.
  curve.PreserveOriginal();
  // The code is kept rather than returned at once, because the working curve has to be deleted
  // after a failed heal as well.
  const int code = HealSPCurveGeom(curve, Choices());
  if (code == QMR_ERROR_no_errors) TakeResult(curve.CreateSPCurve(), SplitSPCurveAtCorners);
  // This wrapper leaves its working curve to its user.
  if (curve.working_tag() != geom_) DeleteEntity(curve.working_tag());
  return code;
}

int QIM_GeomHeal::HealBSurf() {
  QD_BSurf surf(geom_);
  if (int code = HealBSurfGeom(surf, Choices())) return code;
  TakeResult(surf.CreateBSurf(), SplitBSurfAtCreases);
  // This comes after the split, so that each piece is tested and remade by itself.
  RepairHealedBSurfs();
  return QMR_ERROR_no_errors;
}

int QIM_GeomHeal::HealOffset() {
  QD_Offset surf(geom_);
  if (!HealDerivedSurf(surf, Choices())) return QMR_ERROR_geom_heal_failure;
  // The surface is taken as the wrapper holds it, without TakeResult, so `split` has no effect on
  // this class.
  new_geoms_ = {surf.working_tag()};
  return QMR_ERROR_no_errors;
}

int QIM_GeomHeal::HealSpun() {
  QD_Spun surf(geom_);
  if (!HealDerivedSurf(surf, Choices())) return QMR_ERROR_geom_heal_failure;
  new_geoms_ = {surf.result_surf() != kNullTag ? surf.result_surf() : surf.working_tag()};
  return QMR_ERROR_no_errors;
}

// A surface that cannot be remade keeps its place in the list, and the check in ReturnResults
// decides about it.
void QIM_GeomHeal::RepairHealedBSurfs() {
  for (Tag& surf : new_geoms_) {
    if (!IntersectsItselfOrIsDegenerate(surf)) continue;
    // std::exchange stores the new tag in the list and yields the old one for deletion. Release
    // gives up the guard's hold, so the new surface outlives it.
    if (GeomTagGuard remade = RemakeBSurf(surf, options_->tolerance, version_))
      DeleteEntity(std::exchange(surf, remade.Release()));
  }
}

}  // namespace qmr
