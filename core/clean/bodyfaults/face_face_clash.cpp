// The repair of two faces that clash: small, local attempts near the clash point until the kernel's
// pair check passes, followed as the clash moves.
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "core/clean/cleaner/body_cleaner.h"
#include "core/frame/errors.h"
#include "core/frame/protected_frame.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/general.h"
#include "core/kernel/memory.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/model/coincident_edges.h"
#include "core/math/model/entities.h"
#include "core/sew/merge/merge_edges.h"
#include "qk/face_measures.h"
#include "qk/precision.h"
#include "qk/sew.h"
#include "qk/topology.h"
#include "qk/topology_edit.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// A precision is set to the distance when a tenth more still lies within the tolerance.
constexpr double kPrecisionMargin = 1.1;
// The clash is followed through at most this many moves.
constexpr int kMaxClashCycles = 4;
// A clash that moved by less than this in every coordinate has not moved.
constexpr double kClashMoveResolution = 1e-8;

// The verdict on most local attempts. A check that fails counts as a clash, so an attempt cannot
// pass for a success without an answer from the kernel.
bool PairIsClean(Tag face_1, Tag face_2) {
  int count = 0;
  return Face::CountPairFaults(face_1, face_2, count) == QK_ERROR_none && count == 0;
}

// The edges that have a fin in each face; none when that cannot be asked.
std::vector<Tag> CommonEdges(Tag face_1, Tag face_2) {
  KernelArray<Tag> edges;
  QK_FACE_find_edges_common(face_1, face_2, edges.count_out(), edges.out());
  return {edges.begin(), edges.end()};
}

std::vector<Tag> CommonVertices(Tag face_1, Tag face_2) {
  std::vector<Tag> vertices_1, vertices_2, common;
  // If either face cannot be asked the list is empty, and the vertex attempt then changes nothing.
  if (Face::AskVertices(face_1, vertices_1) || Face::AskVertices(face_2, vertices_2)) return common;
  for (Tag vertex : vertices_1)
    if (std::ranges::find(vertices_2, vertex) != vertices_2.end()) common.push_back(vertex);
  return common;
}

// Gives each entity near the clash a precision that takes the clash in. Returns whether any
// precision was set.
template <class SetPrecision>
bool GrowPrecisionsToClash(const std::vector<Tag>& entities, const Vector3& clash, double tolerance,
                           SetPrecision set_precision) {
  bool changed = false;
  for (Tag entity : entities) {
    double distance = 0;
    // An entity beyond the tolerance is passed over. With a tolerance of 0.01, one at a distance
    // of 0.005 gets a precision of 0.005, while one at 0.0095 gets 0.01, because a tenth more
    // would be 0.01045.
    if (Topol::RangeVectorDistance(entity, clash, distance) || distance > tolerance) continue;
    // Where the distance cannot be had, as below the gap of an edge, the tolerance may still be.
    if (kPrecisionMargin * distance <= tolerance &&
        set_precision(entity, distance) == QK_ERROR_none) {
      changed = true;
      if (kPrecisionMargin * distance < tolerance) continue;
    }
    // Reached when the margin does not fit strictly within the tolerance, or when the kernel
    // refused the distance itself.
    if (set_precision(entity, tolerance) == QK_ERROR_none) changed = true;
  }
  return changed;
}

bool MergeSheetEdges(Tag edge_1, Tag edge_2, double tolerance, bool allow_common_face) {
  FeatureGroupRecords groups;
  std::vector<CheckRecord> faults;
  // Any result but kMerged counts as failure. The feature groups and faults that the merge
  // collects are dropped.
  return MergeEdges(edge_1, edge_2, tolerance, groups, faults,
                    {.allow_common_face = allow_common_face}) == kMerged;
}

// The laminar edges at the vertex that bound only the two faces.
std::vector<Tag> LaminarEdgesOfPairAt(Tag vertex, Tag face_1, Tag face_2) {
  std::vector<Tag> edges, found;
  if (Vertex::AskOrientedEdges(vertex, edges)) return found;
  for (Tag edge : edges) {
    std::vector<Tag> faces, fins;
    // A single fin means a face on one side only, so the edge is an open boundary to which another
    // can be zipped.
    if (Edge::AskFaces(edge, faces) || Edge::AskFins(edge, fins) || fins.size() != 1) continue;
    if (std::ranges::all_of(faces, [&](Tag face) { return face == face_1 || face == face_2; }))
      found.push_back(edge);
  }
  return found;
}

