// Deleting an edge, or collapsing it to one vertex.
#include "core/algo/topology/small_repairs.h"
#include "core/frame/rollback.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/edge.h"
#include "core/kernel/edge/shared.h"
#include "core/kernel/vertex.h"
#include "core/math/geometry/quadric.h"
#include "qk/euler.h"
#include "qk/topology_edit.h"

namespace qmr::ToQKApi::Edge {

namespace {

using QKEdgeDeleteOptions = QK_EDGE_delete_o_t;

// How many tolerances wide a merged vertex may become.
constexpr double kMaxPrecisionInTolerances = 10;

// The returned code tells whether the call went through, and `status` what became of the one edge.
// Delete tests both, since a call without an error may still carry a failed status.
int DeleteAndAskStatus(Tag edge, int& status) {
  QKEdgeDeleteOptions options = QK_EDGE_delete_o_default();
  SetVersionedEdgeDeleteOptions(options);
  ScopedTrackResult tracking;
  ScopedLocalResult result;
  // Preset to failure, so a call that returns before it fills in the result is not read as a
  // success.
  result.status = QK_local_failed;
  const int code = QK_EDGE_delete(1, &edge, &options, &tracking, &result);
  status = result.status;
  return code;
}

// Where the merged vertex is to be.
struct Ball {
  // A tolerance below the linear resolution sets no limit. Otherwise the stricter bound decides:
  // with tolerance 0.01 and `grown_from` 0.02, the bounds are 0.1 and 0.03, so a radius of 0.04 is
  // refused.
  bool IsTooLargeFor(double tolerance) const {
    return std::abs(tolerance) >= kLinearResolution &&
           (radius > kMaxPrecisionInTolerances * tolerance || radius > grown_from + tolerance);
  }

