/*
 * Finds a centre and radius for a vertex from points gathered on the curves of its edges.
 * VertexBall chooses by the vertex's precision between end points and closest points of curve
 * pairs, and PointSetCentreAndRadius reduces either set to a ball. FitVertexBallToCurvePairs takes
 * a separate path: it pairs the curves itself, centres the ball on a fitted box and puts a floor
 * under the radius.
 */
#include "core/algo/vertex/vertex_ball.h"

#include <algorithm>

#include "core/algo/vertex/end_points.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/vertex.h"
#include "core/math/geometry/oriented_box.h"

namespace qmr {
namespace {

constexpr double kLeastFittedRadius = 5e-8;

// The curve of an edge as seen from one of its vertices.
struct Spoke {
  Tag curve;
  Tag far_vertex;
  Interval near_half;  // All of the curve on this side of the middle of the edge.
};

std::optional<Spoke> SpokeOf(Tag edge, Tag vertex, bool ends_here) {
  Spoke spoke;
  Interval range;
  bool same_sense = true;
  if (ToQKApi::Edge::AskCurveIntervalAndSense(edge, spoke.curve, range, same_sense) ||
      ToQKApi::Edge::AskOtherVertex(edge, vertex, spoke.far_vertex))
    return std::nullopt;
  // The half starts as the interval of the whole curve, and only its inner bound is cut to the
  // middle of the edge, so it may run on past the vertex. If the edge covers 2 to 6 of a curve
  // that covers 0 to 10, and ends here in the curve's sense, the half is 4 to 10; if it starts
  // here, it is 0 to 4.
  ToQKApi::Curve::AskInterval(spoke.curve, spoke.near_half);
  (ends_here == same_sense ? spoke.near_half.low : spoke.near_half.high) = range.Middle();
  return spoke;
}

void AppendClosestPoints(const Spoke& a, const Spoke& b, std::vector<Vector3>& points) {
  // Such curves meet at the far vertex just as well.
  const bool twins = a.far_vertex != kNullTag && a.far_vertex == b.far_vertex;
  Vector3 on_a, on_b;
  double distance;
  if (ToQKApi::Curve::RangeGeoms(a.curve, twins ? &a.near_half : nullptr, b.curve,
                                 twins ? &b.near_half : nullptr, on_a, on_b, distance))
    return;
  points.insert(points.end(), {on_a, on_b});
}

}  // namespace

double FarthestDistance(const Vector3& centre, std::span<const Vector3> points) {
  double farthest = 0;
  for (const Vector3& point : points) farthest = std::max(farthest, VectorDistance(point, centre));
  return farthest;
}

Vector3 MeanOfPoints(std::span<const Vector3> points) {
  Vector3 sum;
  for (const Vector3& point : points) sum += point;
  return sum * (1.0 / points.size());
}

bool PointSetCentreAndRadius(std::span<const Vector3> points, Vector3& centre, double& radius) {
  centre = {};
  radius = 0;
  if (points.empty()) return false;
  const Vector3 mean = MeanOfPoints(points);
  // Weighting by distance from the mean pulls the centre away from a cluster. For points at 0, 0
  // and 3 on a line the mean is 1, the weights are 1, 1 and 2, and the centre becomes 6 / 4 = 1.5,
  // which brings the radius down from 2 to 1.5.
  Vector3 weighted_sum;
  double total_weight = 0;
  for (const Vector3& point : points) {
    const double weight = VectorDistance(point, mean);
    weighted_sum += point * weight;
    total_weight += weight;
  }
  // Points that are all at the mean have a total weight of zero, so this test also keeps the
  // division below from dividing by zero.
  const bool coincide = total_weight < kLinearResolution;
  centre = coincide ? mean : weighted_sum / total_weight;
  radius = coincide ? kLinearResolution : FarthestDistance(centre, points);
  return true;
}

bool VertexEndPointsBall(Tag vertex, Tag skip_edge, Vector3& centre, double& radius,
                         bool use_nominal) {
  std::vector<Vector3> points;
  return CollectVertexEndPoints(vertex, skip_edge, points, use_nominal) &&
         PointSetCentreAndRadius(points, centre, radius);
}

bool CurvePairClosestPointsBall(Tag vertex, Tag skip_edge, Vector3& centre, double& radius,
                                bool stop_at_first) {
  std::vector<Vector3> points;
  return CollectCurvePairClosestPoints(vertex, skip_edge, points, stop_at_first) &&
         PointSetCentreAndRadius(points, centre, radius);
}

bool VertexBall(Tag vertex, Tag skip_edge, Vector3& centre, double& radius, bool stop_at_first) {
  int n_edges;
  if (ToQKApi::Vertex::CountEdges(vertex, n_edges)) return false;
  if (n_edges == 1) return FreeEndVertexPoint(vertex, centre);
  double precision = kLinearResolution;
  // A failed query counts as tolerant, so the end points are used then.
  const bool exact =
      !ToQKApi::Vertex::AskPrecision(vertex, precision) && std::abs(precision) < kLinearResolution;
  return exact ? CurvePairClosestPointsBall(vertex, skip_edge, centre, radius, stop_at_first)
               : VertexEndPointsBall(vertex, skip_edge, centre, radius, /*use_nominal=*/true);
}

bool VertexBallAll(Tag vertex, Vector3& centre, double& radius, bool stop_at_first) {
  return VertexBall(vertex, kNullTag, centre, radius, stop_at_first);
}

bool ComputeVertexBalls(std::span<const Tag> vertices, Tag skip_edge, std::vector<Vector3>& centres,
                        std::vector<double>& radii, bool stop_at_first) {
  centres.assign(vertices.size(), {});
  // VertexBall leaves the radius alone for a vertex with one edge, so the value set here is what
  // such a vertex keeps.
  radii.assign(vertices.size(), QK_EXACT_PRECISION);
  for (size_t i = 0; i < vertices.size(); ++i) {
    if (VertexBall(vertices[i], skip_edge, centres[i], radii[i], stop_at_first)) continue;
    centres.clear();
    radii.clear();
    return false;
  }
  return true;
}

bool FitVertexBallToCurvePairs(Tag vertex, Vector3& centre, double& radius,
                               bool use_edge_precisions) {
  centre = {};
  radius = 0;
  std::vector<Tag> edges;
  std::vector<bool> ends_here;
  if (ToQKApi::Vertex::AskOrientedEdgesAndSenses(vertex, edges, ends_here)) return false;

  double least_radius = kLeastFittedRadius;
  std::vector<Spoke> spokes;
  for (size_t i = 0; i < edges.size(); ++i) {
    double precision = 0;
    // The precision counts towards the floor even if the edge then yields no spoke and adds no
    // points.
    if (use_edge_precisions && !ToQKApi::Edge::AskPrecision(edges[i], precision))
      least_radius = std::max(least_radius, precision);
    if (const auto spoke = SpokeOf(edges[i], vertex, ends_here[i])) spokes.push_back(*spoke);
  }
  std::vector<Vector3> points;
  // Each pair is taken once and adds two points if it can be measured, so three spokes give up to
  // six. A lone spoke gives none, and the function fails with the centre and radius still zero.
  for (size_t i = 0; i < spokes.size(); ++i) {
    for (size_t j = i + 1; j < spokes.size(); ++j)
      AppendClosestPoints(spokes[i], spokes[j], points);
  }

  OrientedBox box;
  if (points.empty() || !box.FitPointSet(points)) return false;
  centre = box.centre;
  // The radius is measured to the points and not taken from the box, whose corners may lie farther
  // out than any point.
  radius = std::max(FarthestDistance(centre, points), least_radius);
  return true;
}

}  // namespace qmr