// Zips the next two laminar edges on from the vertex; moves it on to the far end of the first.
bool ZipOnFrom(Tag& vertex, Tag face_1, Tag face_2, double tolerance, bool& failed) {
  const std::vector<Tag> edges = LaminarEdgesOfPairAt(vertex, face_1, face_2);
  // Two edges make an unambiguous pair. With fewer the seam has ended, and with more the choice is
  // open; neither sets `failed`, so zipping may go on from the other end.
  if (edges.size() != 2) return false;
  if (!MergeSheetEdges(edges[0], edges[1], tolerance, /*allow_common_face=*/true)) {
    failed = true;
    return false;
  }
  Tag ends[2];
  // The first edge is asked for its vertices after the merge, so this relies on MergeEdges keeping
  // that edge.
  if (Edge::AskVertices(edges[0], ends)) return false;
  const Tag next = ends[0] == vertex ? ends[1] : ends[0];
  // A closed edge, or one without a far vertex, leads nowhere further.
  if (next == vertex || next == kNullTag) return false;
  vertex = next;
  return true;
}

}  // namespace

bool BodyCleaner::FixFaceFaceClash() {
  const Tag face_1 = fault_.entity_1, face_2 = fault_.entity_2;
  if (!IsEntity(face_1) || !IsEntity(face_2)) return false;
  // A pair that cannot be checked is no proof that the clash has gone.
  int count = 0;
  if (Face::CountPairFaults(face_1, face_2, count)) return false;
  // The clash has already gone, so the body is left untouched.
  if (count == 0) return true;
  if (BehavesFrom(Release(26, 1))) return RetryFaceFaceClash();

  const double tolerance = options_->tolerance;
  // Where the faces share an edge, widening it may take the clash in. Where they do not, edge
  // precisions are reset and seams zipped before any shared vertex is widened. The first attempt
  // that leaves the pair clean ends the chain, and the larger repair tolerance is tried only after
  // the ordinary one has failed.
  const bool common = !CommonEdges(face_1, face_2).empty();
  const bool repaired =
      common
          ? SetClashEdgePrecisions(tolerance) ||
                (RepairToleranceApplies() && SetClashEdgePrecisions(options_->repair_tolerance)) ||
                ZipClashingSheetEdges()
          : ResetClashEdgePrecisions() || ZipClashingSheetEdges() ||
                SetClashVertexPrecisions(tolerance) ||
                (RepairToleranceApplies() && SetClashVertexPrecisions(options_->repair_tolerance));
  // ReplaceCoincidentFaces returns false on every path, so the result here is false even when it
  // has replaced the faces.
  return repaired || ReplaceCoincidentFaces();
}

bool BodyCleaner::RetryFaceFaceClash() {
  const Tag face_1 = fault_.entity_1, face_2 = fault_.entity_2;
  const double tolerance = options_->tolerance;
  const auto vertex_precisions = [&] {
    return SetClashVertexPrecisions(tolerance) ||
           (RepairToleranceApplies() && SetClashVertexPrecisions(options_->repair_tolerance));
  };
  const auto local_attempts = [&] {
    // Asked anew in each cycle, since an earlier attempt can have changed which edges the faces
    // share. Unlike the path for older releases, faces with a common edge get the vertex attempt
    // too.
    if (CommonEdges(face_1, face_2).empty())
      return ResetClashEdgePrecisions() || ZipClashingSheetEdges() || vertex_precisions();
    return SetClashEdgePrecisions(tolerance) ||
           (RepairToleranceApplies() && SetClashEdgePrecisions(options_->repair_tolerance)) ||
           ZipClashingSheetEdges() || vertex_precisions();
  };
  for (int cycle = 0; cycle < kMaxClashCycles; ++cycle) {
    if (BehavesFrom(Release(28, 0)) && SeparateOpposedFaces()) return true;
    if (local_attempts()) return true;
    // Called for its effect on the body, as it has no true result to give; the checks at the end
    // of the cycle judge what it did.
    if (ReplaceCoincidentFaces()) return true;
    if (BehavesFrom(Release(27, 1)) && RemoveGashAtClash()) return true;

    std::vector<CheckRecord> left;
    const QK_FACE_check_pair_o_t options = QK_FACE_check_pair_o_default();
    // The pair is checked in both orders, the second only when the first finds nothing, and counts
    // as repaired only if both come back empty.
    bool checked = Face::CheckPair(face_1, face_2, options, left) == QK_ERROR_none;
    if (checked && left.empty()) {
      checked = Face::CheckPair(face_2, face_1, options, left) == QK_ERROR_none;
      if (checked && left.empty()) return true;
    }
    // Only a single remaining fault can be followed. Several give no one point to go to, and none
    // at this stage means that a check failed.
    if (left.size() != 1) return false;
    const CheckRecord& remaining = left.front();
    if (remaining.state != QK_check_faces_clash) {
      // From 30.1 the other kind of fault takes the place of the clash in `fault_`, so whoever
      // reads it after this call finds what is left.
      if (BehavesFrom(Release(30, 1))) fault_ = remaining;
      return false;
    }
    // A clash at the same point would only meet the same attempts again. A shift of 0.00000002 in
    // one coordinate earns another cycle, while 0.000000005 in all three ends the repair.
    const Vector3 moved = remaining.position - fault_.position;
    if (std::abs(moved.x) < kClashMoveResolution && std::abs(moved.y) < kClashMoveResolution &&
        std::abs(moved.z) < kClashMoveResolution)
      return false;
    // Only the point moves on and the faces stay the same. The precision and zip attempts of the
    // next cycle work from this point.
    fault_.position = remaining.position;
  }
  return false;
}

