/*
 * Drives the repair of one face. A check gathers records into faults_, each in turn becomes
 * fault_, and FixFault picks a fixer from its state. The surface pass and the two face-check
 * passes go through HandleFault, while Run has its own loop that checks again after each round and
 * narrows the check options. Failures collect in unfixed_faults_, and previous_faults_ keeps the
 * last list so that Run can tell when a repair changed nothing. The loops walk a copy of faults_,
 * so they do not depend on that member staying as it was.
 */
#include "core/clean/facefix/remove_face_errors.h"

#include <algorithm>

#include "core/algo/edge/shrink_precision.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/clean/cleaner/clean_report.h"
#include "core/clean/edgefix/remove_edge_errors.h"
#include "core/clean/facefix/fault_states.h"
#include "core/frame/feature_groups.h"
#include "core/frame/version.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/face.h"
#include "core/kernel/geom.h"
#include "core/kernel/vertex.h"

namespace qmr {

namespace {

constexpr int kFewestCheckFaults = 5;
constexpr int kCheckFaultsWithoutEdgeCount = 1000;
constexpr int kMostSurfaceFaults = 20;
// Precisions are tightened after a repair to this multiple of the curves' spread, not below the
// floor.
constexpr double kPrecisionFactor = 3.0;
constexpr double kPrecisionFloor = 1e-6;

bool SortsFaults(int version) { return VersionAtLeast(version, Release(15, 0)); }

// Allows two faults for each edge, but at least five: a face of 2 edges gets 5, one of 10 edges
// gets 20. If the edges cannot be counted, the limit is 1000.
int MaxFaceCheckFaults(Tag face) {
  int edges = 0;
  if (ToQKApi::Face::CountEdges(face, edges) != 0) return kCheckFaultsWithoutEdgeCount;
  return std::max(2 * edges, kFewestCheckFaults);
}

// The faults whose order matters most: the loops as a whole, then fins that touch.
int FaultPriority(const CheckRecord& fault) {
  constexpr int kLoopsPriority = 500, kTouchPriority = 450, kOtherPriority = 100;
  if (fault.state == QK_check_bad_loops) return kLoopsPriority;
  if (fault.state == QK_check_fins_touch) return kTouchPriority;
  return kOtherPriority;
}

// Strictly greater, so the higher priority sorts first and records of equal priority keep their
// order under std::stable_sort.
bool FaultPriorityBefore(const CheckRecord& a, const CheckRecord& b) {
  return FaultPriority(a) > FaultPriority(b);
}

// Has to name the same states that FaultPriority ranks above kOtherPriority. A state ranked there
// but missing here would not be moved at all.
bool IsLoopOrTouch(int state) {
  return state == QK_check_fins_touch || state == QK_check_bad_loops;
}

}  // namespace

RemoveFaceErrors::RemoveFaceErrors(Tag face, Tag body, const QMR_BODY_clean_o_t* options,
                                   bool remove_spikes, int version,
                                   std::vector<QKTrackResult>* tracks)
    : face_(face),
      options_(options),
      remove_spikes_(remove_spikes),
      tracks_(tracks),
      version_(version),
      body_(body) {
  // Needs face_ to be set already, because the fault limit comes from the face's edge count.
  ResetCheckOptions();
  // Used where a fixer may work at the repair tolerance; code that reads options_->tolerance
  // directly ignores this choice.
  tolerance_ = options_->use_repair_tolerance ? options_->repair_tolerance : options_->tolerance;
}

void RemoveFaceErrors::ResetCheckOptions() {
  check_options_ = QK_FACE_check_o_default();
  check_options_.max_faults = MaxFaceCheckFaults(face_);
  // Runs before the two assignments below, so those two hold whatever the version sets.
  SetVersionedFaceCheckOptions(check_options_);
  check_options_.geom = QK_check_geom_lazy;
  check_options_.nominal = QK_check_nominal_yes;
}

// The key alone counts: an edge stored with an empty fault list has been handled too.
bool RemoveFaceErrors::UseCachedEdgeFaults(Tag edge, const EdgeFaultCache& cache) {
  return cache.contains(edge);
}

void RemoveFaceErrors::FixEdges(EdgeFaultCache& cache, std::vector<Tag>* learnt) {
  std::vector<Tag> edges;
  ToQKApi::Face::AskEdges(face_, edges);
  for (Tag edge : edges) {
    if (UseCachedEdgeFaults(edge, cache)) continue;
    RemoveEdgeErrors fixer(edge, options_, version_, tracks_);
    fixer.Run();
    // Stored even when no fault remains, so that a neighbouring face sharing this edge skips it.
    cache[edge] = fixer.remaining_faults();
    if (learnt) learnt->push_back(edge);
  }
}

// Appends to faults_, so callers empty it between checks. A failing check clears the whole list,
// which the callers then treat like a face without faults.
void RemoveFaceErrors::CheckAndCollect(bool sort) {
  std::vector<CheckRecord> found;
  const int code = ToQKApi::Face::CheckWithOptions(face_, check_options_, found);
  faults_.insert(faults_.end(), found.begin(), found.end());
  if (code != 0) {
    faults_.clear();
    return;
  }
  if (sort && faults_.size() >= 2) SortFaults(faults_);
}

// Only the faults of the loops and of touching fins move, among the places that they hold.
void RemoveFaceErrors::SortFaults(std::vector<CheckRecord>& faults) {
  std::vector<size_t> places;
  std::vector<CheckRecord> movers;
  for (size_t i = 0; i < faults.size(); ++i) {
    if (!IsLoopOrTouch(faults[i].state)) continue;
    places.push_back(i);
    movers.push_back(faults[i]);
  }
  std::stable_sort(movers.begin(), movers.end(), FaultPriorityBefore);
  for (size_t i = 0; i < places.size(); ++i) faults[places[i]] = movers[i];
}

bool RemoveFaceErrors::IsKnownUnfixed(const CheckRecord& fault) const {
  return std::ranges::any_of(
      unfixed_faults_, [&](const CheckRecord& known) { return CheckRecordsEqual(known, fault); });
}

// Only HandleFault calls this; Run calls FixFault directly and so leaves the precisions alone.
void RemoveFaceErrors::AfterFixed() {
  if (VersionAtLeast(version_, Release(34, 0)))
    FixFaceEdgeAndVertexPrecisions(face_, kPrecisionFactor, kPrecisionFloor);
}

bool RemoveFaceErrors::HandleFault(const CheckRecord& fault) {
  // Set before the fixer runs, since a fixer clears it to keep its fault off the unfixed list.
  report_unfixed_ = true;
  fault_ = fault;
  if (FixFault()) {
    AfterFixed();
    return true;
  }
  // Records fault_ rather than the argument, because a fixer may have updated it, as
  // FixSurfSelfIntByKernel does with a stale surface tag.
  if (report_unfixed_) unfixed_faults_.push_back(fault_);
  return false;
}

void RemoveFaceErrors::RemoveSurfaceErrs() {
  Tag surf = kNullTag;
  if (ToQKApi::Face::AskSurf(face_, surf) == 0)
    ToQKApi::Geom::Check(surf, faults_, kMostSurfaceFaults, false, false);
  fault_count_ = static_cast<int>(faults_.size());
  for (const CheckRecord fault : std::vector(faults_)) {
    if (IsKnownUnfixed(fault)) continue;
    // A false answer with report_unfixed_ cleared means that the fixer wants no report, so that
    // case is skipped like a repaired one.
    if (HandleFault(fault) || !report_unfixed_) continue;
    if (options_->clean_report != QMR_clean_report_no)
      AddCleanReportRecord({.flag = true, .fault = fault_, .code = face_});
  }
  previous_faults_ = std::exchange(faults_, {});
}

// Pass 0 looks at the geometry with loops and self-contact off; pass 1 turns geometry off and asks
// for continuity and fit. The second branch does not set loops or self_contact, so they stay as
// pass 0 left them unless the versioned options change them.
void RemoveFaceErrors::SetPassCheckOptions(int pass) {
  SetVersionedFaceCheckOptions(check_options_);
  if (pass == 0) {
    check_options_.geom = QK_check_geom_lazy;
    check_options_.continuity = QK_check_continuity_no;
    check_options_.fit = QK_check_fit_no;
    check_options_.size_box = QK_check_size_box_no;
    check_options_.self_contact = QK_check_self_contact_no;
    check_options_.loops = QK_check_loops_no;
  } else {
    check_options_.geom = QK_check_geom_no;
    check_options_.continuity = QK_check_continuity_yes;
    check_options_.fit = QK_check_fit_yes;
    check_options_.size_box = QK_check_size_box_no;
  }
}

// The second pass is for smoothness alone: any other first fault is left to later work.
static bool IsSmoothnessFault(int state) {
  // Relies on the numeric order of the kernel's state codes between these two ends.
  return state == QK_check_not_smooth ||
         (state >= QK_check_tangent_break && state <= QK_check_kink_at_point);
}

void RemoveFaceErrors::RemoveFaceCheckErrs() {
  const bool sort = SortsFaults(version_);
  ResetCheckOptions();
  for (int pass = 0; pass < 2; ++pass) {
    SetPassCheckOptions(pass);
    CheckAndCollect(sort);
    // Only the first fault decides: if it is of another kind, the whole list is dropped,
    // smoothness faults behind it included.
    if (pass == 1 && !faults_.empty() && !IsSmoothnessFault(faults_.front().state)) {
      faults_.clear();
      continue;
    }
    if (faults_.empty()) continue;
    fault_count_ = static_cast<int>(faults_.size());
    for (const CheckRecord fault : std::vector(faults_))
      if (!IsKnownUnfixed(fault)) HandleFault(fault);
    previous_faults_ = std::exchange(faults_, {});
  }
}

// Compares the first fault of the last list only. For the four states below the position counts as
// well: with a tolerance of 0.01, the same entities at a fault 0.02 away make a new fault.
bool RemoveFaceErrors::RepeatsPreviousFault(const CheckRecord& fault) const {
  if (previous_faults_.empty()) return false;
  const CheckRecord& before = previous_faults_.front();
  if (fault.state != before.state || fault.entity_1 != before.entity_1 ||
      fault.entity_2 != before.entity_2)
    return false;
  switch (fault.state) {
    case QK_check_fins_touch:
    case QK_check_self_intersecting:
    case QK_check_degenerate:
    case QK_check_missing_vertex:
      return VectorDistance(fault.position, before.position) <= options_->tolerance;
    default:
      return true;
  }
}

// Switches options off and never on. After bad loops the self-contact check goes too, then the
// case falls through to what touching fins turn off.
void RemoveFaceErrors::RelaxCheckAfter(int state) {
  switch (state) {
    case QK_check_bad_loops:
      check_options_.self_contact = QK_check_self_contact_no;
      [[fallthrough]];
    case QK_check_fins_touch:
      check_options_.fit = QK_check_fit_no;
      check_options_.continuity = QK_check_continuity_no;
      check_options_.geom = QK_check_geom_no;
      return;
    case QK_check_self_intersecting:
    case QK_check_degenerate:
    case QK_check_bad_geometry:
      return;
    default:
      if (!IsSmoothnessFault(state)) check_options_.continuity = QK_check_continuity_no;
      check_options_.geom = QK_check_geom_no;
  }
}

// Does not reset the options first: those not assigned here keep what the constructor or an
// earlier pass left, unless the versioned options set them.
void RemoveFaceErrors::Run() {
  const bool sort = SortsFaults(version_);
  SetVersionedFaceCheckOptions(check_options_);
  check_options_.geom = QK_check_geom_no;
  check_options_.continuity = QK_check_continuity_no;
  check_options_.fit = QK_check_fit_faces;
  for (int round = 0; round < max_rounds_; ++round) {
    if (stop_) return;
    CheckAndCollect(sort);
    if (faults_.empty()) return;
    const CheckRecord first = faults_.front();
    // The same first fault again means that the last round did not cure it. It is recorded, then
    // either the check that finds it is turned off or the run ends.
    if (round > 0 && RepeatsPreviousFault(first)) {
      unfixed_faults_.push_back(first);
      if (IsSmoothnessFault(first.state)) {
        check_options_.continuity = QK_check_continuity_no;
        check_options_.geom = QK_check_geom_no;
      } else if (first.state == QK_check_self_intersecting || first.state == QK_check_degenerate ||
                 first.state == QK_check_bad_geometry) {
        check_options_.geom = QK_check_geom_no;
      } else {
        stop_ = true;
        return;
      }
      // previous_faults_ is kept here, so the next round is still compared with the older list.
      // This round counts towards max_rounds_ all the same.
      faults_.clear();
      continue;
    }
    fault_count_ = static_cast<int>(faults_.size());
    for (const CheckRecord fault : std::vector(faults_)) {
      // Each fault is reported unless its own fixer says otherwise: a flag left cleared by the
      // fixer of an earlier fault would hide the later faults that stay unfixed from the report.
      report_unfixed_ = true;
      fault_ = fault;
      if (!FixFault() && report_unfixed_) unfixed_faults_.push_back(fault_);
    }
    RelaxCheckAfter(first.state);
    previous_faults_ = std::exchange(faults_, {});
  }
}

// Works on fault_, which the caller must have set. Surface geometry details are taken out first,
// before the switch sees the state.
bool RemoveFaceErrors::FixFault() {
  const int state = fault_.state;
  if (IsSurfaceGeometryDetail(state)) return RemoveSurfGeomErrs();
  switch (state) {
    case QK_check_missing_geometry:
      return RemoveCoincidentEdgesErrs();
    case QK_check_fins_touch:
      return RemoveBrokenLoopErrs();
    case QK_check_self_intersecting:
      return FixSelfIntersection();
    case QK_check_degenerate:
      return RemoveDegenerateSurfErrs();
    case QK_check_bad_geometry:
      return RemoveSurfGeomErrs();
    case QK_check_outside_size_box:
    case QK_check_failed:
    case QK_check_loops_unanalysable:
      unfixed_faults_.push_back(fault_);
      // Run reads this at the start of its next round, so the remaining faults of the current
      // round are still tried.
      stop_ = true;
      return false;
    case QK_check_vertex_off_face: {
      if (VersionBefore(version_, Release(26, 0))) return RemoveConeApexErrs();
      const Tag vertex = fault_.entity_2;
      bool isolated = false;
      // An isolated vertex is moved straight away; any other must first have its geometry
      // repaired. If any step fails, the cone and spun surface repair of the face is tried
      // instead.
      if (ToQKApi::Vertex::IsIsolated(vertex, isolated) == 0 &&
          (isolated || RepairEntityGeometry(vertex, tolerance_, false, true, false)) &&
          MoveVertexOntoFaceSurf(fault_.entity_1, vertex, tolerance_))
        return true;
      return RemoveConesSpunsErrs(fault_.entity_1);
    }
    case QK_check_edge_off_face:
      return RemoveEdgeOfFaceErrs();
    case QK_check_bad_loop_layout:
      return RemoveLoopErrs();
    case QK_check_missing_vertex:
      return RemoveFaultPointErrs();
    case QK_check_bad_loops:
      return RemoveFaceSurfErrs();
    case QK_check_not_smooth:
      return RemoveSurfDiscontinuityErrs();
    case QK_check_close_knots_u:
      return TrimBSurfAtFaultParam(true);
    case QK_check_close_knots_v:
      return TrimBSurfAtFaultParam(false);
    case QK_check_tangent_break:
      return RemoveSurfG1Errs();
    default:
      if (state >= QK_check_crease_along_u && state <= QK_check_kink_at_point)
        return ReplaceFaceSurfErrs();
      // A state without a fixer leaves report_unfixed_ set, so the caller records the fault as
      // unfixed.
      return false;
  }
}

// The recheck mark and the clean report are updated at every tracking level; the feature record is
// added only under full tracking.
void RemoveFaceErrors::ReportFaceReplaced(Tag face, const std::vector<Tag>& new_faces) {
  MarkEntityForRecheck(face);
  PurgeRelativesFromCleanReport();
  AddCleanReportEntities(new_faces);
  if (options_->tracking_type != QMR_clean_tracking_full) return;
  FeatureGroupRecord record{.kind = kKindReplaced,
                            .originals = {face},
                            .original_classes = {QK_CLASS_face},
                            .products = new_faces};
  CurrentFeatureGroupCollector().Add(record);
}

void RemoveFaceErrors::AddNewFaces(const std::vector<Tag>& faces) {
  // Returns early so that a repair without new faces does not raise made_new_faces_.
  if (faces.empty()) return;
  made_new_faces_ = true;
  new_faces_.insert(new_faces_.end(), faces.begin(), faces.end());
}

}  // namespace qmr
