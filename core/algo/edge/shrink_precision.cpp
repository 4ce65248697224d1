/*
 * Precisions are lowered to what the geometry needs plus a small margin, and only where the
 * present value exceeds `factor` times that need. For an edge the need comes from sampling its
 * curves against each other, for a vertex from the points its ball has to hold. Edges are handled
 * before vertices, because a vertex is kept at least as loose as its loosest edge and may shrink
 * further once its edges have.
 */
#include "core/algo/edge/shrink_precision.h"

#include <algorithm>

#include "core/algo/edge/edge_curves.h"
#include "core/algo/sampling/deviation.h"
#include "core/algo/vertex/end_points.h"
#include "core/algo/vertex/precision_ball.h"
#include "core/algo/vertex/vertex_ball.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/vertex.h"

namespace qmr {
namespace {

constexpr int kPointsPerSpan = 2;
constexpr int kLeastSamples = 51;
constexpr double kMargin = 0.1;  // Of the deviation.

bool ShrinkEdge(Tag edge, double factor, double min_precision) {
  double precision = 0;
  if (ToQKApi::Edge::AskPrecision(edge, precision)) return false;
  if (precision <= min_precision) return true;
  std::vector<Tag> curves;
  std::vector<Interval> ranges;
  if (CollectEdgeCurvesWithIntervals(edge, /*include_nominal=*/true, curves, ranges)) return false;

  double deviation = 0;
  for (size_t i = 0; i < curves.size(); ++i) {
    // Both directions are measured, because the samples run along the range of the first curve
    // only and the distance from one curve to another is not symmetric. An edge with a single
    // curve has a deviation of 0.
    for (size_t j = 0; j < curves.size(); ++j) {
      if (i == j) continue;
      deviation = std::max(deviation,
                           SampledDeviationFromGeom(curves[i], ranges[i], curves[j], kPointsPerSpan,
                                                    /*refine=*/true, kLeastSamples));
    }
  }
  // If the deviation is 0.01 and a tenth of it exceeds kLinearResolution, the need is 0.011. With
  // a factor of 2, a precision of 0.022 or less then stays, and one of 0.03 becomes 0.011.
  const double needed = deviation + std::max(kMargin * deviation, kLinearResolution);
  return precision <= factor * needed ||
         !ToQKApi::Edge::SetPrecision(edge, needed, /*smooth_curves=*/false);
}

// Where the fin crosses the next inside the ball. Left outside, that would be a fault of the face.
bool AppendCornerCrossings(Tag fin, const PrecisionBall& ball, std::vector<Vector3>& points) {
  Tag next = kNullTag, curve, next_curve;
  Interval range, next_range;
  bool same_sense;
  std::vector<Vector3> crossings;
  std::vector<int> kinds;
  if (ToQKApi::Fin::AskNextInLoop(fin, next) ||
      ToQKApi::Fin::AskGeometryWithInterval(fin, curve, range, same_sense) ||
      ToQKApi::Fin::AskGeometryWithInterval(next, next_curve, next_range, same_sense) ||
      ToQKApi::Curve::IntersectCurvePositionsAndTypes(curve, range, next_curve, next_range,
                                                      crossings, kinds))
    return false;
  // The two curves may also cross far from this corner, for instance at the other end of a loop of
  // two edges. Such points belong to another vertex and would inflate the need. Finding no
  // crossing is no failure.
  std::ranges::copy_if(crossings, std::back_inserter(points), [&](const Vector3& crossing) {
    return VectorDistance(crossing, ball.centre) <= ball.radius + kLinearResolution;
  });
  return true;
}

}  // namespace

bool FixFaceEdgeAndVertexPrecisions(Tag face, double factor, double min_precision) {
  std::vector<Tag> edges, vertices;
  bool all_done = !ToQKApi::Face::AskEdges(face, edges);
  // `&=` evaluates its right side even when all_done is already false, so one failure does not
  // stop the remaining edges.
  for (Tag edge : edges) all_done &= ShrinkEdge(edge, factor, min_precision);
  all_done &= !ToQKApi::Face::AskVertices(face, vertices);
  for (Tag vertex : vertices) all_done &= ShrinkVertexPrecision(vertex, factor, min_precision);
  return all_done;
}

bool ShrinkEdgePrecisionToCurves(Tag edge, double factor, double min_precision,
                                 bool include_vertices) {
  bool all_done = ShrinkEdge(edge, factor, min_precision);
  if (!include_vertices) return all_done;
  std::vector<Tag> vertices;
  all_done &= !ToQKApi::Edge::AskVertexList(edge, vertices);
  for (Tag vertex : vertices) all_done &= ShrinkVertexPrecision(vertex, factor, min_precision);
  return all_done;
}

bool ShrinkVertexPrecision(Tag vertex, double factor, double min_precision) {
  const auto ball = PrecisionBall::Of(vertex);
  if (!ball) return false;
  if (ball->radius < min_precision) return true;
  std::vector<Vector3> points;
  std::vector<Tag> fins;
  if (!CollectVertexEndPointsAll(vertex, points, /*use_nominal=*/true, /*use_curve_end=*/true) ||
      ToQKApi::Vertex::AskFinsWithEdgeSense(vertex, fins) ||
      !std::ranges::all_of(fins,
                           [&](Tag fin) { return AppendCornerCrossings(fin, *ball, points); }))
    return false;

  double needed = FarthestDistance(ball->centre, points) + kLinearResolution;
  // This test on the points alone saves the query for edge precisions when the ball is tight
  // enough already.
  if (ball->radius <= factor * needed) return true;
  double edge_precision;
  if (ToQKApi::Vertex::MaxEdgePrecision(vertex, edge_precision)) return false;
  // The edges can raise the need enough to leave the ball alone. With a factor of 1.5, points that
  // need 0.02 and edges at 0.03, a radius of 0.04 passes the test above (0.03) but not the one
  // below (0.045).
  needed = std::max(needed, edge_precision);
  return ball->radius <= factor * needed || !ToQKApi::Vertex::SetPrecisionOnly(vertex, needed);
}

}  // namespace qmr