bool BodyCleaner::RepairToleranceApplies() const {
  // A repair tolerance that is no larger would only repeat the attempt that has just failed, or a
  // narrower one.
  return options_->use_repair_tolerance && options_->repair_tolerance > options_->tolerance;
}

bool BodyCleaner::ResetClashEdgePrecisions() {
  const Tag face_1 = fault_.entity_1, face_2 = fault_.entity_2;
  bool changed = false;
  // Takes in the edges of both faces, near the clash or not. A face whose edges cannot be asked is
  // skipped.
  for (Tag face : {face_1, face_2}) {
    std::vector<Tag> edges;
    if (Face::AskEdges(face, edges)) continue;
    for (Tag edge : edges) {
      int status = 0;
      // A reset can succeed as a call and still bring nothing, which these two statuses tell. If
      // no edge gained, the pair is not checked again.
      if (Edge::ResetPrecisionWithMethod(edge, status, QK_reset_method_ordinary, false) ==
              QK_ERROR_none &&
          status != QK_reset_no_gain && status != QK_reset_out_of_reach)
        changed = true;
    }
  }
  return changed && PairIsClean(face_1, face_2);
}

bool BodyCleaner::SetClashEdgePrecisions(double tolerance) {
  const Tag face_1 = fault_.entity_1, face_2 = fault_.entity_2;
  // No mark is set: if the pair still clashes, the widened precisions stay and the next attempt
  // starts from them.
  const bool changed = GrowPrecisionsToClash(
      CommonEdges(face_1, face_2), fault_.position, tolerance,
      [](Tag edge, double precision) { return Edge::SetPrecision(edge, precision, false); });
  return changed && PairIsClean(face_1, face_2);
}

bool BodyCleaner::SetClashVertexPrecisions(double tolerance) {
  const Tag face_1 = fault_.entity_1, face_2 = fault_.entity_2;
  // Works as for the edges, but also serves faces that share a vertex and no edge. The new
  // precisions stay here too when the pair still clashes.
  const bool changed = GrowPrecisionsToClash(
      CommonVertices(face_1, face_2), fault_.position, tolerance,
      [](Tag vertex, double precision) { return QK_VERTEX_set_precision(vertex, precision); });
  return changed && PairIsClean(face_1, face_2);
}

bool BodyCleaner::ZipClashingSheetEdges() {
  int type = QK_BODY_type_solid;
  if (Body::AskType(body_, type) || type != QK_BODY_type_sheet) return false;
  const Tag face_1 = fault_.entity_1, face_2 = fault_.entity_2;
  const double tolerance = options_->tolerance;
  // Undoes the imprint and the merges on every way out but the one that finds the pair clean.
  ScopedMark mark;
  Tag edge_1 = kNullTag, edge_2 = kNullTag, ignored_1, ignored_2;
  // The order counts: the ends of the edges are imprinted before the merge, so that the two match
  // in extent when they are joined.
  if (!NearestEdgesCoincide(face_1, face_2, fault_.position, tolerance, /*single_face_only=*/true,
                            edge_1, edge_2) ||
      !ImprintEdgeEndsOnEdge(edge_1, edge_2, tolerance, ignored_1, ignored_2) ||
      !MergeSheetEdges(edge_1, edge_2, tolerance, /*allow_common_face=*/false))
    return false;

  // The clash may run on along the boundary: zip the laminar pairs on from both ends.
  Tag ends[2];
  if (Edge::AskVertices(edge_1, ends)) return false;
  // The pair is checked before each step, so the zip goes no farther than the clash needs. When
  // neither end can move on, or a merge fails, the loop ends and the mark takes everything back.
  for (bool moved = true, failed = false; moved && !failed;) {
    if (PairIsClean(face_1, face_2)) {
      mark.Keep();
      return true;
    }
    const bool moved_a = ZipOnFrom(ends[0], face_1, face_2, tolerance, failed);
    // A failure at the first end leaves the second alone, since the whole zip is then undone.
    const bool moved_b = !failed && ZipOnFrom(ends[1], face_1, face_2, tolerance, failed);
    moved = moved_a || moved_b;
  }
  return false;
}

