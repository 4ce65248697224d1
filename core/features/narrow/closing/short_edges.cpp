#include "core/features/narrow/closing/short_edges.h"

#include <algorithm>

#include "core/algo/query/lengths.h"
#include "core/algo/vertex/collapse.h"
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
  double reach = 0;
  for (Tag vertex : {ends.start, ends.end}) {
    if (Vertex::AskPrecision(vertex, precision)) return std::nullopt;
    reach += std::max(precision, floor);
  }
  double length;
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

  for (Tag vertex : {ends.start, ends.end}) {
    double precision;
    if (Vertex::AskPrecision(vertex, precision)) return false;
    if (precision < kLinearResolution &&
        Vertex::SetPrecisionOnly(vertex, kLeastTolerantPrecision) &&
        !VersionAtLeast(version, Release(26, 0)))
      return false;
  }
  const std::optional<PrecisionBall> ball =
      BallRoundEdgeEnds({ends.start, ends.end}, /*least_radius=*/0);
  if (!ball || !MergeStartIntoEnd(edge, ends) || LengthExceeds(ball->radius, tolerance) ||
      !MergeShortEdgeVertices(ends.end, ball->centre, ball->radius, version))
    return false;
  TightenVertex(ends.end);
  return true;
}

bool CollapseEdgeIfShort(const Closing& closing, Tag edge, double floor, bool& collapsed) {
  const std::optional<bool> is_short = IsEdgeShort(closing, edge, floor);
  collapsed = is_short == true && CollapseShortEdge(closing, edge);
  return collapsed || is_short == false;
}

}  // namespace qmr
