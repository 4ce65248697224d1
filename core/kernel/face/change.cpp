// The kernel rebuilds faces, and the outcome is judged.
#include "core/frame/repair_report.h"
#include "core/frame/rollback.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/conventions.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/smoothness.h"
#include "core/kernel/general.h"

namespace qmr::ToQKApi::Face {
namespace {

// Applies one change to all the faces; `mapping` is a zero for each. An outcome other than
// QK_local_ok gives `unsound`.
int ApplyChange(std::span<const Tag> faces, const int* mapping, const QK_FACE_change_t& change,
                double tolerance, QK_FACE_change_o_t options, int unsound) {
  // `options` is this function's own copy, so what is set here for the version does not reach the
  // caller's.
  SetVersionedFaceChangeOptions(options);
  ScopedTrackResult tracking;
  ScopedLocalResult result;
  // `mapping` gives each face the index of its change. There is one change, so every index must be
  // 0.
  if (int code = QK_FACE_change(Count(faces), faces.data(), mapping, 1, &change, tolerance,
                                &options, &tracking, &result))
    return code;
  // Success is judged twice: the call can return no error and still report a local status other
  // than ok, which becomes the caller's `unsound` code.
  return result.status == QK_local_ok ? QK_ERROR_none : unsound;
}

int RebuildAsBlends(std::span<const Tag> faces, const int* mapping, double tolerance,
                    const std::list<Tag>* smooth_edges, double smooth_angle, bool merge) {
  auto options = QK_FACE_change_o_default();
  options.merge = merge;
  const auto blend = QK_FACE_change_blend_default();
  // The mark has to stand before the change is made. Every return before Keep leaves it unkept,
  // and the model then rolls back to it.
  ScopedMark mark({.clear_exclusion = true});
  if (int code = ApplyChange(faces, mapping, {QK_FACE_change_kind_blend, 0, &blend}, tolerance,
                             options, kFailed))
    return code;
  // The edges can be judged only once the faces are rebuilt, and must be judged before the mark is
  // kept, so that a kink undoes the change. Null `smooth_edges` skips the test.
  if (smooth_edges && AnyEdgeKinked(*smooth_edges, smooth_angle)) return QK_ERROR_not_smooth;
  mark.Keep();
  return QK_ERROR_none;
}

// A tag that cannot be asked about does not count as dead, so a failed query alone never turns a
// good change into a refusal.
bool IsKnownDead(Tag tag) {
  bool alive;
  return IsEntityBool(tag, alive) == QK_ERROR_none && !alive;
}

// Copies the records out and then clears the kernel's report. When there is no report, `records`
// stays as the caller prepared it.
void TakeRepairReport(QK_REPORT_r_t& records) {
  QK_REPORT_t report;
  FindKernelRepairReport(report);
  if (report == QK_REPORT_null) return;
  // After a failed query the count is set to zero, so that nobody walks records that were not
  // filled in.
  if (QK_REPORT_ask(report, &records) != QK_ERROR_none) records.n_records = 0;
  ClearReport(report);
}

}  // namespace

int ChangeFaces(std::span<const Tag> faces, double tolerance, const std::list<Tag>* smooth_edges,
                double smooth_angle, bool merge) {
  KernelArray<int> mapping;
  // Faces left unchanged for want of memory are no success, so the caller hears the kernel's code.
  if (int code = mapping.Allocate(Count(faces))) return code;
  return RebuildAsBlends(faces, mapping.data(), tolerance, smooth_edges, smooth_angle, merge);
}

int ChangeSingleFace(Tag face, double tolerance, const std::list<Tag>* smooth_edges,
                     double smooth_angle, bool require_bsurf) {
  // The class of the surface is asked for only with `require_bsurf`. A class that cannot be found
  // counts as a mismatch, and either way the function leaves before a mark is set or the face is
  // touched.
  if (QK_CLASS_t surf_class;
      require_bsurf && (AskSurfClass(face, surf_class) || surf_class != QK_CLASS_bsurf))
    return kFailed;
  const int mapping = 0;
  return RebuildAsBlends({&face, 1}, &mapping, tolerance, smooth_edges, smooth_angle,
                         /*merge=*/false);
}

// Unlike the rebuilding as blends, this applies a change of kind none, so the held edges and
// vertices in the options are what steers the result. The order matters: change, look for lost
// faces, take the report, settle the mark.
int ChangeFacesWithReport(std::span<const Tag> faces, double tolerance, bool make_mark,
                          const QK_held_edges_t* held_edges, const QK_vertex_data_t* held_vertices,
                          QK_REPORT_r_t* report, bool avoid_clashes) {
  auto options = QK_FACE_change_o_default();
  options.behaviour = QK_FACE_change_behaviour_current;
  if (avoid_clashes) {
    options.check_face_face = QK_check_face_face_yes;
    options.clashes = QK_local_clashes_avoid;
  }
  if (held_edges) options.held_edges = *held_edges;
  if (held_vertices) options.held_vertices = *held_vertices;
  if (report) {
    // Emptied at the start, so the caller gets no records, and not stale ones, when the kernel
    // leaves no report.
    options.report = QK_FACE_change_report_yes;
    *report = {};
  }

  ScopedMark mark({.clear_exclusion = true, .wanted = make_mark});
  const std::vector<int> mapping(faces.size());
  int code = ApplyChange(faces, mapping.data(), {QK_FACE_change_kind_none, 0, nullptr}, tolerance,
                         options, QK_ERROR_face_change_refused);
  // The kernel may call a change sound although it used up one of the faces, so each tag is asked
  // whether it still lives. Before 30.0.1 such a loss passes as success.
  if (code == QK_ERROR_none && BehaviourFrom(30, 0, 1) && std::ranges::any_of(faces, IsKnownDead))
    code = QK_ERROR_face_change_refused;
  // Taken on failure as well, since the records may tell why the change was refused.
  if (report) TakeRepairReport(*report);
  mark.KeepIf(code == QK_ERROR_none);
  return code;
}

int ChangeFace(Tag face, double tolerance, bool make_mark, const QK_held_edges_t* held_edges,
               const QK_vertex_data_t* held_vertices, QK_REPORT_r_t* report) {
  return ChangeFacesWithReport({&face, 1}, tolerance, make_mark, held_edges, held_vertices, report,
                               /*avoid_clashes=*/false);
}

}  // namespace qmr::ToQKApi::Face
