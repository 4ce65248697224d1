/*
 * Runs the merge of two edges as one transaction. EdgeMerge tests the pair, may look for the
 * stretch common to both, and then either deletes a two-edged fringe face at once or changes the
 * model under a rollback mark. Within the mark the order matters: collect faces, split off what
 * sticks out, merge by face counts, repair, check. The splits and the merge note what they made
 * and deleted in one shared change list, from which the repair and the check take their new edges
 * and faces. The mark is kept only when the whole sequence returned kMerged.
 */
#include "core/sew/merge/merge_edges.h"

#include <algorithm>

#include "core/algo/query/entity_lists.h"
#include "core/clean/edgefix/remove_edge_errors.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/values.h"
#include "core/kernel/vertex.h"
#include "core/math/model/entities.h"
#include "core/sew/merge/common_part.h"
#include "core/sew/merge/edge_pair.h"
#include "core/sew/merge/procedures.h"

namespace qmr {
namespace {

constexpr double kLeastVertexPrecision = 5e-8;
constexpr double kPrecisionNudge = 1.001;

// Identity is tested first, so a dead tag passed twice is reported as kMergeSameEdge and not as
// kMergeDeadEdge.
int CheckMergePreconditions(Tag edge_1, Tag edge_2) {
  if (edge_1 == edge_2) return kMergeSameEdge;
  if (!IsEntity(edge_1) || !IsEntity(edge_2)) return kMergeDeadEdge;
  bool open_1, open_2;
  ToQKApi::Edge::HasFirstTypeToken3650(edge_1, open_1);
  ToQKApi::Edge::HasFirstTypeToken3650(edge_2, open_2);
  return open_1 == open_2 ? kMerged : kMergeUnlikeEdges;
}

// Whether the face has two edges and lies on the boundary of a sheet, so that it can simply go.
bool IsSheetFringe(Tag face) {
  // The kernel calls return zero on success, so the chain stops at the first failure, and each
  // value is read only after the call that sets it.
  int n_edges, type;
  Tag body;
  return face != kNullTag && !ToQKApi::Face::CountEdges(face, n_edges) && n_edges == 2 &&
         !ToQKApi::Face::AskBody(face, body) && !ToQKApi::Body::AskType(body, type) &&
         type == QK_BODY_type_sheet && QKOrThrow::Face::HasEdgeWithTypeToken(face);
}

std::vector<Tag> FacesAtEnds(Tag edge_1, Tag edge_2) {
  std::vector<Tag> faces, vertices, here;
  ToQKApi::Edge::AskVerticesOfEdges(std::array{edge_1, edge_2}, vertices);
  for (Tag vertex : vertices) {
    // A null vertex, or one whose faces the kernel will not give, adds nothing: the later check
    // then covers fewer faces, but the merge goes on.
    if (vertex == kNullTag || ToQKApi::Vertex::AskFaces(vertex, here)) continue;
    faces.insert(faces.end(), here.begin(), here.end());
  }
  // A face that touches several of the vertices was added once for each, and would otherwise be
  // checked as often.
  RemoveDuplicateTags(faces);
  return faces;
}

int MergeByFaceCounts(Tag edge_1, Tag edge_2, bool allow_common_face, MergeChangeLists& changes) {
  int faces_1 = 0, faces_2 = 0;  // An edge whose faces cannot be counted is refused as faceless.
  ToQKApi::Edge::CountFaces(edge_1, faces_1);
  ToQKApi::Edge::CountFaces(edge_2, faces_2);
  // Ordering the counts makes the choice independent of which edge came first: 2 and 1 give fewer
  // = 1 and more = 2, a laminar edge with a manifold one. With 0 and 2, fewer = 0 and the pair is
  // refused.
  const auto [fewer, more] = std::minmax(faces_1, faces_2);
  if (fewer < 1 || more > 2) return kMergeBadFaceCount;
  if (more == 1) return MergeLaminarPair(edge_1, edge_2, allow_common_face, changes);
  return fewer == 1 ? MergeLaminarWithManifold(edge_1, edge_2, changes)
                    : MergeManifoldPair(edge_1, edge_2, changes);
}

// A change of precision, there and back, makes the kernel look at the vertex afresh.
bool NudgeStartVertex(Tag edge) {
  Tag start, end;
  double precision = 0;
  if (ToQKApi::Edge::AskVertexPair(edge, start, end) ||
      ToQKApi::Vertex::AskPrecision(start, precision))
    return false;
  // From 33.0 on, the value put back is the raised one: a vertex at 1e-8 is set to 5.005e-8 and
  // then left at 5e-8.
  if (BehaviourFrom(33, 0)) precision = std::max(precision, kLeastVertexPrecision);
  return !ToQKApi::Vertex::SetPrecisionOnly(start, kPrecisionNudge * precision) &&
         !ToQKApi::Vertex::SetPrecisionOnly(start, precision);
}

// Only what the merge itself can have broken is to be mended.
QMR_BODY_clean_o_t FixerOptions(double tolerance) {
  QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
  options.tolerance = tolerance;
  options.remove_self_intersections = QK_LOGICAL_false;
  options.remove_discontinuity = QK_LOGICAL_false;
  return options;
}

// The track results that the fixer hands over.
struct OwnedTracks {
  // An exception that left a destructor during unwinding would end the program, so each result is
  // freed on its own with exceptions dropped.
  ~OwnedTracks() {
    for (QKTrackResult& result : results) DropExceptions([&] { QK_TOPOL_track_r_f(&result); });
  }
  std::vector<QKTrackResult> results;
};

int RepairEdgeAfterMerge(Tag edge, double tolerance, bool skip_edge_repair,
                         FeatureGroupRecords& groups) {
  // The nudge is made even when the fixer is to be skipped, so skip_edge_repair does not rule out
  // a kernel failure here.
  if (!NudgeStartVertex(edge)) return kMergeKernelFailure;
  if (skip_edge_repair) return kMerged;

  Tag body = kNullTag;
  const bool in_body = ToQKApi::Edge::AskBody(edge, body) == QK_ERROR_none;
  const QMR_BODY_clean_o_t options = FixerOptions(tolerance);
  // Declared before the fixer, which is given a pointer to the results, so that they outlive it.
  OwnedTracks tracks;
  RemoveEdgeErrors fixer(edge, &options, BehaviourVersion(), &tracks.results);
  fixer.Run();
  const bool clean = fixer.RunForReport();
  if (!in_body) return kMergeKernelFailure;
  for (const QKTrackResult& result : tracks.results) {
    std::ranges::move(FeatureGroupRecordsFromTrackResult(result), std::back_inserter(groups));
  }
  // Remaining faults are looked at before the outcome of the report run, so kMergeFaultsRemain
  // wins when both are bad.
  if (!fixer.remaining_faults().empty()) return kMergeFaultsRemain;
  return clean ? kMerged : kMergeKernelFailure;
}

// One merge from start to end. The members are filled as Run goes along and are not reset, so each
// pair of edges needs its own object.
class EdgeMerge {
 public:
  EdgeMerge(Tag edge_1, Tag edge_2, double tolerance, const MergeChoices& choices)
      : edges_{edge_1, edge_2}, tolerance_(tolerance), choices_(choices) {}

