/*
 * Cleans one body as an operation with a journal and a rollback. SetArguments upgrades and checks
 * the options, checks the body and picks the work body, which is the input itself or a copy; Run
 * puts that body through BodyCleaner, and ReturnResults hands out the body and its tracking.
 * SetArguments has to succeed first, since the later steps read the options without testing for
 * them. The work body and the flag that says whether its copy is still to be deleted link the
 * steps, and decide what the destructor removes.
 */
#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "core/clean/cleaner/body_cleaner.h"
#include "core/clean/cleaner/clean_report.h"
#include "core/features/entities/small_entity_remover.h"
#include "core/frame/exported_call.h"
#include "core/frame/feature_groups.h"
#include "core/frame/finite_tolerances.h"
#include "core/frame/option_layouts.h"
#include "core/frame/protected_frame.h"
#include "core/frame/report_writers.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/general.h"
#include "core/kernel/memory.h"
#include "core/kernel/topol.h"
#include "core/qd/qd_body.h"
#include "core/report/argument_list.h"
#include "core/simplify/geom_simplifier.h"
#include "qk/attachment.h"
#include "qk/check.h"

namespace qmr {
namespace {

using namespace ToQKApi;

constexpr double kSmallestTolerance = 1e-8;
constexpr double kSmallestAngle = 1e-11;
constexpr int kNominalCurvesOn = QK_nominal_curves_on;
constexpr double kDefaultFeatureSize = 1e-6;
constexpr double kGashAspectBound = 0.1;
constexpr double kFittingToleranceCeiling = 5e-7;
constexpr double kFittingShareOfShortEdge = 0.1;

// The clamps of the tolerances, which older versions did without.
void ClampTolerances(QMR_BODY_clean_o_t& o) {
  if (!VersionAtLeast(o.qmr_version, Release(33, 1))) return;
  o.tolerance = std::max(o.tolerance, kSmallestTolerance);
  o.repair_tolerance = std::max(o.repair_tolerance, kSmallestTolerance);
  o.angular_tolerance = std::max(o.angular_tolerance, kSmallestAngle);
  // This comes after the single clamps, so the repair tolerance ends up no smaller than the
  // tolerance: 1e-5 with a repair tolerance of 1e-6 gives 1e-5 for both, and two zeros give 1e-8
  // for both.
  o.repair_tolerance = std::max(o.repair_tolerance, o.tolerance);
}

int CheckBodyToClean(Tag body, int version_in_force) {
  bool is_body = false, in_compound = false;
  // The queries return nonzero when they fail, so a body that cannot be examined is refused just
  // like one of the wrong kind.
  if (IsBody(body, is_body) || !is_body) return QMR_ERROR_wrong_entity;
  if (Topol::IsInCompoundBody(body, in_compound)) return QMR_ERROR_wrong_entity;
  if (in_compound) return QMR_ERROR_compound_body;
  // From 33.1.1 on, a body with facets is no longer refused here and goes on to the check of its
  // type.
  if (!VersionAtLeast(version_in_force, Release(33, 1, 1))) {
    bool has_facets = false;
    if (Body::IsGeomCategory2Or3(body, has_facets)) return QMR_ERROR_wrong_entity;
    if (has_facets) return QK_ERROR_not_for_meshes;
  }
  int type = 0;
  if (Body::AskType(body, type) ||
      (type != QK_BODY_type_solid && type != QK_BODY_type_sheet && type != QK_BODY_type_wire))
    return QMR_ERROR_wrong_entity;
  return QMR_ERROR_no_errors;
}

// The options of the small-entity removal that a clean may ask for.
QMR_BODY_remove_small_entity_o_t SmallEntityOptions(const QMR_BODY_clean_o_t& clean,
                                                    double tolerance) {
  QMR_BODY_remove_small_entity_o_t o = QMR_BODY_remove_small_entity_o_default();
  o.o_t_version = 5;
  // The removals of spikes, small and sliver faces, pinches and gashes are switched off, so their
  // sizes below are only filler; the clean's own options decide on small edges alone.
  o.remove_spikes = QK_LOGICAL_false;
  o.spike_tolerance = kDefaultFeatureSize;
  o.remove_small_edges = clean.remove_small_edges;
  o.min_length = clean.min_length;
  o.remove_small_faces = QK_LOGICAL_false;
  o.face_size = kDefaultFeatureSize;
  o.remove_sliver_faces = QK_LOGICAL_false;
  o.sliver_tolerance = kDefaultFeatureSize;
  o.remove_edge_pinches = QK_LOGICAL_false;
  o.edge_pinch_tolerance = kDefaultFeatureSize;
  o.remove_gashes = QK_LOGICAL_false;
  o.gash_width_bound = kDefaultFeatureSize;
  o.gash_aspect_bound = kGashAspectBound;
  o.heal_wound = QMR_EDGE_heal_wound_no;
  // The tolerance is capped at 5e-7, but the result is not allowed below a tenth of the smaller of
  // edge length and tolerance. With both at 1e-5 the cap gives 5e-7 and the tenth 1e-6, so 1e-6 is
  // used; with both at 1e-6 the cap wins with 5e-7.
  o.fitting_tolerance = std::max(std::min(tolerance, kFittingToleranceCeiling),
                                 kFittingShareOfShortEdge * std::min(clean.min_length, tolerance));
  return o;
}

class QIM_BodyClean : public QIM_API {
 public:
  QIM_BodyClean() : QIM_API(false, true) {}

