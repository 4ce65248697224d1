/*
 * Cleans one sheet body, in place or as a copy. SetArguments checks and stores the options,
 * chooses the work body and builds the boundary remover and the simplifier; Run depends on all of
 * these and must come after it. Run prepares the curves and precisions, passes the body through
 * the body cleaner and writes the tracking. The passes share `work_body_`, whose tag can change on
 * the way. Until Run reaches its end, a work copy belongs to this object and is deleted with it.
 */
#include "core/clean/sheet/clean_sheet_operation.h"

#include "core/algo/replace/fin_curve.h"
#include "core/algo/topology/small_repairs.h"
#include "core/clean/cleaner/body_cleaner.h"
#include "core/clean/cleaner/clean_report.h"
#include "core/clean/sheet/boundary/face_boundary_remover.h"
#include "core/features/entities/small_entity_remover.h"
#include "core/frame/feature_groups.h"
#include "core/frame/finite_tolerances.h"
#include "core/frame/option_layouts.h"
#include "core/frame/report_writers.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/conventions.h"
#include "core/kernel/curve.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/memory.h"
#include "core/kernel/topol.h"
#include "core/report/argument_list.h"
#include "core/simplify/curve/spcurves.h"
#include "core/simplify/geom_simplifier.h"
#include "qk/attachment.h"