  Vector3 centre;
  double radius = 0;
  double grown_from = 0;  // The larger of the two radii that it encloses.
};

// Any `doomed` other than the end vertex, null included, makes the end vertex the survivor.
Tag Survivor(const VertexPair& ends, Tag doomed) { return doomed == ends[1] ? ends[0] : ends[1]; }

// Compares counts instead of asking for a single entry, so an edge that is listed twice at the
// vertex still qualifies. A failed inquiry answers false.
bool HangsOnlyOn(Tag vertex, Tag edge) {
  std::vector<Tag> edges;
  return !Vertex::AskOrientedEdges(vertex, edges) &&
         std::ranges::count(edges, edge) == Count(edges);
}

// For a spur it takes the position and precision of the other end as they are and leaves
// `grown_from` at zero. Otherwise it needs a sphere around both vertices, and any failure on that
// path becomes "not applicable".
int FindMergedBall(Tag edge, const VertexPair& ends, Ball& ball) {
  // No curve is left that needs the free end of a spur.
  for (int end : {0, 1}) {
    if (BehaviourFrom(33, 0, 4) && HangsOnlyOn(ends[end], edge))
      return Vertex::AskPositionAndPrecision(ends[1 - end], ball.centre, ball.radius);
  }
  Ball start, end;
  if (Vertex::AskPositionAndPrecision(ends[0], start.centre, start.radius) ||
      Vertex::AskPositionAndPrecision(ends[1], end.centre, end.radius) ||
      !SphereEnclosingTwoSpheres(start.centre, start.radius, end.centre, end.radius, ball.centre,
                                 ball.radius))
    return QK_ERROR_not_applicable;
  ball.grown_from = std::max(start.radius, end.radius);
  return QK_ERROR_none;
}

// The outcome is dropped: a vertex that cannot be tightened keeps its precision and does not stop
// the merge.
void Tighten(Tag vertex) {
  Vertex::OptimisePrecision(vertex, /*widen=*/false, /*allow_set=*/false);
}

int MergeAndAdjust(Tag edge, Tag doomed, bool optimise, double tolerance,
                   std::vector<Tag>* blocking_edges) {
  VertexPair ends;
  if (int code = AskVertices(edge, ends.data())) return code;
  // Tightening comes before the ball is measured, so that the size limit judges the reduced radii.
  if (optimise) OptimisePrecision(edge);
  std::ranges::for_each(ends, Tighten);

  Ball ball;
  if (int code = FindMergedBall(edge, ends, ball)) return code;
  if (ball.IsTooLargeFor(tolerance)) return QK_ERROR_not_applicable;

  // The ball has to be known by now, because the merge takes one of the two vertices away. The
  // refusals above leave both vertices in place, though perhaps with tighter precisions.
  if (int code = QK_EDGE_euler_merge_vertices(edge, doomed)) return code;
  const Tag survivor = Survivor(ends, doomed);
  // The merge has already happened here and is not undone. A precision that cannot be set counts
  // as an error only if the caller asked to optimise.
  if (Vertex::SetPrecision(survivor, ball.centre, ball.radius, blocking_edges))
    return optimise ? QK_ERROR_not_applicable : QK_ERROR_none;
  Tighten(survivor);
  return QK_ERROR_none;
}

// The vertex that will survive, if both lie between meshes and ordinary faces; else null.
Tag SurvivorToRepair(Tag edge, Tag doomed) {
  VertexPair ends;
  const auto is_mixed = [](Tag vertex) { return CategoriseGeom(vertex) == kCategoryMixed; };
  const bool repair = BehaviourFrom(33, 1, 1) && !AskVertices(edge, ends.data()) &&
                      std::ranges::all_of(ends, is_mixed);
  return repair ? Survivor(ends, doomed) : kNullTag;
}

}  // namespace

// Drops the local status, so the kernel's code alone decides; Delete is stricter.
int DeleteRaw(Tag edge) {
  int status;
  return DeleteAndAskStatus(edge, status);
}

int Delete(Tag edge, bool with_rollback) {
  ScopedMark mark({.wanted = with_rollback});
  int status;
  if (int code = DeleteAndAskStatus(edge, status)) return code;
  // An edge with nothing to do counts as deleted. Any other status returns before Keep, so a
  // wanted mark is not kept.
  if (status != QK_local_ok && status != QK_local_nothing_to_do) return QMR_ERROR_unsuitable_entity;
  mark.Keep();
  return QK_ERROR_none;
}

int DeleteMakeLoop(Tag edge, Tag& new_loop) {
  return AskValueUnset(new_loop, QK_EDGE_euler_delete_make_loop, edge, /*new_at_end=*/true);
}

int Reverse(Tag edge) { return CallOn(QK_EDGE_reverse, edge); }

int EulerMergeVertices(Tag edge, Tag vertex) {
  // Null stands for the start vertex, which agrees with Survivor choosing the end vertex then.
  if (vertex == kNullTag) AskEndVertex(edge, /*at_end=*/false, vertex);
  return CallOn(QK_EDGE_euler_merge_vertices, edge, vertex);
}

int MergeVertices(Tag edge, Tag vertex, bool adjust, bool optimise, double tolerance,
                  std::vector<Tag>* blocking_edges) {
  if (blocking_edges) blocking_edges->clear();
  // Asked before the merge, while the edge still has two vertices to tell apart.
  const Tag to_repair = SurvivorToRepair(edge, vertex);
  const int code = adjust ? MergeAndAdjust(edge, vertex, optimise, tolerance, blocking_edges)
                          : CallOn(QK_EDGE_euler_merge_vertices, edge, vertex);
  if (to_repair != kNullTag) RepairCategory3EdgesAtVertex(to_repair, tolerance);
  return code;
}

// The vertex at the chosen end is the one to go. If it cannot be asked, `blocking_edges` is left
// uncleared.
int MergeVerticesAtEnd(Tag edge, bool at_end, bool adjust, bool optimise, double tolerance,
                       std::vector<Tag>* blocking_edges) {
  Tag vertex;
  if (int code = AskEndVertex(edge, at_end, vertex)) return code;
  return MergeVertices(edge, vertex, adjust, optimise, tolerance, blocking_edges);
}

}  // namespace qmr::ToQKApi::Edge