  ~QIM_BodyClean() override {
    DropExceptions([&] {
      // The copy is deleted only while the operation still owns it. The input is spared when it
      // was worked on in place, and the tag is tested first because the body may already be gone.
      QK_LOGICAL_t alive = QK_LOGICAL_false;
      if (delete_work_copy_ && work_body_ && work_body_ != input_body_ &&
          !IsEntity(work_body_, alive) && alive)
        DeleteEntity(work_body_);
    });
    // A separate guard, so that an exception while deleting the copy does not keep the tracking
    // arrays from being freed.
    DropExceptions([&] {
      for (QKTrackResult& result : tracks_) QK_TOPOL_track_r_f(&result);
    });
  }

  int SetArguments(Tag body, const QMR_BODY_clean_o_t* given) {
    options_ = UpgradeOptions(given);
    if (!options_ || !UpgradeNested(options_->simplify_geometry_options, simplify_options_,
                                    UpgradeSimplifyGeomOptions))
      return QMR_ERROR_bad_value;
    // The clamps would make an infinite tolerance finite, so the given ones are judged; the call
    // is refused only once it is journalled and its body is checked, as any other refusal.
    const QMR_BODY_simplify_geom_o_t* simplify = options_->simplify_geometry_options;
    const bool finite = AreFinite({options_->min_length, options_->tolerance,
                                   options_->repair_tolerance, options_->angular_tolerance}) &&
                        (!simplify || AreFinite({simplify->tolerance, simplify->normal_tolerance}));
    // Clamping before the journal entry means that the journal shows the tolerances the work will
    // use, not those given.
    ClampTolerances(*options_);
    JournalArguments([&](ArgumentList& in) { in.BodyIfItIsOne("body", body).Record(*options_); });
    // The body is judged by the version in force before the requested one is applied below.
    RefuseIfError(CheckBodyToClean(body, BehaviourVersion()));
    if (!finite) RefuseIfError(QMR_ERROR_bad_tolerance);
    if (int code = ApplyRequestedVersion(options_->qmr_version)) return code;

    input_body_ = body;
    work_body_ = body;
    // A failed copy does not end the call here; it leaves a null work body, which
    // MoveBodiesToWorkPartition accepts as nothing to move.
    if (options_->clean_copy != QMR_ENTITY_copy_input_no && CopyEntity(body, work_body_))
      work_body_ = kNullTag;
    prepared_body_ = work_body_;
    // Read only after the requested version has been applied, so that the simplifier, the remover
    // and the cleaner all follow it.
    version_ = BehaviourVersion();
    simplifier_.emplace(version_);
    if (const QMR_BODY_simplify_geom_o_t* o = options_->simplify_geometry_options) {
      WriteCleanSimplifierSettings(*simplifier_, *o, /*rational=*/false);
    }
    return QMR_ERROR_no_errors;
  }

