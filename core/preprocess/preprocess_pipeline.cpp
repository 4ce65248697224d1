/*
 * Takes one body through output preprocessing and reports the outcome. Run holds two guards while
 * RunStages works, then writes the report and either the error or the journal entry. RunStages
 * makes facets and nothing else when they are asked for; otherwise it runs the stages in a fixed
 * order, each on the body as the earlier ones left it. The stages share one set of options, which
 * a step between them may change for the splitting that follows.
 */
#include "core/preprocess/preprocess_pipeline.h"

#include <vector>

#include "core/frame/report_writers.h"
#include "core/frame/session_state.h"
#include "core/frame/version.h"
#include "core/kernel/conventions.h"
#include "core/math/model/entities.h"
#include "core/preprocess/body_output_preprocess.h"
#include "core/preprocess/curve/curve_stage.h"
#include "core/preprocess/preprocess_options.h"
#include "core/preprocess/surface/surface_stage.h"
#include "core/report/argument_list.h"

namespace qmr {
namespace {

// From this release on the kernel runs on one thread for the call.
constexpr int kFirstSmpOverride = Release(30, 1);

bool LoopConstraintsNeedSplits(const QMR_LOOP_2d_constraints_o_t& constraints) {
  // Any of these three settings is enough by itself; with another continuity the confinement alone
  // decides.
  switch (constraints.continuity) {
    case QMR_LOOP_2d_continuity_split:
    case QMR_LOOP_2d_continuity_joined:
    case QMR_LOOP_2d_continuity_in_range:
      return true;
  }
  return constraints.confinement == QMR_LOOP_2d_confinement_yes;
}

}  // namespace

void ApplySplitsThatLoopConstraintsNeed(QMR_BODY_output_preprocess_o_t& options) {
  // A split that the options already ask for keeps the method they chose.
  if (!options.constraints_in_2d || IsTrue(options.split_periodic_faces) ||
      !LoopConstraintsNeedSplits(*options.constraints_in_2d))
    return;
  options.split_periodic_faces = QK_LOGICAL_true;
  options.split_periodic_face_method = QMR_periodic_split_seam;
}

void EnsurePspaceLoops(QIM_PreProcessOperations& operations,
                       const QMR_BODY_output_preprocess_o_t& options) {
  std::set<Tag> failed;
  operations.EnsurePspaceCurves(failed, nullptr, options.pspace_curve_tolerance);
  if (!IsTrue(options.use_fallback_tolerance) || failed.empty()) return;
  std::set<Tag> failed_again;
  // With a tolerance of 1e-5 and a fallback of 3e-5, this try runs at 2e-5 and the last at 3e-5,
  // each on just the edges that the try before reported.
  operations.EnsurePspaceCurves(
      failed_again, &failed, (options.fallback_tolerance + options.pspace_curve_tolerance) * 0.5);
  if (failed_again.empty()) return;
  std::set<Tag> failed_at_last;
  operations.EnsurePspaceCurves(failed_at_last, &failed_again, options.fallback_tolerance);
}

int QIM_BodyOutputPreprocess::Run() {
  QMR_BODY_output_preprocess_o_t& options = options_->fields();
  const CurveNominalStateGuard nominal_curves(
      body_, options.ensure_3d_curve != QMR_EDGE_ensure_3d_curve_no);
  const SmpOverride one_thread(VersionAtLeast(version_, kFirstSmpOverride));

  // RunStages is false only when faceting failed, so no other stage can lead to an error code
  // here.
  const int code = RunStages() ? QMR_ERROR_no_errors : QMR_ERROR_failed_to_facet;
  WriteOutputPreprocessReport();
  if (code) {
    ReportError(code, QMR_ERROR_mild);
  } else {
    JournalResults([&](ArgumentList& out) { out.Body("body", body_); });
  }
  return code;
}

bool QIM_BodyOutputPreprocess::RunStages() {
  QMR_BODY_output_preprocess_o_t& options = options_->fields();
  QIM_PreProcessOperations& operations = *operations_;
  if (AsksFacets(options)) return operations.MakeFacets();

  // The results of this and the later stages are dropped, so one that fails does not keep the next
  // from running.
  operations.SimplifyNested();
  // The stages live until the others are done.
  QIM_PreProcessSurfaces surfaces(body_, options, version_);
  surfaces.Run();
  QIM_PreProcessCurves curves(body_, options);
  curves.Run();
  if (options.representation_constraints) operations.ApplyRepresentationConstraints();
  // Has to come before SplitAndClean, whose face method is read from the options that this may
  // change.
  ApplySplitsThatLoopConstraintsNeed(options);
  operations.SplitAndClean(options.split_ring_edge_method, options.split_periodic_face_method,
                           options.conceal_face_seam);
  if (IsTrue(options.ensure_pspace_loops)) EnsurePspaceLoops(operations, options);
  std::vector<Tag> unused;
  if (options.constraints_in_2d) operations.ApplyLoopConstraints2d(unused);
  if (options.trim_fin_geom == QMR_LOOP_trim_geom_yes) operations.CloseLoopGaps(unused);
  return true;
}

}  // namespace qmr