  int Run(FeatureGroupRecords& groups, std::vector<CheckRecord>& faults) {
    if (int code = CheckMergePreconditions(edges_[0], edges_[1])) return code;
    // Only this fills common_, so each later use of the intervals is guarded by match_geometry
    // too.
    if (choices_.match_geometry) {
      if (int code = MatchEdgeGeometry(edges_[0], edges_[1], tolerance_, common_[0], common_[1]))
        return code;
    }
    // This comes before the overlap test, so a fringe face goes even where the common part does
    // not cover both edges. It is a single kernel call, made without the mark that the longer way
    // needs.
    if (const Tag face = FindCommonFace(edges_[0], edges_[1]); IsSheetFringe(face)) {
      return AsMergeCode(ToQKApi::Face::DeleteFromSheet(face, /*keep_together=*/false,
                                                        /*allow_last_face=*/BehaviourFrom(31, 0)));
    }
    // If the common part covers only 6 of an edge's 10 units of length, the pair is refused here,
    // unless partial overlap is allowed: then ChangeModel splits the edge at the interval before
    // it merges.
    if (choices_.match_geometry && !choices_.allow_partial_overlap && !OverlapIsWhole())
      return kMergePartialOverlap;

    ScopedMark mark;
    if (int code = ChangeModel(faults)) {
      if (mark.made()) DebugTrace(0, "Failed to merge edges... Rolling back.... \n");
      return code;
    }
    mark.Keep();
    // The records of the repairs go out only with a merge that stands: those of a merge that was
    // rolled back would name changes that never happened.
    groups.insert(groups.end(), repair_groups_.begin(), repair_groups_.end());
    changes_.RecordMergeGroups(groups);
    return kMerged;
  }

