/*
 * Runs the simplifying passes over one body in order: its faces, the kernel's own simplification,
 * surfaces, then curves. The options decide which of the later passes run, and with which
 * tolerances. SetArguments must have succeeded before Run, as the passes dereference the stored
 * options without looking. New surfaces, edge curves and SP-curves gather in separate lists, which
 * ReturnResults joins with the kernel's.
 */
#include "core/simplify/body_simplify_geom.h"

#include "core/algo/query/entity_lists.h"
#include "core/frame/finite_tolerances.h"
#include "core/frame/option_layouts.h"
#include "core/kernel/conventions.h"
#include "core/report/argument_list.h"
#include "core/simplify/curve/edge_passes.h"
#include "core/simplify/face/blend_faces.h"
#include "core/simplify/face/face_replacement.h"

namespace qmr {
namespace {

PassTolerances TolerancesOf(const QMR_BODY_simplify_geom_o_t& options) {
  return {options.tolerance, options.use_repair_tolerance != QK_LOGICAL_false,
          options.repair_tolerance};
}

}  // namespace

int QIM_BodySimplifyGeom::SetArguments(Tag body, const QMR_BODY_simplify_geom_o_t* given,
                                       RepConstraints* constraints) {
  options_ = UpgradeSimplifyGeomOptions(given);
  if (!options_) return QMR_ERROR_bad_value;
  // Journalled ahead of the checks on tolerances and version, so that a call refused by those is
  // on record too; one whose options could not be upgraded is not.
  JournalArguments([&](ArgumentList& in) { in.Body("body", body).Record(*options_); });
  RefuseUnlessFinite({options_->tolerance, options_->normal_tolerance});
  // The requested version has to be applied before BehaviourVersion() is read for the simplifier
  // and the data.
  if (int code = ApplyRequestedVersion(options_->qmr_version)) return code;
  // The rest of the simplifier is set by the pass over the surfaces.
  simplifier_.behaviour_version = data_.behaviour_version = BehaviourVersion();
  // Only the pointer is kept, so the constraints must outlive Run. Null leaves new geometry
  // unconstrained.
  simplifier_.rep_constraints = constraints;
  return data_.Init(body, &*options_, &simplifier_);
}

int QIM_BodySimplifyGeom::Run() {
  simplifier_.SimplifyBodyFaces(data_.body, options_->tolerance);
  data_.KernelSimplify();
  SimplifySurfaces();
  SimplifyCurves();
  return QMR_ERROR_no_errors;
}

// Blends come after all the other surfaces, as they are found by the faces that they lie between.
void QIM_BodySimplifyGeom::SimplifySurfaces() {
  const QMR_BODY_simplify_geom_o_t& options = *options_;
  // With both options on, the mask is kMaskBSurf | kMaskSwept | kMaskSpun; with both off it is 0,
  // and the pass is called all the same.
  const SurfPassChoices choices{
      .class_mask = (options.simplify_bsurfs ? kMaskBSurf : 0) |
                    (options.simplify_swept_spun_surfs ? kMaskSwept | kMaskSpun : 0),
      .simplify_bgeometry = options.simplify_bgeometry != QK_LOGICAL_false,
      .keep_smooth_edges = options.normal_constraint == QMR_SURF_normal_constraint_smooth,
      .normal_tolerance = options.normal_tolerance};
  // The blend pass depends on the surface pass returning true: on false it is skipped, whatever
  // simplify_to_blends says.
  if (SimplifyFaceSurfsOfBody(simplifier_, data_.body, TolerancesOf(options), choices,
                              &data_.new_surfs) &&
      options.simplify_to_blends != QMR_BODY_simplify_to_blends_no)
    SimplifyBlendFacesOfBody(simplifier_, data_.body, choices.keep_smooth_edges,
                             choices.normal_tolerance);
}

void QIM_BodySimplifyGeom::SimplifyCurves() {
  const QMR_BODY_simplify_geom_o_t& options = *options_;
  const BCurvePassChoices bcurves{.try_analytic = options.simplify_bcurves != QK_LOGICAL_false,
                                  .reduce_degree = options.simplify_bgeometry != QK_LOGICAL_false};
  // simplify_rational_bgeometry is enough by itself to start the pass, which then gets both
  // choices as false.
  if (bcurves.try_analytic || bcurves.reduce_degree || options.simplify_rational_bgeometry)
    SimplifyEdgeCurvesOfBody(simplifier_, data_.body, TolerancesOf(options), bcurves,
                             &data_.new_curves);

  const SPCurvePassChoices spcurves{
      .straighten = IsTrue(options.spcurve_simplification->make_const_uv),
      .rebuild = IsTrue(options.spcurve_simplification->merge_segments)};
  if (spcurves.straighten || spcurves.rebuild)
    SimplifySPCurvesOfBody(simplifier_, data_.body, TolerancesOf(options), spcurves,
                           &data_.new_spcurves);
}

// The count is of the survivors, and is written even when it is zero or new_geoms is null: of five
// geometries made, two of them since replaced and dead, it is 3.
void QIM_BodySimplifyGeom::ReturnResults(int* n_new_geoms, Tag** new_geoms) {
  std::vector<Tag> geoms;
  for (const std::list<Tag>* made :
       {&data_.kernel_geoms, &data_.new_surfs, &data_.new_curves, &data_.new_spcurves})
    geoms.insert(geoms.end(), made->begin(), made->end());
  // A later pass may have replaced what an earlier one made (a face given a blend after its new
  // surface, an SP-curve of a rebuilt edge): the caller is handed only geometry that is alive.
  RemoveDeadTags(geoms);
  *n_new_geoms = Count(geoms);
  if (new_geoms && !geoms.empty()) *new_geoms = CopyForCaller<Tag>(geoms);
  JournalResults([&](ArgumentList& out) {
    out.Transmitting(Transmit::kYes).Geoms("GEOM", "new_geoms", geoms);
  });
}

}  // namespace qmr
