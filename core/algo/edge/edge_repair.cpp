/*
 * Repairs edges with the kernel's own repair, clears short edges out of the way where that fails
 * at the vertices, and falls back on a wider precision. For a single edge the order is edge,
 * precision, vertices, and then the edges round those vertices whose balls have changed, since a
 * new ball may reach the one at the far end. Edges can vanish on the way, so tags are checked or
 * asked again before further use.
 */
#include "core/algo/edge/edge_repair.h"

#include <algorithm>

#include "core/algo/edge/edge_curves.h"
#include "core/algo/edge/edge_precision.h"
#include "core/algo/query/lengths.h"
#include "core/algo/vertex/collapse.h"
#include "core/algo/vertex/precision_ball.h"
#include "core/algo/vertex/vertex_precision.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/frame/errors.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/vertex.h"
#include "core/math/model/entities.h"

namespace qmr {
namespace {

constexpr double kShortEdge = 1e-5;
constexpr double kLoosePrecision = 1e-7;  // Above this, an edge may be what widened its vertices.

int RepairByKernel(Tag edge, double tolerance) {
  return ToQKApi::Edge::RepairTracked(edge, /*may_discard_curve=*/false, /*reserved=*/true,
                                      tolerance);
}

bool FailedAtVertices(int code) {
  return code == QK_ERROR_bad_tolerance || code == QK_ERROR_failed_at_vertices;
}

int RepairPastShortEdges(Tag edge, double tolerance) {
  const int code = RepairByKernel(edge, tolerance);
  // A second attempt is made only if the first failed at the vertices and RepairEdgeVertices
  // reports success. Otherwise the first code stands.
  const bool try_again =
      FailedAtVertices(code) &&
      RepairEdgeVertices(edge, tolerance, /*use_edge_length=*/true, /*include_edge=*/false);
  return try_again ? RepairByKernel(edge, tolerance) : code;
}

bool Differ(const PrecisionBall& a, const PrecisionBall& b) {
  return std::abs(a.radius - b.radius) >= kLinearResolution || !PointsCoincide(a.centre, b.centre);
}

void TryToMakeExact(Tag edge, double tolerance) {
  double precision = 0;
  if (ToQKApi::Edge::AskPrecision(edge, precision) ||
      (precision <= kLoosePrecision && BehaviourFrom(31, 0)))
    return;
  // The reset is tried at the full tolerance. With a tolerance of 1e-5, an edge at 5e-6 is first
  // widened to 1e-5, and goes back to 5e-6 if it cannot be made exact.
  if (precision < tolerance) ToQKApi::Edge::SetPrecision(edge, tolerance, /*smooth_curves=*/false);
  if (ToQKApi::Edge::ResetPrecision(edge))
    ToQKApi::Edge::SetPrecision(edge, precision, /*smooth_curves=*/false);
}

// Where the balls at the two ends of an edge touch, the edge goes or the balls shrink.
void PartTouchingVertices(Tag edge, double tolerance) {
  Tag start, end;
  if (!AskDistinctVertices(edge, start, end)) return;
  const auto a = PrecisionBall::Of(start), b = PrecisionBall::Of(end);
  // Radii of 3e-6 and 4e-6 touch when the centres are 6e-6 apart, but not when they are 8e-6
  // apart.
  if (!a || !b || a->radius + b->radius < VectorDistance(a->centre, b->centre)) return;
  if (GetEdgeLength(edge) < kShortEdge) {
    CollapseShortEdgeIntoVertex(kKeepEndVertex, edge, kShortEdge);
    // The edge and one of its vertices may be gone now, so nothing below may use them.
    return;
  }
  TryToMakeExact(edge, tolerance);
  for (Tag vertex : {start, end}) RepairEntityGeometry(vertex, tolerance);
}

int RepairVerticesOf(Tag edge, double tolerance) {
  std::vector<VertexSnapshot> before;
  if (int code = SnapshotVertices(edge, before)) return code;
  // Sorted as a copy, so that the comparison below still follows the order of the edge's vertices.
  std::vector<VertexSnapshot> widest_first = before;
  std::ranges::stable_sort(widest_first, std::greater(),
                           [](const VertexSnapshot& snapshot) { return snapshot.ball.radius; });
  for (const VertexSnapshot& snapshot : widest_first) {
    RepairVertexPrecision(snapshot.vertex, BehaviourFrom(33, 1) ? tolerance : 0,
                          /*allow_set=*/true);
  }

  // Compared only after all the vertices are repaired, as work on one may alter another. The list
  // is complete before any edge is collapsed, because a vertex lost that way could not be asked
  // for its ball.
  std::vector<Tag> changed;
  for (const auto& [vertex, old_ball] : before) {
    PrecisionBall ball;
    if (int code = ToQKApi::Vertex::AskPositionAndPrecision(vertex, ball.centre, ball.radius))
      return code;
    if (Differ(ball, old_ball)) changed.push_back(vertex);
  }
  for (Tag vertex : changed) {
    std::vector<Tag> spokes;
    ToQKApi::Vertex::AskOrientedEdges(vertex, spokes);
    for (Tag spoke : spokes) PartTouchingVertices(spoke, tolerance);
  }
  return QK_ERROR_none;
}

}  // namespace

int RepairEdgeAndVertices(Tag edge, bool reset, double tolerance) {
  // Read before anything is changed, since setting a precision below can turn an exact edge into a
  // tolerant one.
  bool tolerant = false;
  if (int code = ToQKApi::Edge::IsTolerant(edge, tolerant)) return code;
  if (!tolerant && FailedAtVertices(RepairByKernel(edge, tolerance))) {
    RepairEdgeVertices(edge, kShortEdge, /*use_edge_length=*/false, /*include_edge=*/false);
  }
  const int precision_code = SetEdgePrecisionToGeometry(edge, tolerance);
  const int result = tolerant ? QK_ERROR_none : precision_code;
  // Setting the precision may have collapsed the edge, which leaves no ends to repair.
  if (!IsEntity(edge)) return result;

  double precision = 0;
  if (reset && !ToQKApi::Edge::AskPrecision(edge, precision) && precision > tolerance)
    ToQKApi::Edge::ResetPrecision(edge);
  const int vertex_code = RepairVerticesOf(edge, tolerance);
  // A failure at the vertices takes precedence over the code for the edge.
  return vertex_code ? vertex_code : result;
}

int RepairFaceEdges(Tag face, double tolerance) {
  if (BehaviourFrom(26, 0)) return RepairFaceEdgesWithPrecisionFallback(face, tolerance);
  std::vector<Tag> edges;
  int code = ToQKApi::Face::AskEdges(face, edges);
  for (Tag edge : edges) {
    Tag curve;
    // The code is overwritten for each edge, so the result speaks for the last one only.
    code = ToQKApi::Edge::AskCurve(edge, curve);
    if (!code && curve != kNullTag) code = RepairPastShortEdges(edge, tolerance);
  }
  return code;
}

int RepairFaceEdgesWithPrecisionFallback(Tag face, double tolerance) {
  std::vector<Tag> edges;
  int last_failure = ToQKApi::Face::AskEdges(face, edges);
  for (Tag edge : edges) {
    Tag curve;
    int code = ToQKApi::Edge::AskCurve(edge, curve);
    // Edges without a curve of their own are passed over. For the others, a failed repair counts
    // as mended once the tolerance has been accepted as the precision, and unlike above a failure
    // is not overwritten by a later success.
    if (!code && curve != kNullTag && RepairPastShortEdges(edge, tolerance)) {
      code = ToQKApi::Edge::SetPrecision(edge, tolerance, /*smooth_curves=*/false);
    }
    if (code) last_failure = code;
  }
  return last_failure;
}

bool OptimiseEdgeAndVertexPrecisions(std::span<const Tag> edges, bool& changed) {
  std::set<Tag> vertices;
  // The only failure that is reported, and it comes before anything has changed.
  if (ToQKApi::Edge::AskVertexSetOfEdges(edges, vertices)) return false;
  for (Tag edge : edges) {
    bool improved = false;
    ToQKApi::Edge::OptimisePrecision(edge, &improved);
    changed |= improved;
  }
  for (Tag vertex : vertices) {
    std::vector<Tag> spokes;
    ToQKApi::Vertex::AskOrientedEdges(vertex, spokes);
    // The edges at a vertex are tightened before the vertex itself, whose ball has to hold them
    // and could otherwise shrink less.
    for (Tag spoke : spokes) ToQKApi::Edge::OptimisePrecision(spoke);
    bool improved = false;
    ToQKApi::Vertex::OptimisePrecision(vertex, /*widen=*/false, /*allow_set=*/false, &improved);
    changed |= improved;
  }
  return true;
}

}  // namespace qmr