bool BodyCleaner::ReplaceCoincidentFaces() {
  int type = QK_BODY_type_general;
  if (Body::AskType(body_, type) || (type != QK_BODY_type_solid && type != QK_BODY_type_sheet))
    return false;
  const Tag face_1 = fault_.entity_1, face_2 = fault_.entity_2;
  const double tolerance = options_->tolerance;
  const QK_FACE_is_coincident_o_t coincident_options = QK_FACE_is_coincident_o_default();
  int coincidence = QK_FACE_coincident_no;
  QK_VECTOR_t witness{};
  // Only faces that coincide fully, facing the same way or opposed, go on from here; any other
  // answer leaves the body as it is.
  if (QK_FACE_is_coincident(face_1, face_2, tolerance, &coincident_options, &coincidence,
                            &witness) != QK_ERROR_none ||
      (coincidence != QK_FACE_coincident_same && coincidence != QK_FACE_coincident_opposed))
    return false;

  if (type == QK_BODY_type_sheet) {
    ScopedMark mark;
    // In a sheet the second face can stand for both, so only the first is deleted. The false below
    // leaves it to a later check to say whether that helped.
    mark.KeepIf(Face::DeleteFromSheetBody(face_1, false) == QK_ERROR_none);
    return false;
  }

  std::vector<Tag> shared, edges_1, edges_2;
  if (!SharedAndCoincidentEdges(face_1, face_2, tolerance, shared, edges_1, edges_2)) return false;
  ScopedMark mark;
  // Without matched edges the knit would have nothing to close the body with, so this is tested
  // before any face is deleted.
  if (edges_1.empty()) return false;
  const Tag faces[2] = {face_1, face_2};
  KernelArray<Tag> bodies;
  KernelArray<QK_LOGICAL_t> solid;
  // Both faces go without healing, which leaves the body open along their edges until the knit
  // below joins them.
  if (QK_FACE_delete(2, faces, QK_FACE_heal_none, QK_LOGICAL_false, QK_LOGICAL_false,
                     bodies.count_out(), bodies.out(), solid.out()) != QK_ERROR_none)
    return false;

  // The edges are paired by position under one count, so both lists must be equally long. The
  // pattern points into the vectors, which must therefore stay unchanged until the call has
  // returned.
  const QK_BODY_knit_pattern_t pattern{static_cast<int>(edges_1.size()), edges_1.data(),
                                       edges_2.data(), nullptr, nullptr};
  QK_BODY_apply_knit_pattern_o_t knit_options = QK_BODY_apply_knit_pattern_o_default();
  knit_options.reserved_flag_1 = QK_LOGICAL_true;
  knit_options.reserved_flag_2 = QK_LOGICAL_true;
  // Starts as refused, so that a call that breaks off before filling in the result cannot be read
  // as done.
  QK_BODY_knit_result_t result{.status = QK_knit_refused};
  bool knitted = false;
  {
    // A mark within the outer one, so that a knit that fails or breaks off is undone before the
    // rest is decided.
    ScopedMark knit_mark;
    const bool returned = RunInProtectedFrame([&] {
      knitted =
          QK_BODY_apply_knit_pattern(body_, &pattern, &knit_options, &result) == QK_ERROR_none &&
          result.status == QK_knit_done;
    });
    // Freed whatever the outcome; the status has been read by then.
    FreeMemory(result.unknit_edges);
    if (!returned) TakeLastError();
    knit_mark.KeepIf(returned && knitted);
  }
  // Leaving here lets the outer mark bring the two deleted faces back.
  if (!knitted) return false;
  // Knitting joins edges, so some in this list may no longer exist. A repair that fails does not
  // undo the knit.
  for (Tag edge : edges_1)
    if (IsEntity(edge)) Edge::RepairTracked(edge, false, true, tolerance);
  mark.Keep();
  // Whether the clash has gone is for the caller's own check to say.
  return false;
}

}  // namespace qmr