namespace qmr {

using namespace ToQKApi;

namespace {

// The small-entity remover fits new geometry no looser than this.
constexpr double kMostFittingTolerance = 5e-7;
constexpr double kFittingShareOfLength = 0.1;
// These two only fill the size fields of removals that CleanWithBodyCleaner switches off.
constexpr double kUnusedFeatureSize = 1e-6;
constexpr double kUnusedGashAspect = 0.1;

// Asks in order whether the tag is a body, outside a compound, free of facets where the version
// demands it, and a sheet. A kernel question that fails counts as a wrong entity.
int CheckSheet(Tag sheet) {
  bool is_body = false, in_compound = false;
  if (IsBody(sheet, is_body) || !is_body || Topol::IsInCompoundBody(sheet, in_compound))
    return QMR_ERROR_wrong_entity;
  if (in_compound) return QMR_ERROR_compound_body;
  // Bodies of facets, or of facets and surfaces, are refused by releases before 33.1.1.
  if (!VersionAtLeast(BehaviourVersion(), Release(33, 1, 1))) {
    bool facets = false;
    if (Body::IsGeomCategory2Or3(sheet, facets)) return QMR_ERROR_wrong_entity;
    if (facets) return kRestrictedGeometry;
  }
  bool is_sheet = false;
  if (Body::IsSheet(sheet, is_sheet) || !is_sheet) return QMR_ERROR_wrong_entity;
  return QMR_ERROR_no_errors;
}

// A value other than basic or full gives no flags, so nothing is collected for it.
int CollectorFlags(int tracking_type) {
  switch (tracking_type) {
    case QMR_clean_tracking_basic:
      return FeatureGroupCollector::kTopologyChanges;
    case QMR_clean_tracking_full:
      return FeatureGroupCollector::kTopologyChanges | FeatureGroupCollector::kGeometryChanges;
    default:
      return 0;
  }
}

// Puts each SP-curve of a fin, where it can, on a single B-curve within the tolerance.
void SimplifyFinSPCurves(Tag body, double tolerance) {
  std::vector<Tag> fins;
  Body::AskFins(body, fins);
  for (Tag fin : fins) {
    Tag curve = kNullTag;
    QK_CLASS_t curve_class = QK_CLASS_null;
    if (Fin::AskCurve(fin, curve) || curve == kNullTag || AskClass(curve, curve_class) ||
        curve_class != QK_CLASS_spcurve)
      continue;
    Tag simpler = kNullTag;
    if (!SimplifySPCurve(curve, simpler, tolerance) || simpler == kNullTag) continue;
    Tag oriented = kNullTag;
    bool same_sense = true;
    // The attachment below takes no sense, so for a fin that runs against its curve the new curve
    // itself must be reversed. The forward one is deleted once the reversed copy is made, and if
    // that fails the fin keeps its SP-curve.
    if (Fin::AskOrientedCurve(fin, oriented, same_sense) == 0 && !same_sense) {
      Tag reversed = kNullTag;
      const int code = Curve::MakeReversed(simpler, reversed);
      DeleteEntity(simpler);
      if (code || reversed == kNullTag) continue;
      simpler = reversed;
    }
    Interval interval;
    // One curve is always left over: the old one after a successful attachment, otherwise the new
    // one. The old one may go only after the fin has let go of it.
    if (Curve::AskInterval(simpler, interval) == 0 &&
        AttachFinCurveUnchecked(fin, simpler, interval) == 0) {
      DeleteEntity(curve);
    } else {
      DeleteEntity(simpler);
    }
  }
}

}  // namespace

QIM_BodyCleanSheet::QIM_BodyCleanSheet(bool nested) : QIM_API(nested, true) {}

// Clears away the copy of a clean that did not finish. The comparison with `sheet_` protects the
// caller's own body when the work is done in place, and the check for life covers a copy that has
// already gone. Exceptions are kept in because one leaving a destructor would end the program.
QIM_BodyCleanSheet::~QIM_BodyCleanSheet() {
  DropExceptions([&] {
    if (delete_work_copy_ && work_body_ != kNullTag && work_body_ != sheet_) {
      bool alive = false;
      if (IsEntityBool(work_body_, alive) == 0 && alive)
        Insist([&] { return DeleteEntity(work_body_); });
    }
  });
}

int QIM_BodyCleanSheet::SetArguments(Tag sheet, const QMR_BODY_clean_sheet_o_t* given) {
  options_ = UpgradeOptions(given);
  if (!options_ || !UpgradeNested(options_->simplify_geometry_options, simplify_options_,
                                  UpgradeSimplifyGeomOptions))
    return QMR_ERROR_bad_value;
  // Journaled before the sheet is checked, so a call refused for its sheet or its tolerances is
  // still on record. Options that cannot be upgraded return before this.
  JournalArguments([&](ArgumentList& in) { in.Body("sheet", sheet).Record(*options_); });
  RefuseIfError(CheckSheet(sheet));
  RefuseUnlessFinite({options_->min_length, options_->spike_tolerance, options_->tolerance,
                      options_->repair_tolerance, options_->angular_tolerance});
  if (const QMR_BODY_simplify_geom_o_t* o = options_->simplify_geometry_options)
    RefuseUnlessFinite({o->tolerance, o->normal_tolerance});
  if (int code = ApplyRequestedVersion(options_->qmr_version)) return code;

  const QMR_BODY_clean_sheet_o_t& o = *options_;
  sheet_ = sheet;
  work_body_ = sheet;
  // A failed copy is not reported here. The null tag stays in `work_body_`, and Run answers it
  // with QMR_ERROR_cant_clean_body.
  if (o.clean_copy != QMR_ENTITY_copy_input_no && CopyEntity(sheet, work_body_) != 0)
    work_body_ = kNullTag;
  prepared_body_ = work_body_;
  delete_work_copy_ = true;
  remover_ = std::make_unique<FaceBoundaryFeatureRemover>(
      work_body_, o.tolerance, o.use_repair_tolerance, o.repair_tolerance, o.angular_tolerance,
      o.min_length, o.spike_tolerance, o.clean_report != QMR_clean_report_no);
  // Read after the requested version has been applied and kept for the whole clean, so that Run
  // and CleanWithBodyCleaner choose their steps by the same one.
  version_ = BehaviourVersion();
  simplifier_ = std::make_unique<QIM_GeomSimplifier>(version_);
  if (const QMR_BODY_simplify_geom_o_t* simplify = o.simplify_geometry_options)
    SetUpSimplifier(*simplify);
  return QMR_ERROR_no_errors;
}

int QIM_BodyCleanSheet::Run() {
  const QMR_BODY_clean_sheet_o_t& o = *options_;
  // What an earlier clean left unreported is no fault of this sheet.
  if (!IsNested()) {
    CleanReportList().clear();
    CleanReportEntitySet().clear();
  }
  bool corrupt = true;
  // A missing copy, a check that fails and a fault that is found all end the same way. The copy is
  // deleted and its tag cleared, so the destructor has nothing left to do; a sheet worked on in
  // place is left standing.
  if (work_body_ == kNullTag || Body::HasNonShellFault(work_body_, corrupt, version_) || corrupt) {
    if (work_body_ != sheet_ && work_body_ != kNullTag) DeleteEntity(work_body_);
    work_body_ = kNullTag;
    ReportError(QMR_ERROR_cant_clean_body, QMR_ERROR_mild);
    return QMR_ERROR_cant_clean_body;
  }
  QK_SESSION_set_check_self_int(o.remove_self_intersections);
  QK_SESSION_set_check_continuity(o.remove_discontinuity);
  if (o.preserve_nominal_geom) QK_BODY_set_curve_nmnl_state(work_body_, QK_nominal_curves_on);
  FeatureGroupCollector& collector = CurrentFeatureGroupCollector();
  if (o.tracking_type != QMR_clean_tracking_no) collector.SetFlags(CollectorFlags(o.tracking_type));

  // Before 28.0.0 the boundary's small features went first, and the gaps of its loops last.
  const bool newer = VersionAtLeast(version_, Release(28, 0));
  // In the newer order spikes and short edges wait for CleanWithBodyCleaner, whose small-entity
  // remover gets the same options.
  if (newer) {
    SimplifyFinSPCurves(work_body_, o.min_length);
    OptimiseLaminarPrecisions(work_body_, o.tolerance, version_);
  } else {
    simplifier_->SimplifyBodyFaces(work_body_, o.tolerance);
    SimplifyFinSPCurves(work_body_, o.min_length);
    if (o.remove_small_edges) remover_->RemoveSmallFeatures();
    OptimiseLaminarPrecisions(work_body_, o.tolerance, version_);
    if (o.remove_spikes) {
      remover_->RemoveLoopSpikes();
      remover_->RemoveEdgeSpikes();
    }
  }
  std::vector<QKTrackResult> tracks;
  CleanWithBodyCleaner(tracks);
  // The cleaner may have left its result under another tag, so the remover must learn it before it
  // closes any gaps.
  remover_->SetBody(work_body_);
  if (!newer) remover_->CloseLoopGaps();

  if (o.tracking_type != QMR_clean_tracking_no) {
    for (QKTrackResult& track : tracks) {
      // The records are taken out of the track before it is released. Tracks come back whatever
      // the tracking type, so the other branch has to release them too.
      collector.AddKernelTrackRecords(track);
      ReleaseTrackResult(track);
    }
    WriteFeatureGroupsToReport(collector.records());
  } else {
    for (QKTrackResult& track : tracks) ReleaseTrackResult(track);
  }
  // Cleared only here, so an exception in any earlier step still lets the destructor delete the
  // copy. From now on the body is the caller's.
  delete_work_copy_ = false;
  return QMR_ERROR_no_errors;
}

bool QIM_BodyCleanSheet::MoveBodiesToWorkPartition() {
  // Having no work body counts as success, since there is nothing to move.
  return work_body_ == kNullTag || GetRollbackHandler().MoveBodiesToWorkPartition(work_body_);
}

void QIM_BodyCleanSheet::ReturnResults(Tag body) {
  JournalResults([&](ArgumentList& out) { out.Body("body", body); });
}

void QIM_BodyCleanSheet::ReportFaults() const {
  if (options_->clean_report != QMR_clean_report_no) AddBodyFaultRecords();
}

void QIM_BodyCleanSheet::SetUpSimplifier(const QMR_BODY_simplify_geom_o_t& simplify) {
  WriteCleanSimplifierSettings(*simplifier_, simplify, /*rational=*/false);
}

// Translates the sheet's options into those of the body cleaner and of the small-entity remover,
// runs the two together and takes over the resulting body.
void QIM_BodyCleanSheet::CleanWithBodyCleaner(std::vector<QKTrackResult>& tracks) {
  const QMR_BODY_clean_sheet_o_t& o = *options_;
  QMR_BODY_clean_o_t clean = QMR_BODY_clean_o_default();
  clean.qmr_version = QMR_version_latest;
  clean.remove_small_edges = o.remove_small_edges;
  clean.min_length = o.min_length;
  clean.tolerance = o.tolerance;
  clean.use_repair_tolerance = o.use_repair_tolerance;
  clean.repair_tolerance = o.repair_tolerance;
  clean.remove_self_intersections = o.remove_self_intersections;
  clean.self_int_repair = o.self_int_repair;
  clean.remove_discontinuity = o.remove_discontinuity;
  clean.suppress_surf_modification = o.suppress_surf_modification;
  clean.preserve_nominal_geom = o.preserve_nominal_geom;
  clean.angular_tolerance = o.angular_tolerance;
  clean.clean_fa_fa_error = QK_LOGICAL_false;
  clean.simplify = o.simplify;
  clean.simplify_geometry_options = o.simplify_geometry_options;
  clean.clean_to_blends = o.clean_to_blends;
  clean.clean_nmnl_geom = o.clean_nmnl_geom;
  clean.clean_copy = o.clean_copy;
  // Basic tracking is asked for whatever the caller chose; Run decides whether the tracks are used
  // or just released.
  clean.tracking_type = QMR_clean_tracking_basic;
  clean.clean_report = o.clean_report;
  clean.shared_pmark = 0;

  // The general tolerance stands in when the caller has not switched the repair tolerance on.
  const double repair_tolerance = o.use_repair_tolerance ? o.repair_tolerance : o.tolerance;
  QMR_BODY_remove_small_entity_o_t small = QMR_BODY_remove_small_entity_o_default();
  small.qmr_version = QMR_version_latest;
  small.remove_spikes = o.remove_spikes;
  small.spike_tolerance = o.spike_tolerance;
  small.remove_small_edges = o.remove_small_edges;
  small.min_length = o.min_length;
  small.remove_small_faces = QK_LOGICAL_false;
  small.face_size = kUnusedFeatureSize;
  // Sliver faces are removed without the caller asking, at the general tolerance. Small faces,
  // edge pinches and gashes are never removed here.
  small.remove_sliver_faces = QK_LOGICAL_true;
  small.sliver_tolerance = o.tolerance;
  small.remove_edge_pinches = QK_LOGICAL_false;
  small.edge_pinch_tolerance = kUnusedFeatureSize;
  small.remove_gashes = QK_LOGICAL_false;
  small.gash_width_bound = kUnusedFeatureSize;
  small.gash_aspect_bound = kUnusedGashAspect;
  small.heal_wound = VersionAtLeast(version_, Release(32, 0, 7)) ? QMR_EDGE_heal_wound_yes
                                                                 : QMR_EDGE_heal_wound_no;
  // The 5e-7 limit holds for the first term only. With a repair tolerance and a least length of
  // 1e-5 the terms are 5e-7 and 1e-6, so 1e-6 is used; with both at 1e-6 they are 5e-7 and 1e-7,
  // and 5e-7 wins.
  small.fitting_tolerance =
      std::max(std::min(repair_tolerance, kMostFittingTolerance),
               kFittingShareOfLength * std::min(o.min_length, repair_tolerance));

  SmallEntityRemover remover(work_body_, &small, repair_tolerance, version_);
  Tag cleaned = kNullTag;
  {
    // The block ends the cleaner's life before the bodies are exchanged below. The remover is
    // declared outside it because the cleaner holds its address.
    BodyCleaner cleaner(work_body_, &clean, simplifier_.get(), &remover, version_, &tracks,
                        o.remove_spikes != QK_LOGICAL_false);
    cleaner.Run();
    cleaned = cleaner.body();
  }
  if (o.clean_copy == QMR_ENTITY_copy_input_no) {
    // In place, a successful transplant leaves the result under the tag that the caller passed in.
    // If it fails, the cleaned body's own tag is taken instead, so the result can differ from
    // `sheet_`.
    if (Body::TransplantBody(work_body_, cleaned) != 0) work_body_ = cleaned;
  } else {
    work_body_ = cleaned;
  }
}

}  // namespace qmr
