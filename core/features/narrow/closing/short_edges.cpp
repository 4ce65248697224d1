/*
 * Decides whether an edge is short by comparing its length with the reach of its vertex balls,
 * then collapses it by merging its two vertices into one. The test may tighten those vertices
 * first, so even a negative answer can change the model. A collapse gathers points and precisions
 * while both vertices still exist, and fits one ball to the vertex that is left.
 */
#include "core/features/narrow/closing/short_edges.h"

#include <algorithm>
#include <array>

#include "core/algo/query/lengths.h"
#include "core/algo/vertex/collapse.h"
#include "core/algo/vertex/end_points.h"
#include "core/algo/vertex/vertex_ball.h"
#include "core/features/narrow/edge_ends.h"
#include "core/features/narrow/edge_joins.h"
#include "core/kernel/vertex.h"
#include "core/math/model/vertices.h"

namespace qmr {

namespace {

namespace Edge = ToQKApi::Edge;
namespace Vertex = ToQKApi::Vertex;

constexpr int kClosedEdgeSamples = 10;

bool MergeStartIntoEnd(Tag edge, const EdgeEnds& ends) {
  return !Edge::MergeVertices(edge, ends.start, /*adjust=*/false, /*optimise=*/false,
                              /*tolerance=*/0);
}

}  // namespace

void TightenVertex(Tag vertex) {
  Vertex::OptimisePrecision(vertex, /*widen=*/false, /*allow_set=*/false);
}

std::optional<bool> IsEdgeShort(const Closing& closing, Tag edge, double floor,
                                bool optimise_vertices) {
  double precision;
  if (Edge::AskPrecision(edge, precision)) return std::nullopt;
  if (floor <= precision)
    return Edge::CheckVertexSeparation(edge, /*gap=*/0) == QK_check_vertices_touch;

  const EdgeEnds ends(edge);
  if (optimise_vertices) std::ranges::for_each(std::array{ends.start, ends.end}, TightenVertex);
  // With a floor of 0.03 and precisions of 0.01 and 0.04, the reach is 0.03 + 0.04 = 0.07; a
  // length of exactly 0.07 is not short.
  double reach = 0;
  for (Tag vertex : {ends.start, ends.end}) {
    if (Vertex::AskPrecision(vertex, precision)) return std::nullopt;
    reach += std::max(precision, floor);
  }
  double length;
  // A closed edge has one vertex at both ends, so their distance says nothing of its length;
  // chords measure it instead.
  const bool measured = ends.start == ends.end && closing.From(30, 0)
                            ? ApproxEdgeLengthByChords(edge, length, kClosedEdgeSamples)
                            : VertexDistance(ends.start, ends.end, length);
  if (!measured) return std::nullopt;
  return length < reach;
}

bool CollapseShortEdge(Tag edge, bool use_sphere, double tolerance, int version) {
  const EdgeEnds ends(edge);
  if (!ends.IsOpen()) return false;
  if (!use_sphere) return MergeStartIntoEnd(edge, ends);

  // The precisions are read before the loop below can raise them, since the final radius must
  // reflect the earlier values.
  const std::array<Tag, 2> vertices{ends.start, ends.end};
  std::array<double, 2> precisions;
  for (int i = 0; i < 2; ++i) {
    if (Vertex::AskPrecision(vertices[i], precisions[i])) return false;
  }
  for (int i = 0; i < 2; ++i) {
    if (precisions[i] < kLinearResolution &&
        Vertex::SetPrecisionOnly(vertices[i], kLeastTolerantPrecision) &&
        !VersionAtLeast(version, Release(26, 0)))
      return false;
  }
  // The ball holds the ends of the edges at both vertices, and is as large as the vertices were
  // before they were made tolerant.
  std::vector<Vector3> points;
  PrecisionBall ball;
  for (Tag vertex : vertices) {
    if (!CollectVertexEndPointsAll(vertex, points, /*use_nominal=*/false,
                                   /*use_curve_end=*/false))
      return false;
  }
  if (!PointSetCentreAndRadius(points, ball.centre, ball.radius) || !MergeStartIntoEnd(edge, ends))
    return false;
  ball.radius = std::max({ball.radius, precisions[0], precisions[1]});
  // The vertices are already merged here, so a ball beyond the tolerance gives false with the
  // edge's ends joined.
  if (LengthExceeds(ball.radius, tolerance) ||
      !MergeShortEdgeVertices(ends.end, ball.centre, ball.radius, version))
    return false;
  TightenVertex(ends.end);
  return true;
}

// A long enough edge gives true with `collapsed` false, so callers need both answers; after a
// false return `collapsed` is false too.
bool CollapseEdgeIfShort(const Closing& closing, Tag edge, double floor, bool& collapsed) {
  const std::optional<bool> is_short = IsEdgeShort(closing, edge, floor);
  collapsed = is_short == true && CollapseShortEdge(closing, edge);
  return collapsed || is_short == false;
}

}  // namespace qmr