 private:
  bool OverlapIsWhole() const {
    return IntervalCoversEdge(edges_[0], common_[0], tolerance_) &&
           IntervalCoversEdge(edges_[1], common_[1], tolerance_);
  }

  int ChangeModel(std::vector<CheckRecord>& faults) {
    // The faces must be collected first, because the merge can delete the very edges and vertices
    // through which they are found.
    std::vector<Tag> faces = FacesAtEnds(edges_[0], edges_[1]);
    for (int i = 0; choices_.match_geometry && i < 2; ++i) {
      if (int code = SplitEdgeToInterval(edges_[i], common_[i], tolerance_, changes_)) return code;
    }
    if (int code = MergeByFaceCounts(edges_[0], edges_[1], choices_.allow_common_face, changes_))
      return code;
    // Repairs come before the check, so that the faults handed back are those of the repaired
    // model.
    if (int code = RepairSurvivors()) return code;
    return choices_.check_faces ? CheckFaces(std::move(faces), faults) : kMerged;
  }

  int RepairSurvivors() {
    std::vector<Tag> edges(edges_.begin(), edges_.end());
    for (const auto& piece : changes_.created_edges) edges.push_back(piece.tag);
    return ForEachUntilError(edges, [&](Tag edge) {
      // Asked just before each repair and not once for the list, since the merge has deleted edges
      // and the repair of one edge may remove a later one. A dead edge counts as done.
      return IsEntity(edge)
                 ? RepairEdgeAfterMerge(edge, tolerance_, choices_.skip_edge_repair, repair_groups_)
                 : kMerged;
    });
  }

  int CheckFaces(std::vector<Tag> faces, std::vector<CheckRecord>& faults) const {
    // `faces` dates from before the merge, so it is brought up to date: dead tags go out, and new
    // faces come in.
    for (Tag face : changes_.deleted_faces) std::erase(faces, face);
    for (const auto& piece : changes_.created_faces) faces.push_back(piece.tag);
    // The first call must not append, so that records left in `faults` by an earlier use do not
    // mix with those of this merge.
    bool append = false;
    for (Tag face : faces) {
      if (ToQKApi::Face::CheckFaults(face, faults, append)) return kMergeKernelFailure;
      append = BehaviourFrom(31, 1, 1);
    }
    return kMerged;
  }

  std::array<Tag, 2> edges_;
  double tolerance_;
  MergeChoices choices_;
  Interval common_[2];
  MergeChangeLists changes_;
  FeatureGroupRecords repair_groups_;
};

}  // namespace

int MergeEdges(Tag edge_1, Tag edge_2, double tolerance, FeatureGroupRecords& groups,
               std::vector<CheckRecord>& faults, const MergeChoices& choices) {
  try {
    return EdgeMerge(edge_1, edge_2, tolerance, choices).Run(groups, faults);
  } catch (...) {
    // This must come first in the handler: jumps and client exceptions have to travel on to the
    // caller, and only what is left may be turned into a code.
    RethrowIfJumpOrClientException();
    // The merge's mark has undone whatever it had begun, so the pair is refused like any other
    // that the kernel could not merge.
    return kMergeKernelFailure;
  }
}

}  // namespace qmr
