// Filling holes, lofting and uniting.
#include "core/frame/rollback.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/body.h"
#include "core/kernel/conventions.h"
#include "qk/boolean.h"
#include "qk/fill_hole.h"
#include "qk/loft.h"

namespace qmr::ToQKApi::Body {
namespace {

constexpr int kUnionRefused = 5105;

// Sets the type only if the union has changed it, so a target that kept its type is not edited
// again.
int RestoreType(Tag body, int former_type) {
  int type;
  if (int code = AskType(body, type)) return code;
  return type == former_type ? QK_ERROR_none : SetType(body, former_type);
}

// `type` is what the target is to be afterwards, or unspecified.
int UniteUnderMark(Tag target, std::span<const Tag> tools, int type) {
  ScopedMark mark;
  if (!mark.made()) return QK_ERROR_no_mark;
  QK_BODY_boolean_o_t options = QK_BODY_boolean_o_default();
  SetVersionedBooleanOptions(options);
  ScopedTrackResult tracking;
  KernelResult<QK_boolean_r_t, QK_boolean_r_f> result;
  if (int code = CallOn(QK_BODY_boolean_2, target, Count(tools), tools.data(), &options, &tracking,
                        &result))
    return code;

  int code = QK_ERROR_none;
  // A refused union arrives as a status of a call that itself succeeded, so the code checked above
  // does not show it. After the rollback there is no type to restore, hence the else.
  if (result.status == QK_boolean_failed) {
    mark.RollBack();
    code = kUnionRefused;
  } else if (type != QK_BODY_type_unspecified) {
    code = RestoreType(target, type);
  }
  mark.Release();
  // Tidying up only: its code is dropped, so a failure to share geometry does not make a good
  // union look failed. It also runs after a refusal, on the target as rolled back.
  ShareGeom(target, /*check=*/false);
  return code;
}

}  // namespace

int FillHole(Tag body, std::span<const Tag> edges, Tag sheet, double tolerance) {
  QK_BODY_fill_hole_o_t options = QK_BODY_fill_hole_o_default();
  options.sheet = sheet;
  ScopedTrackResult tracking;
  int status = QK_fill_hole_ok;
  KernelArray<Tag> faces;
  if (int code = CallOn(QK_BODY_fill_hole, body, Count(edges), edges.data(), tolerance, &options,
                        &tracking, &status, faces.count_out(), faces.out()))
    return code;
  // Any other status leaves the hole open, which the caller must not take for a filled one.
  return status == QK_fill_hole_ok ? QK_ERROR_none : kFailed;
}

int MakeLoftedBody(std::span<const Tag> profiles, std::span<const Tag> start_vertices,
                   std::span<const Tag> guides, Tag& body, int& status,
                   bool require_success_status) {
  // Set first, so that each early return below leaves a null body.
  body = kNullTag;
  if (profiles.empty() || profiles.size() != start_vertices.size()) {
    // Profiles and start vertices are paired by position, so their numbers must agree. Three
    // profiles with two vertices give QK_loft_bad_start_vertices; no profiles at all is reported
    // as such, whatever the vertices.
    status = profiles.empty() ? QK_loft_no_profiles : QK_loft_bad_start_vertices;
    return QK_ERROR_bad_value;
  }
  status = QK_loft_failed;
  ScopedMark mark;
  if (!mark.made()) return QK_ERROR_no_mark;

  QK_BODY_make_lofted_body_o_t options = QK_BODY_make_lofted_body_o_default();
  if (!guides.empty()) {
    options.n_guide_wires = Count(guides);
    // The options point at the caller's guides without copying them; the span outlasts the only
    // call that reads them.
    options.guide_wires = guides.data();
  }
  SetVersionedLoftOptions(options);
  KernelResult<QK_BODY_tracked_loft_r_t, QK_BODY_tracked_loft_r_f> result;
  if (int code = QK_BODY_make_lofted_body(Count(profiles), profiles.data(), start_vertices.data(),
                                          &options, &result))
    return code;
  status = result.status;
  // When a status is refused here the function still returns no error and `body` stays null, so
  // callers that require success must look at `body` or `status`, not just at the code.
  if (mark.KeepIf(status == QK_loft_ok || !require_success_status)) body = result.body;
  return QK_ERROR_none;
}

int UniteWithTools(Tag target, std::span<const Tag> tools, bool keep_type) {
  if (tools.empty()) return QK_ERROR_none;
  int type = QK_BODY_type_unspecified;
  // The type has to be asked before the union, which may change it. Left unspecified, it tells
  // UniteUnderMark not to restore anything.
  if (keep_type) {
    if (int code = AskType(target, type)) return code;
  }
  // The switch lasts until this function returns, so it covers both the union and the restoring of
  // the type.
  const ScopedSwitch general_topology(kGeneralTopology, true);
  if (int code = general_topology.code()) return code;
  return UniteUnderMark(target, tools, type);
}

int UniteBodies(std::span<const Tag> bodies) {
  // The check for no bodies guards front(), which needs an element. A single body leaves an empty
  // list of tools, and UniteWithTools then returns at once.
  return bodies.empty() ? QK_ERROR_none
                        : UniteWithTools(bodies.front(), bodies.subspan(1), /*keep_type=*/true);
}

}  // namespace qmr::ToQKApi::Body