  int Run() override {
    // A clean that never wrote its report (refused, or undone by the rollback of a failure) left
    // entries that name another body or entities the rollback took away; written now, they
    // would pass for faults of this body.
    if (!IsNested()) {
      CleanReportList().clear();
      CleanReportEntitySet().clear();
    }
    // Starts as true, so the body passes only if the query succeeds and also clears it.
    bool not_manifold = true;
    if (Body::HasNonShellFault(work_body_, not_manifold, version_) || not_manifold) {
      // The tag is cleared even when the input was worked on in place: the input then stays, but
      // is not reported as a result. For a copy, clearing it also keeps the destructor from trying
      // to delete it again.
      if (work_body_ != input_body_) DeleteEntity(work_body_);
      work_body_ = kNullTag;
      if (keeps_report()) AddCleanReportRecord({false, {QK_check_corrupt, kNullTag, kNullTag}, 0});
      ReportError(QMR_ERROR_cant_clean_body, QMR_ERROR_mild);
      return QMR_ERROR_cant_clean_body;
    }
    SetCheckSelfInt(options_->remove_self_intersections);
    SetCheckContinuity(options_->remove_discontinuity);
    if (options_->preserve_nominal_geom) QK_BODY_set_curve_nmnl_state(work_body_, kNominalCurvesOn);
    StartTracking();

    // This choice reaches only the small-entity remover; the cleaner gets the whole options and
    // both tolerances.
    const double tolerance =
        options_->use_repair_tolerance ? options_->repair_tolerance : options_->tolerance;
    // Before 28.0 the vertices of short edges are repaired as a step of their own, ahead of the
    // remover and the cleaner.
    if (options_->remove_small_edges && !VersionAtLeast(version_, Release(28, 0))) {
      QD_Body body(work_body_, version_);
      body.RepairShortEdgeVertices(options_->min_length, options_->repair_tolerance);
    }
    // Only a request to remove small edges can make the remover do anything here.
    const QMR_BODY_remove_small_entity_o_t small_options = SmallEntityOptions(*options_, tolerance);
    std::optional<SmallEntityRemover> remover;
    if (options_->remove_small_edges)
      remover.emplace(work_body_, &small_options, tolerance, version_);

    {
      // The cleaner gets pointers to the options, the simplifier, the remover and the list of
      // tracks, so these must outlive it. Its body is read back afterwards because it need not be
      // the one it started with.
      BodyCleaner cleaner(work_body_, &*options_, &*simplifier_, remover ? &*remover : nullptr,
                          version_, &tracks_);
      cleaner.Run();
      work_body_ = cleaner.body();
    }
    // Reached only when the cleaner has not thrown. From here the copy is the caller's result; an
    // exception before this line leaves the flag set, and the destructor removes the copy.
    delete_work_copy_ = false;
    return QMR_ERROR_no_errors;
  }

  bool MoveBodiesToWorkPartition() override {
    return !work_body_ || GetRollbackHandler().MoveBodiesToWorkPartition(work_body_);
  }
  Tag TargetEntity() const override { return work_body_; }
  QK_PMARK_t CallerMark() const override { return options_ ? options_->shared_pmark : 0; }

  // The tracking is emptied first and filled only for basic tracking. Full tracking goes into the
  // report as feature groups instead, so the caller's structure stays empty then too.
  void ReturnResults(Tag* cleaned_body, QKTrackResult* tracking) {
    *tracking = QKTrackResult{};
    *cleaned_body = work_body_;
    if (keeps_report()) AddBodyFaultRecords();
    switch (options_->tracking_type) {
      case QMR_clean_tracking_no:
        ReleaseTracks();
        break;
      case QMR_clean_tracking_full: {
        FeatureGroupCollector& collector = CurrentFeatureGroupCollector();
        // The collector must take the records before ReleaseTracks frees the arrays they lie in.
        for (QKTrackResult& result : tracks_) collector.AddKernelTrackRecords(result);
        ReleaseTracks();
        WriteFeatureGroupsToReport(collector.records());
        break;
      }
      case QMR_clean_tracking_basic:
        MergeTracks(*tracking);
        break;
      default:
        break;
    }
    JournalResults([&](ArgumentList& out) {
      out.BodyIfItIsOne("cleaned_body", *cleaned_body).Record(*tracking, "tracking");
    });
  }

 protected:
  // The copy is back as it was made, and goes with the operation.
  void WorkUndone() override {
    // A failed run may have cleared the tag or moved on to another body. With the first tag back
    // and the flag set, the destructor deletes the copy, while an input worked on in place is
    // spared by its comparison with the input.
    work_body_ = prepared_body_;
    delete_work_copy_ = true;
  }

