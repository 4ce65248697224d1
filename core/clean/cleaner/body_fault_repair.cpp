// The repair of one fault of the body check, chosen by its state.
#include <algorithm>

#include "core/clean/cleaner/body_cleaner.h"
#include "core/clean/cleaner/clean_report.h"
#include "core/frame/feature_groups.h"
#include "core/frame/group_manager.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/check_stages.h"
#include "core/kernel/memory.h"
#include "qk/check.h"
#include "qk/classes.h"
#include "qk/part.h"
#include "qk/regions.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// The full check after the body has been made manifold.
QKBodyCheckOptions ManifoldRecheckOptions() {
  // These options fix which faults can end up in the report that FixManifoldFault makes: fit,
  // self-contact, loop and nominal checks are on, while geometry, face-face, shell and structure
  // checks are off, so faults of those kinds are not listed here.
  return {.o_t_version = 5,
          .max_faults = 1000,
          .geom = QK_check_geom_no,
          .continuity = QK_check_continuity_no,
          .mesh = QK_check_mesh_no,
          .fit = QK_check_fit_yes,
          .size_box = QK_check_size_box_no,
          .self_contact = QK_check_self_contact_yes,
          .loops = QK_check_loops_yes,
          .face_face = QK_check_face_face_no,
          .shells = QK_check_shells_no,
          .structure = QK_check_structure_no,
          .nominal = QK_check_nominal_yes,
          .generation = QK_check_generation_newest,
          .states = QK_check_states_summary,
          .reserved_1 = QK_check_reserved_default};
}

}  // namespace

// The result says whether the chosen repair succeeded, not that the fault is gone, since nothing
// is checked again here. States with a case of their own are handled at once and do not pass
// through the release test below the switch.
bool BodyCleaner::FixBodyFault() {
  const int state = fault_.state;
  switch (state) {
    case QK_check_inside_out:
      return FixOrientation();
    case QK_check_corrupt:
      return FixManifoldFault();
    case QK_check_faces_clash:
      return FixFaceFaceClash();
    case QK_check_shell_disconnected:
      return FixRegionFault13828();
    case QK_check_bad_nesting:
      return FixRegionFault13835();
    case QK_check_bad_identifiers:
      return RectifyIdentifiers();
    case QK_check_laminar_edges_touch:
      return FixFacePair();
    default:
      break;
  }
  if (!BehavesFrom(Release(33, 1, 1))) return false;
  if (IsShellRepairState(state)) return RepairShellsKeepingGroups();
  // A state in neither group gives false and leaves the body alone.
  return IsNonManifoldStructureState(state) && FixManifoldFault();
}

// A body that is no sheet and has one shell in its first region is simply reversed, whatever the
// release. A sheet, or a body with several shells there, goes to the shell repair from release 26
// on and is reversed as a whole before that.
bool BodyCleaner::FixOrientation() {
  const Tag body = fault_.entity_1;
  bool is_sheet = false, several_shells = false;
  // The Body queries answer through the reference and return nonzero on failure, so the taken
  // branch is the error exit.
  if (Body::IsSheet(body, is_sheet)) return false;
  if (!is_sheet) {
    if (Body::HasSeveralShellsInFirstRegion(body, several_shells)) return false;
    if (!several_shells) return Body::ReverseOrientation(body) == QK_ERROR_none;
  }
  if (BehavesFrom(Release(26, 0))) return RepairShellsKeepingGroups();
  return Body::ReverseOrientation(body) == QK_ERROR_none;
}

bool BodyCleaner::RectifyIdentifiers() {
  int n = 0;
  QK_ENTITY_t* entities = nullptr;
  int *old_identifiers = nullptr, *new_identifiers = nullptr;
  const bool done = QK_PART_rectify_identifiers(fault_.entity_1, &n, &entities, &old_identifiers,
                                                &new_identifiers) == QK_ERROR_none;
  // The arrays are released after success and failure alike, and the old and new identifiers are
  // not passed on. The pointers start as null, so a call that fails before setting them leaves no
  // stray values here.
  FreeMemory(entities);
  FreeMemory(old_identifiers);
  FreeMemory(new_identifiers);
  return done;
}

bool BodyCleaner::FixManifoldFault() {
  if (!BehavesFrom(Release(31, 1, 8))) return false;
  // Set before the type change, because the steps below alter the body one after another and a
  // failure at any of them must not leave it half converted.
  ScopedMark mark;
  const auto repair = [&] {
    const QK_BODY_set_type_o_t type_options = QK_BODY_set_type_o_default();
    if (QK_BODY_set_type(body_, QK_BODY_type_general, &type_options) != QK_ERROR_none) return false;
    // Starts as true, so the repair goes on only if the query succeeds and also writes false.
    bool found = true;
    if (Body::HasNonShellFault(body_, found, version_) || found) return false;
    if (Body::SplitManifoldAndRecombine(body_)) return false;
    std::vector<CheckRecord> left;
    if (Body::CheckWithOptions(body_, ManifoldRecheckOptions(), left)) return false;
    // Faults that remain do not fail the repair. They have just been found on the present body, so
    // they go in with the flag off.
    if (clean_report_) AddCleanReportFaults(left, false, kNullTag);
    return true;
  };
  return mark.KeepIf(repair());
}

bool BodyCleaner::RepairShellsKeepingGroups() {
  QMR_GroupManager groups;
  // The groups on regions and shells are taken up before the repair changes those entities. The
  // records that the repair returns are then applied to them.
  if (!groups.Init(body_, {QK_CLASS_region, QK_CLASS_shell})) return false;
  ScopedMark mark;
  if (!mark.made()) return false;
  FeatureGroupRecords records;
  if (Body::RepairShells(body_, &records)) return false;
  FeatureGroupRecords unapplied;
  // This exit comes before Keep, so a shell repair that the groups could not follow is not kept
  // either.
  if (!groups.ApplyFeatureGroupsCollectFailures(records, unapplied)) return false;
  mark.Keep();
  // Only after Keep, so that the collector gets no records of a repair that was given up.
  if (options_->tracking_type == QMR_clean_tracking_full) {
    FeatureGroupRecords group_records;
    groups.AddGroupRecords(group_records);
    if (!group_records.empty()) CurrentFeatureGroupCollector().AddRecords(group_records);
  }
  return true;
}

}  // namespace qmr
