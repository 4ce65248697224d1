/*
 * Simplifies one curve or surface into new geometry. SetArguments must succeed first, since it
 * stores the geometry and options that Run reads; Run chooses the method by the kind of geometry,
 * and ReturnResults copies out what it left. Where nothing simpler turns up, the tag stays null
 * and Run still returns no error.
 */
#include "core/simplify/geom_simplify.h"

#include "core/frame/finite_tolerances.h"
#include "core/frame/option_layouts.h"
#include "core/kernel/conventions.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/math/model/entities.h"
#include "core/report/argument_list.h"
#include "core/simplify/analytic_surface.h"
#include "core/simplify/curve/analytic_curve.h"
#include "core/simplify/curve/spcurves.h"
#include "core/simplify/geom_simplifier.h"
#include "core/simplify/tolerances.h"

namespace qmr {
namespace {

using namespace ToQKApi;

bool IsFreeFormSurf(QK_CLASS_t geom_class) {
  return geom_class == QK_CLASS_bsurf || geom_class == QK_CLASS_swept ||
         geom_class == QK_CLASS_spun;
}

void RefuseIf(int (*ask)(Tag, bool&), Tag geom, int code) {
  bool holds;
  RefuseIfError(ask(geom, holds));
  if (holds) throw CQDMildErrorException(code);
}

}  // namespace

int QIM_GeomSimplify::SetArguments(Tag geom, const QMR_GEOM_simplify_o_t* given) {
  options_ = UpgradeOptions(given);
  // Tested before anything else, because the journal and the tolerance check both dereference the
  // options.
  if (!options_) return QMR_ERROR_bad_value;
  JournalArguments([&](ArgumentList& in) { in.Geom("GEOM", "geom", geom).Record(*options_); });
  CheckGeom(geom);
  RefuseUnlessFinite({options_->tolerance});
  geom_ = geom;
  return ApplyRequestedVersion(options_->qmr_version);
}

void QIM_GeomSimplify::CheckGeom(Tag geom) const {
  RefuseIf(Geom::IsInCompoundBody, geom, QMR_ERROR_compound_body);
  // The mesh test is left out only for a nested run that behaves as 33.1.1 or later.
  if (!IsNested() || !BehaviourFrom(33, 1, 1))
    RefuseIf(Geom::HasRestrictedCategory, geom, QK_ERROR_not_for_meshes);
  QK_CLASS_t geom_class;
  RefuseIfError(AskClass(geom, geom_class));
  if (!IsFreeFormSurf(geom_class) && geom_class != QK_CLASS_bcurve &&
      geom_class != QK_CLASS_spcurve)
    throw CQDMildErrorException(QMR_ERROR_wrong_entity);
}

int QIM_GeomSimplify::Run() {
  // Set before the branches, as the tolerance is shared state that the fits read for themselves.
  SetSimplifyTolerance(options_->tolerance);
  const QIM_GeomSimplifier simplifier(BehaviourVersion());
  if (IsBCurve(geom_)) {
    SimplifyCurveToAnalytic(simplifier, geom_, simplified_geom_, kAllCurveKinds);
  } else if (IsSPCurve(geom_)) {
    // If the parameter box cannot be had, no branch runs and the result stays null.
    SimplifyAsSPCurve(simplifier);
  } else if (UVBox box; Surf::AskUVBox(geom_, box) == QK_ERROR_none) {
    SimplifySurfToAnalytic(simplifier, geom_, box, simplified_geom_, sense_);
  }
  return QMR_ERROR_no_errors;
}

void QIM_GeomSimplify::SimplifyAsSPCurve(const QIM_GeomSimplifier& simplifier) {
  const QMR_SPCURVE_simplify_o_t* wanted = options_->spcurve_simplification;
  if (!wanted) return;
  const bool merge = IsTrue(wanted->merge_segments);
  // Either option tries the line of constant parameter. Only merging goes on to the general
  // simplification, and only if that line was not found.
  const bool straightened = (merge || IsTrue(wanted->make_const_uv)) &&
                            SimplifySPCurveToIsoLine(simplifier, geom_, simplified_geom_,
                                                     options_->tolerance, /*planar_first=*/true);
  if (merge && !straightened) SimplifySPCurve(geom_, simplified_geom_, options_->tolerance);
}

// Only the surface branch of Run hands out `sense_` to be changed, so a curve comes back with
// true.
void QIM_GeomSimplify::ReturnResults(Tag* simplified_geom, QK_LOGICAL_t* sense) {
  *simplified_geom = simplified_geom_;
  *sense = sense_;
  JournalResults([&](ArgumentList& out) {
    out.Transmitting(Transmit::kYes)
        .Geom("GEOM", "simplified_geom", simplified_geom_)
        .Value("sense", *sense);
  });
}

}  // namespace qmr
