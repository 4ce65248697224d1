/*
 * Edits faces through the kernel: attaches surfaces, tightens vertices, deletes faces, closes
 * slits and makes bodies out of faces. Many functions are one kernel call with fixed options, and
 * the longer ones add steps on the body, edges or vertices around it. No function here sets a
 * mark, so when a later step fails, the earlier ones stay in the model. Arrays that the kernel
 * fills are held in KernelArray, and what the caller needs is copied from there.
 */
#include "core/kernel/face/edits.h"

#include <algorithm>

#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/conventions.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/vertex.h"
#include "qk/attachment.h"
#include "qk/euler.h"
#include "qk/topology_edit.h"

namespace qmr::ToQKApi::Face {
namespace {

// Unlike BehaviourFrom, false until an operation has applied a version.
bool AppliedBehaviourFrom(int major, int minor) {
  return BehaviourVersion() >= Release(major, minor);
}

// More than one body overrides any code, success included. The verdict comes after the deletion,
// so the faces are already gone when the caller hears of it.
int RefuseSeveralBodies(int code, const KernelArray<Tag>& bodies) {
  return bodies.size() > 1 ? QK_ERROR_body_falls_apart : code;
}

int DeleteSheetFaces(std::span<const Tag> faces, bool keep_together, KernelArray<Tag>& bodies) {
  auto options = QK_FACE_delete_from_sheet_o_default();
  options.keep_together = keep_together;
  return QK_FACE_delete_from_sheet(Count(faces), faces.data(), &options, bodies.count_out(),
                                   bodies.out());
}

// Tries the tolerance first and, from 33.1, tries again from a smaller precision: a tolerance of
// 1e-5 starts at 2e-6, while 1e-7 would give 2e-8 and so starts at 5e-8. No code is returned;
// Unslit asks the edges again to see what came of it.
void MakeTolerantForUnslit(Tag edge, double tolerance) {
  constexpr double kLeastPrecision = 5e-8, kFirstShare = 0.2;
  if (Edge::SetPrecisionCollect(edge, tolerance, nullptr, nullptr, /*smooth_curves=*/true) ==
          QK_ERROR_none ||
      !AppliedBehaviourFrom(33, 1))
    return;
  Edge::SetPrecisionWithRetry(edge, std::max(kLeastPrecision, kFirstShare * tolerance), tolerance,
                              nullptr, nullptr, /*smooth_curves=*/true);
}

// Null unless both edges can be asked.
std::optional<std::pair<bool, bool>> AreTolerant(Tag first, Tag second) {
  std::pair<bool, bool> tolerant;
  if (Edge::IsTolerant(first, tolerant.first) || Edge::IsTolerant(second, tolerant.second))
    return std::nullopt;
  return tolerant;
}

}  // namespace

int AttachSurf(Tag face, Tag surf, bool sense) {
  // Puts the session's switch back when the function returns, so that turning it off affects this
  // one attachment only.
  const RestoredSwitch check(kCheckSelfInt);
  if (check.was_on() && AppliedBehaviourFrom(30, 1)) check.Set(false);
  const QK_LOGICAL_t logical = sense;
  return QK_FACE_attach_surfs(1, &face, &surf, &logical);
}

int OptimiseVertexPrecisions(Tag face, double target, bool use_target) {
  std::vector<Tag> vertices;
  int code = AskVertices(face, vertices);
  bool optimised = false;
  for (Tag vertex : vertices) {
    bool passes;
    code = Vertex::PassesPrecisionCheck(vertex, passes, /*widen=*/false);
    // A vertex that fails its check, or cannot be checked, is left as it is, and the loop goes on
    // to the next.
    if (code != QK_ERROR_none || !passes) continue;
    code = use_target
               ? Vertex::OptimisePrecisionTo(vertex, target, /*widen=*/false, /*allow_set=*/false)
               : Vertex::OptimisePrecision(vertex, /*widen=*/false, /*allow_set=*/false);
    optimised = code == QK_ERROR_none;
  }
  return optimised ? QK_ERROR_none : code;
}

int Delete(Tag face) {
  return QK_FACE_delete(1, &face, QK_FACE_heal_none, /*keep_together=*/QK_LOGICAL_true,
                        /*local_check=*/QK_LOGICAL_false, nullptr, nullptr, nullptr);
}

int DeleteFaces(std::span<const Tag> faces) {
  KernelArray<Tag> bodies;
  const int code = QK_FACE_delete(
      Count(faces), faces.data(), QK_FACE_heal_none, /*keep_together=*/QK_LOGICAL_true,
      /*local_check=*/QK_LOGICAL_true, bodies.count_out(), bodies.out(), nullptr);
  return RefuseSeveralBodies(code, bodies);
}

int DeleteWithTracking(Tag face) {
  const auto options = QK_FACE_delete_o_default();
  ScopedTrackResult tracking;
  return QK_FACE_delete_2(1, &face, &options, &tracking);
}

int DeleteFromGenBody(std::span<const Tag> faces) {
  return QK_FACE_delete_from_gen_body(Count(faces), faces.data());
}

int DeleteListFromSheet(std::span<const Tag> faces) {
  KernelArray<Tag> bodies;
  // An empty list returns before the kernel is called.
  return faces.empty() ? QK_ERROR_none : DeleteSheetFaces(faces, /*keep_together=*/true, bodies);
}

int DeleteFromSheetBody(Tag face, bool via_options) {
  if (via_options) return DeleteFromSheet(face, /*keep_together=*/true, /*allow_last_face=*/false);
  return CallOn(QK_FACE_delete_from_sheet_body, face);
}

int DeleteFromSheet(Tag face, bool keep_together, bool allow_last_face) {
  if (allow_last_face) {
    Tag body, only_face;
    if (int code = AskBody(face, body)) return code;
    // If the body has other faces, this does not hold and the ordinary deletion below is used,
    // even though `allow_last_face` was given.
    if (Body::AskOnlyFace(body, only_face) == QK_ERROR_none && only_face == face) {
      // The body must be general before its last face goes, because DeleteFromGenBody works on
      // general bodies. If that deletion then fails, the body keeps its new type.
      if (int code = Body::SetType(body, QK_BODY_type_general)) return code;
      return DeleteFromGenBody({&face, 1});
    }
  }
  KernelArray<Tag> bodies;
  // `bodies` is passed by reference, so its size is read only after the inner call has deleted the
  // face and filled it.
  return RefuseSeveralBodies(DeleteSheetFaces({&face, 1}, keep_together, bodies), bodies);
}

int MakeRingFace(Tag face, Tag& new_face) {
  return AskValue(new_face, QK_FACE_euler_make_ring_face, face);
}

int EulerUnslit(Tag face, Tag edge) { return CallOn(QK_FACE_euler_unslit, face, edge); }

int Unslit(Tag face, double tolerance) {
  std::vector<Tag> edges;
  if (int code = AskEdges(face, edges)) return code;
  if (edges.size() != 2) return QMR_ERROR_unsuitable_entity;
  // Tags are compared as numbers, and the lower one is taken as the older edge. This makes the
  // choice below independent of the order in which AskEdges lists the two.
  const auto [older, newer] = std::ranges::minmax(edges);
  // The edges are left alone when either cannot be asked, or when the size of the tolerance,
  // whatever its sign, is below the linear resolution.
  if (const auto tolerant = AreTolerant(older, newer);
      tolerant && std::abs(tolerance) >= kLinearResolution) {
    if (!tolerant->first) MakeTolerantForUnslit(older, tolerance);
    if (!tolerant->second) MakeTolerantForUnslit(newer, tolerance);
  }
  // Asked anew, because the calls above may have made an edge tolerant. Only a tolerant older edge
  // with an exact newer one selects the newer; two exact, two tolerant, or a failed query, which
  // compares unequal, all select the older.
  const bool only_newer_is_exact = AreTolerant(older, newer) == std::pair(true, false);
  return EulerUnslit(face, only_newer_is_exact ? newer : older);
}

int MakeSheetBody(std::span<const Tag> faces, Tag& body) {
  // Set first, so that the caller does not keep an old tag if the kernel fails without writing
  // one.
  body = kNullTag;
  return QK_FACE_make_sheet_body(Count(faces), faces.data(), &body);
}

int MakeSheetBodyOfFace(Tag face, Tag& body) { return MakeSheetBody({&face, 1}, body); }

int MakeSheetBodies(std::span<const Tag> faces, Tag& body, QK_TOPOL_track_r_t* tracking) {
  const auto options = QK_FACE_make_sheet_bodies_o_default();
  KernelArray<Tag> bodies;
  ScopedTrackResult tracked;
  const int code = QK_FACE_make_sheet_bodies(Count(faces), faces.data(), &options,
                                             bodies.count_out(), bodies.out(), &tracked);
  body = bodies.empty() ? kNullTag : bodies[0];
  // Release passes the tracking to the caller, on failure too. Without `tracking`, it is freed at
  // the end of the function.
  if (tracking) *tracking = tracked.Release();
  return code;
}

int RemoveToSolidBodies(std::span<const Tag> faces, std::vector<Tag>& bodies) {
  // With no faces there is nothing to move, and `bodies` keeps what it had.
  if (faces.empty()) return QK_ERROR_none;
  KernelArray<Tag> parents, children;
  KernelArray<QK_LOGICAL_t> parents_solid, children_solid;
  if (int code = QK_FACE_remove_to_solid_bodies(
          Count(faces), faces.data(), QK_FACE_heal_none, QK_FACE_heal_none,
          /*local_check=*/QK_LOGICAL_false, parents.count_out(), parents.out(), parents_solid.out(),
          children.count_out(), children.out(), children_solid.out()))
    return code;
  // Only the new bodies are passed on; the parents are received because the call returns them.
  // Each child is appended whatever VoidRegions returns, so a body that has already been made is
  // not lost to the caller.
  for (Tag child : children) {
    Body::VoidRegions(child, /*reverse_if_fault=*/true, /*delete_faces_without_surf=*/true);
    bodies.push_back(child);
  }
  return QK_ERROR_none;
}

}  // namespace qmr::ToQKApi::Face
