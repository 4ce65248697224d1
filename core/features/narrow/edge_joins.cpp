/*
 * Widens the precision of edges to bridge a gap, knits laminar edges across it, and encloses the
 * ends of edges in a ball. The kernel calls return nonzero on failure, so a negated call reads as
 * success. No state is kept between calls; what changes is the edges themselves.
 */
#include "core/features/narrow/edge_joins.h"

#include <algorithm>

#include "core/algo/vertex/end_points.h"
#include "core/algo/vertex/vertex_ball.h"
#include "core/features/narrow/edge_ends.h"
#include "core/kernel/vertex.h"

namespace qmr {

namespace {

namespace Edge = ToQKApi::Edge;

constexpr double kMinimalPrecisionPerGap = 0.01;
constexpr double kMinimalPrecisionFloor = 1e-7;

bool IsOpenAndLaminar(Tag edge) {
  bool laminar;
  return EdgeEnds(edge).IsOpen() && !Edge::HasTypeToken(edge, laminar) && laminar;
}

}  // namespace

bool IsFaceted(Tag topol) {
  const int category = Edge::CategoriseGeom(topol);
  return category == kCategoryFacet || category == kCategoryMixed;
}

bool KnitTolerantEdges(Tag edge_1, Tag edge_2, double gap) {
  const Tag edges[2] = {edge_1, edge_2};
  double precisions[2];
  for (int i = 0; i < 2; ++i) {
    if (!IsOpenAndLaminar(edges[i]) || Edge::AskPrecision(edges[i], precisions[i])) return false;
  }
  // Nothing is changed until both are known to suit.
  for (int i = 0; i < 2; ++i) {
    // A wholly faceted edge keeps its precision. A refusal here is passed over, as the knit below
    // decides the result.
    if (Edge::CategoriseGeom(edges[i]) != kCategoryFacet && precisions[i] < gap)
      Edge::SetPrecision(edges[i], gap, /*smooth_curves=*/false);
  }
  // Nothing is rolled back, so after a failed knit the edges keep their widened precisions.
  return !Edge::KnitEdgePair(edge_1, edge_2, /*with_rollback=*/false);
}

void GiveMinimalPrecision(Tag edge, double gap) {
  double precision;
  if (Edge::AskPrecision(edge, precision) || precision >= kLinearResolution) return;
  // One hundredth of the gap, but at least 1e-7 and never above the gap: 1e-4 gives 1e-6, 1e-6
  // gives 1e-7, and 5e-8 gives 5e-8.
  const double minimal =
      std::min(gap, std::max(kMinimalPrecisionPerGap * gap, kMinimalPrecisionFloor));
  if (Edge::SetPrecision(edge, minimal, /*smooth_curves=*/false))
    Edge::SetPrecision(edge, kLeastTolerantPrecision, /*smooth_curves=*/false);
}

std::optional<PrecisionBall> BallRoundEdgeEnds(std::initializer_list<Tag> vertices,
                                               double least_radius) {
  std::vector<Vector3> points;
  std::set<Tag> seen;
  for (Tag vertex : vertices) {
    if (!seen.insert(vertex).second) continue;
    double precision;
    if (ToQKApi::Vertex::AskPrecision(vertex, precision) ||
        !CollectVertexEndPoints(vertex, /*skip_edge=*/kNullTag, points))
      return std::nullopt;
    // The parameter gathers the greatest precision met so far, and becomes the lower bound of the
    // radius below.
    least_radius = std::max(least_radius, precision);
  }
  PrecisionBall ball;
  if (!PointSetCentreAndRadius(points, ball.centre, ball.radius)) return std::nullopt;
  ball.radius = std::max(ball.radius, least_radius);
  return ball;
}

}  // namespace qmr