 private:
  bool keeps_report() const { return options_->clean_report != QMR_clean_report_no; }

  void StartTracking() {
    // The collector is not owned by this operation, so basic tracking clears its flags explicitly,
    // while a clean without tracking leaves them as they are.
    FeatureGroupCollector& collector = CurrentFeatureGroupCollector();
    if (options_->tracking_type == QMR_clean_tracking_full)
      collector.SetFlags(FeatureGroupCollector::kTopologyChanges |
                         FeatureGroupCollector::kGeometryChanges);
    else if (options_->tracking_type != QMR_clean_tracking_no)
      collector.SetFlags(0);
  }

  void ReleaseTracks() {
    for (QKTrackResult& result : tracks_) QK_TOPOL_track_r_f(&result);
    // The list is emptied so that the destructor does not free the same arrays a second time.
    tracks_.clear();
  }

  // Gathers the records of every result into one, in the order they were made. When the kernel
  // has no memory for the arrays the call fails with its code: an empty tracking under success
  // would tell the caller that nothing became of its topology.
  void MergeTracks(QKTrackResult& tracking) {
    int n = 0;
    for (const QKTrackResult& result : tracks_) n += result.n_track_records;
    if (n == 0) return ReleaseTracks();
    QKTrackResult merged{};
    merged.n_track_records = n;
    merged.track_records = CopyForCaller<QKTrackRecord>(std::vector<QKTrackRecord>(n));
    merged.internal_origs = CopyForCaller<int>(std::vector<int>(n));
    merged.internal_classes = CopyForCaller<int>(std::vector<int>(n));
    merged.internal_prods = CopyForCaller<int>(std::vector<int>(n));
    int k = 0;
    // One index runs on through all the results: with 2 records in the first and 3 in the second,
    // the second starts at 2 and the merged arrays hold 5. The topology and class arrays are
    // copied, not shared, because the sources are released below.
    for (QKTrackResult& result : tracks_) {
      for (int i = 0; i < result.n_track_records; ++i, ++k) {
        const QKTrackRecord& from = result.track_records[i];
        QKTrackRecord& to = merged.track_records[k];
        to.track = from.track;
        to.n_original_topols = from.n_original_topols;
        to.n_product_topols = from.n_product_topols;
        to.original_topols =
            CopyForCaller<QK_TOPOL_t>(ArrayOf(from.n_original_topols, from.original_topols));
        to.original_classes =
            CopyForCaller<QK_CLASS_t>(ArrayOf(from.n_original_topols, from.original_classes));
        to.product_topols =
            CopyForCaller<QK_TOPOL_t>(ArrayOf(from.n_product_topols, from.product_topols));
        // A result may come without these internal arrays; its records then get 0, which keeps the
        // merged arrays in step with the records.
        merged.internal_origs[k] = result.internal_origs ? result.internal_origs[i] : 0;
        merged.internal_classes[k] = result.internal_classes ? result.internal_classes[i] : 0;
        merged.internal_prods[k] = result.internal_prods ? result.internal_prods[i] : 0;
      }
    }
    ReleaseTracks();
    // Assigned last, so a copy that fails on the way leaves the caller's tracking empty rather
    // than half filled.
    tracking = merged;
  }

  Tag input_body_ = kNullTag;
  std::optional<QMR_BODY_clean_o_t> options_;
  std::optional<QMR_BODY_simplify_geom_o_t> simplify_options_;
  Tag work_body_ = kNullTag;
  Tag prepared_body_ = kNullTag;  // The work body as the run began with it.
  std::vector<QKTrackResult> tracks_;
  bool delete_work_copy_ = true;
  std::optional<QIM_GeomSimplifier> simplifier_;
  int version_ = kLatestVersion;
};

}  // namespace
}  // namespace qmr

QMR_ERROR_code_t QMR_BODY_clean(QK_BODY_t body, const QMR_BODY_clean_o_t* options,
                                QK_BODY_t* cleaned_body, QK_TOPOL_track_r_t* tracking) {
  // Cleared before the operation exists, so a call refused at its arguments does not leave an old
  // tag that looks like a result.
  if (cleaned_body) *cleaned_body = QK_ENTITY_null;
  return qmr::ExportedOperation<qmr::QIM_BodyClean>(__func__, std::tuple(body, options),
                                                    std::tuple(cleaned_body, tracking));
}
