/*
 * Heals the edges of a solid or sheet body and returns the healed edges together with topology
 * tracking. SetArguments vets the body, clears the result and switches nominal curves on. Run
 * counts faulty and tolerant analytic edges, solves and rebuilds if there are some, then collects
 * the flagged edges. ReturnResults passes ownership to the caller, and the destructor restores the
 * nominal curve state and frees tracking that was never handed over.
 */
#include <optional>
#include <vector>

#include "core/frame/exported_call.h"
#include "core/frame/finite_tolerances.h"
#include "core/frame/option_layouts.h"
#include "core/frame/protected_frame.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/general.h"
#include "core/kernel/memory.h"
#include "core/kernel/topol.h"
#include "core/report/argument_list.h"
#include "core/solver/attributes/solver_attributes.h"
#include "core/solver/healing/edge_accuracy_solver.h"
#include "core/solver/rebuild/edge_curve_rebuild.h"
#include "core/solver/relations/relation.h"
#include "qk/attachment.h"
#include "qk/tokens.h"
#include "qmr.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// A query that fails counts as a bad answer and gives the same code. The order decides which error
// wins: a wire body inside a compound is reported as compound, not as a wrong entity.
int CheckBodyToHeal(Tag body) {
  bool is_body = false, in_compound = false, has_facets = false, solid_or_sheet = false;
  if (IsBody(body, is_body) || !is_body) return QMR_ERROR_wrong_entity;
  if (Topol::IsInCompoundBody(body, in_compound) || in_compound) return QMR_ERROR_compound_body;
  if (Body::IsGeomCategory2Or3(body, has_facets) || has_facets) return kRestrictedGeometry;
  if (Body::IsSolidOrSheet(body, solid_or_sheet) || !solid_or_sheet) return QMR_ERROR_wrong_entity;
  return QMR_ERROR_no_errors;
}

class QIM_BodyHealEdges : public QIM_API {
 public:
  QIM_BodyHealEdges() : QIM_API(false, false) {}

  ~QIM_BodyHealEdges() override {
    // The two guards are separate: a throw while restoring the state must not skip the release
    // below, nor leave the destructor.
    DropExceptions([&] {
      if (saved_nominal_state_) QK_BODY_set_curve_nmnl_state(body_, *saved_nominal_state_);
    });
    // A run that ends before its result step never hands the tracking over; it is freed here.
    DropExceptions([&] {
      if (!tracking_handed_over_) QK_TOPOL_track_r_f(&tracking_);
    });
  }

  int SetArguments(Tag body, const QMR_BODY_heal_edges_o_t* given,
                   QMR_BODY_heal_edges_r_t* result) {
    options_ = UpgradeOptions(given);
    if (!options_) return QMR_ERROR_bad_value;
    JournalArguments([&](ArgumentList& in) { in.BodyIfItIsOne("body", body).Record(*options_); });
    RefuseIfError(CheckBodyToHeal(body));
    RefuseUnlessFinite({options_->tolerance});
    if (int code = ApplyRequestedVersion(options_->qmr_version)) return code;

    // Cleared before the run, so that after a failure the release finds nothing to free.
    *result = {};
    tracking_ = {};
    body_ = body;
    // Read after ApplyRequestedVersion, so that the solver and the rebuild work with the version
    // the caller asked for.
    version_ = BehaviourVersion();
    int state = 0;
    // If the state cannot be read it is neither changed nor restored, as the optional stays empty.
    if (QK_BODY_ask_curve_nmnl_state(body_, &state) == 0) {
      saved_nominal_state_ = state;
      QK_BODY_set_curve_nmnl_state(body_, QK_nominal_curves_on);
    }
    return QMR_ERROR_no_errors;
  }

  int Run() override {
    SetSolverTolerances(options_->tolerance, 0);
    HealEdgesStatistics statistics;
    if (const int code = CountAnalyticEdgeStates(body_, statistics)) {
      ReportError(code, QMR_ERROR_mild);
      return code;
    }
    // A body with neither kind skips the solver and the rebuild, and its tracking stays empty.
    if (statistics.faulty_analytic_edges > 0 || statistics.tolerant_analytic_edges > 0) {
      EdgeAccuracySolver solver(body_, version_);
      solver.Run();
      RebuildBodyEdgeCurves(version_, body_, options_->merge_edges == QK_LOGICAL_true,
                            options_->tolerance, tracking_);
    }
    // The edges are collected while their solver attributes still exist; the next step deletes
    // these.
    CollectFlaggedAsolverEdges(body_, healed_edges_);
    if (const int code = DeleteAsolverEdgeAttribs(body_)) {
      ReportError(code, QMR_ERROR_mild);
      return code;
    }
    return QMR_ERROR_no_errors;
  }

  Tag TargetEntity() const override { return body_; }
  QK_PMARK_t CallerMark() const override { return options_ ? options_->shared_pmark : 0; }

  void ReturnResults(QMR_BODY_heal_edges_r_t* result, QK_TOPOL_track_r_t* tracking) {
    // This copy can throw, so it comes first: the flag is still false then, and the destructor
    // frees the tracking.
    HandToCaller(healed_edges_, result->n_healed_edges, result->healed_edges);
    *tracking = tracking_;
    // Set before journalling, because the caller's struct now points to the same blocks and a
    // throw from the journal must not free them.
    tracking_handed_over_ = true;
    JournalResults([&](ArgumentList& out) { out.Record(*result).Record(*tracking); });
  }

 private:
  Tag body_ = kNullTag;
  std::optional<QMR_BODY_heal_edges_o_t> options_;
  std::vector<Tag> healed_edges_;
  QK_TOPOL_track_r_t tracking_{};
  bool tracking_handed_over_ = false;
  std::optional<int> saved_nominal_state_;
  int version_ = kLatestVersion;
};

}  // namespace
}  // namespace qmr

QMR_ERROR_code_t QMR_BODY_heal_edges(QK_BODY_t body, const QMR_BODY_heal_edges_o_t* options,
                                     QMR_BODY_heal_edges_r_t* results,
                                     QK_TOPOL_track_r_t* tracking) {
  // The outputs are asked for before any work is done.
  return qmr::ExportedOperation<qmr::QIM_BodyHealEdges>(
      __func__, std::tuple(body, options, results), std::tuple(results, tracking));
}

QMR_ERROR_code_t QMR_BODY_heal_edges_r_f(QMR_BODY_heal_edges_r_t* results) {
  return qmr::ExportedRelease(__func__, results, [](QMR_BODY_heal_edges_r_t& r) {
    if (r.n_healed_edges <= 0) return QMR_ERROR_no_errors;
    // With the count at zero, a second release returns at once and cannot free the block twice.
    r.n_healed_edges = 0;
    const int code = qmr::ToQKApi::FreeMemory(r.healed_edges);
    r.healed_edges = nullptr;
    return code;
  });
}
