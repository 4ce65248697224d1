/*
 * Removes edges so short that the precisions of their two vertices and their own cover them, by
 * merging the far vertex into the given one. Each edge first has to pass tests that only read the
 * model; then a parallel twin is knitted to it, and last the vertices are merged, in a way that
 * depends on the requested release. No mark is set here, so a knit that succeeded stays even when
 * the merge after it fails.
 */
#include "core/algo/vertex/very_short_edges.h"

#include <algorithm>

#include "core/algo/edge/knit.h"
#include "core/algo/query/lengths.h"
#include "core/algo/vertex/end_points.h"
#include "core/algo/vertex/precision_ball.h"
#include "core/algo/vertex/vertex_ball.h"
#include "core/frame/errors.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/vertex.h"

namespace qmr {
namespace {

// An edge between these two lengths goes only if its neighbours are all longer by the ratio.
constexpr double kAlwaysShort = 1e-5;
constexpr double kNeverShort = 1e-4;
// For a length of 0.00005 each neighbour must measure at least 0.00011.
constexpr double kLeastNeighbourRatio = 2.2;

bool IsShortAmongNeighbours(Tag edge, double length) {
  if (length < kAlwaysShort) return true;
  if (length == kAlwaysShort || length >= kNeverShort) return false;
  std::vector<Tag> neighbours;
  // If the end vertices cannot be had, or no other edge meets them, nothing speaks against the
  // edge and it counts as short.
  return !EdgesAtEdgeEnds(edge, neighbours) || std::ranges::all_of(neighbours, [&](Tag other) {
    return GetEdgeLength(other) >= kLeastNeighbourRatio * length;
  });
}

double WorkingPrecision(Tag vertex, double tolerance, double given_precision,
                        bool use_end_point_ball) {
  double precision = 0;
  ToQKApi::Vertex::AskPrecision(vertex, precision);
  // A given precision above the tolerance is ignored, not cut down. A vertex of precision 0.00002,
  // with a tolerance of 0.00005, counts with 0.00003 when given that, but with 0.00002 when given
  // 0.00006.
  if (!use_end_point_ball)
    return given_precision <= tolerance ? std::max(precision, given_precision) : precision;
  std::vector<Vector3> points;
  Vector3 centre;
  // If the end points cannot be collected, `precision` still holds the vertex's own value, which
  // is then limited to the tolerance.
  if (CollectVertexEndPoints(vertex, kNullTag, points))
    PointSetCentreAndRadius(points, centre, precision);
  return std::min(precision, tolerance);
}

// The far vertex of an edge that can go, once any twin of it has been knitted to it; else null.
Tag PrepareMerge(Tag edge, Tag vertex, double precision, double tolerance) {
  Tag start, end;
  if (ToQKApi::Edge::AskVertexPair(edge, start, end) || start == kNullTag || end == kNullTag)
    return kNullTag;
  const Tag far_vertex = start == vertex ? end : start;
  // An edge whose precision cannot be asked is taken as exact.
  double edge_precision = QK_EXACT_PRECISION;
  if (ToQKApi::Edge::AskPrecision(edge, edge_precision)) edge_precision = QK_EXACT_PRECISION;
  const auto far_ball = PrecisionBall::Of(far_vertex);
  if (!far_ball) return kNullTag;

  const double length = GetEdgeLength(edge, /*use_nominal=*/true);
  // Balls of 0.00001 and 0.00002 with an edge precision of 0.00001 cover a length of 0.00004, give
  // or take kLinearResolution.
  const bool covered = length - (edge_precision + precision + far_ball->radius) < kLinearResolution;
  const double merge_tolerance = std::max({precision, far_ball->radius, tolerance});
  // The order matters: knitting changes the model, so it comes last and runs only for an edge that
  // has passed the other tests.
  const bool can_go = length > QK_EXACT_PRECISION && covered &&
                      ShortEdgeFitsVertexBall(edge, length, merge_tolerance) &&
                      IsShortAmongNeighbours(edge, length) &&
                      KnitParallelEdge(edge, merge_tolerance, /*skip_edge_repair=*/true);
  return can_go ? far_vertex : kNullTag;
}

// The merge before 27.0.0: the vertex starts from the wider of the two balls, and `precision` is
// what it ends with.
bool MergeIntoWiderBall(Tag edge, Tag vertex, Tag far_vertex, double& precision) {
  // Both balls are read before the merge, which takes the far vertex away.
  const auto near_ball = PrecisionBall::Of(vertex), far_ball = PrecisionBall::Of(far_vertex);
  if (ToQKApi::Edge::MergeVertices(edge, far_vertex, /*adjust=*/false, /*optimise=*/false, 0))
    return false;
  // From here on the vertices are merged, so the answer is true whatever becomes of the point and
  // the precision.
  if (!near_ball || !far_ball) return true;
  const PrecisionBall& wider = near_ball->radius > far_ball->radius ? *near_ball : *far_ball;
  if (!ReplaceVertexPoint(vertex, wider.centre)) {
    DebugTrace(0, "Could not attach point to vertex\n");
    return true;
  }
  ToQKApi::Vertex::OptimisePrecisionTo(vertex, wider.radius, /*widen=*/false, /*allow_set=*/false);
  // This goes back through the reference, so the next edge in the caller's loop is judged by the
  // new precision.
  ToQKApi::Vertex::AskPrecision(vertex, precision);
  return true;
}

}  // namespace

bool MergeVeryShortEdgesAtVertex(Tag vertex, double tolerance, double given_precision,
                                 bool use_end_point_ball) {
  std::vector<Tag> edges;
  if (ToQKApi::Vertex::AskOrientedEdges(vertex, edges) || edges.empty()) return false;
  // Worked out before the loop. From 27.0 this value serves for all the edges, while the older
  // merge can update it as it goes.
  double precision = WorkingPrecision(vertex, tolerance, given_precision, use_end_point_ball);
  bool merged = false;
  for (Tag edge : edges) {
    const Tag far_vertex = PrepareMerge(edge, vertex, precision, tolerance);
    if (far_vertex == kNullTag) continue;
    // A request for the latest behaviour counts as older than every release here.
    if (RequestedBehaviourVersion() >= Release(27, 0)) {
      merged =
          !ToQKApi::Edge::MergeVertices(edge, far_vertex, /*adjust=*/true, /*optimise=*/false, 0);
    } else {
      merged |= MergeIntoWiderBall(edge, vertex, far_vertex, precision);
    }
  }
  return merged;
}

bool ShortEdgeFitsVertexBall(Tag edge, double length, double tolerance) {
  if (length - tolerance < kLinearResolution) return true;
  // A bent edge can lie in a smaller ball than its length suggests, so up to pi times the
  // tolerance the end points decide. With a tolerance of 0.01 a length of 0.03 is examined further
  // and 0.032 is refused.
  if (length - kPi * tolerance >= kLinearResolution) return false;

  std::vector<Vector3> points;
  PrecisionBall ball;
  if (!CollectNeighbourEdgeEndPoints(edge, points, /*use_nominal=*/true, /*use_curve_end=*/false) ||
      !PointSetCentreAndRadius(points, ball.centre, ball.radius) ||
      ball.radius - tolerance >= kLinearResolution)
    return false;
  std::vector<Tag> far_vertices;
  CollectFarVertices(edge, far_vertices);
  // A neighbour's far vertex near the ball rules the edge out. One whose position cannot be tested
  // does not count as near.
  return std::ranges::none_of(far_vertices, [&](Tag vertex) {
    bool near;
    return !ToQKApi::Vertex::IsNearPosition(vertex, ball.centre, near, ball.radius) && near;
  });
}

bool EdgesAtEdgeEnds(Tag edge, std::vector<Tag>& edges) {
  Tag start, end;
  if (ToQKApi::Edge::AskVertexPair(edge, start, end) || start == kNullTag || end == kNullTag)
    return false;
  for (Tag vertex : {start, end}) {
    std::vector<Tag> here;
    // The answer is still true then, with the edges gathered so far; false means that the two
    // vertices could not be had.
    if (ToQKApi::Vertex::AskOrientedEdges(vertex, here)) break;
    std::ranges::remove_copy(here, std::back_inserter(edges), edge);
  }
  return true;
}

bool CollectFarVertices(Tag edge, std::vector<Tag>& vertices) {
  std::vector<Tag> neighbours;
  std::vector<QK_LOGICAL_t> ends_here;
  if (ToQKApi::Edge::AskAdjacentOrientedEdges(edge, neighbours, ends_here)) return false;
  for (size_t i = 0; i < neighbours.size(); ++i) {
    bool open;
    Tag far_vertex;
    // `ends_here` tells which end of the neighbour meets this edge, so the opposite end is asked
    // for. A neighbour for which either question fails is passed over.
    if (!ToQKApi::Edge::HasFirstTypeToken3650(neighbours[i], open) && open &&
        !ToQKApi::Edge::AskEndVertex(neighbours[i], /*at_end=*/!ends_here[i], far_vertex)) {
      vertices.push_back(far_vertex);
    }
  }
  return true;
}

}  // namespace qmr
