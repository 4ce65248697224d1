/*
 * Gathers the points where curves end at a vertex, so that callers can place the vertex or measure
 * how far its geometry strays from it. For each edge the sense at the vertex picks the start or
 * the end; an exact edge then answers from its own curve, and a tolerant one from its nominal
 * curve and its fins. When that yields nothing, or when a caller asks for it directly, the closest
 * points of pairs of curves are used. Points are appended to the caller's list, which is not
 * cleared here.
 */
#include "core/algo/vertex/end_points.h"

#include <algorithm>
#include <array>

#include "core/algo/edge/edge_curves.h"
#include "core/algo/vertex/vertex_ball.h"
#include "core/frame/version.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/geom.h"
#include "core/kernel/vertex.h"
#include "core/math/model/vertices.h"

namespace qmr {
namespace {

// From so many edges on, measuring every pair costs too much.
constexpr size_t kManyEdges = 9;

// A parameter beyond this is the bound of an endless curve, and no end of an edge.
constexpr double kLargestEndParameter = 1000.0;

// A place is not that of a vertex if it is so many times farther from it than the curves are.
constexpr double kElsewhereRatio = 10.0;

using CurveInquiry = int (*)(Tag, Tag&);

// An edge that runs with its curve starts at the low bound, one that runs against it at the high
// bound. For a range of 2 to 5, the start of a reversed edge is at 5 and its end at 2.
double EndParameter(const Interval& range, bool same_sense, bool at_start) {
  return same_sense == at_start ? range.low : range.high;
}

bool AppendCurvePoint(Tag curve, double t, std::vector<Vector3>& points) {
  Vector3 point;
  if (ToQKApi::Curve::Eval(curve, t, point)) return false;
  points.push_back(point);
  return true;
}

// An edge without a curve gives no point but still returns true, so the caller goes on to its
// fins. False is kept for a kernel call that fails.
bool AppendPointNearestVertex(Tag edge, bool at_start, std::vector<Vector3>& points) {
  Tag curve, vertex;
  if (ToQKApi::Edge::AskCurve(edge, curve) || curve == kNullTag) return true;
  Vector3 position;
  QKRangeResult nearest;
  // The kernel is asked with an at-end flag, the opposite of `at_start`.
  if (ToQKApi::Edge::AskEndVertex(edge, !at_start, vertex) ||
      ToQKApi::Vertex::AskPosition(vertex, position) ||
      ToQKApi::Geom::RangeVector(curve, position, &nearest))
    return false;
  points.push_back(nearest.position);
  return true;
}

bool AppendIntervalEnd(Tag edge, bool at_start, std::vector<Vector3>& points) {
  Tag curve = kNullTag;
  bool same_sense = true;
  if (ToQKApi::Edge::AskOrientedCurve(edge, curve, same_sense) || curve == kNullTag) return true;
  Interval range;
  return !ToQKApi::Edge::FindInterval(edge, range) &&
         AppendCurvePoint(curve, EndParameter(range, same_sense, at_start), points);
}

void AppendEndPoints(std::span<const Tag> edges, std::span<const QK_LOGICAL_t> ends_here,
                     Tag skip_edge, bool use_nominal, bool use_curve_end,
                     std::vector<Vector3>& points) {
  for (size_t i = 0; i < edges.size(); ++i) {
    const bool at_start = !ends_here[i];
    // The fins are tried only if the edge's own step did not fail. That step returns true for a
    // tolerant edge even when it appends nothing, and the fin step adds nothing for an exact edge,
    // so one loop serves both kinds.
    if (edges[i] != skip_edge &&
        AppendEdgeEndPoint(edges[i], at_start, use_nominal, use_curve_end, points)) {
      AppendFinEndPoints(edges[i], at_start, points);
    }
  }
}

// Curves that cross twice, or coincide, come closest in places that are not this vertex's. Their
// points nearest to the vertex then stand in.
void KeepNearVertex(Tag vertex, const std::array<Tag, 2>& curves, std::array<Vector3, 2>& closest) {
  Vector3 position;
  // Each early return leaves the closest points as they were, so a failed inquiry never discards
  // an answer already found.
  if (!VertexPosition(vertex, position)) return;
  std::array<Vector3, 2> nearest;
  for (int i : {0, 1}) {
    double distance;
    if (ToQKApi::Geom::RangeVectorNearest(curves[i], position, nearest[i], distance)) return;
  }
  // If the curves pass within 0.001 of the vertex, closest points 0.02 away are replaced, since
  // 0.02 is more than 0.01, while points 0.005 away are kept. Both points are replaced together,
  // so they remain one for each curve.
  if (FarthestDistance(position, closest) > kElsewhereRatio * FarthestDistance(position, nearest))
    closest = nearest;
}

bool AppendClosestPoints(Tag vertex, Tag a, Tag b, CurveInquiry ask_curve,
                         std::vector<Vector3>& points) {
  std::array<Tag, 2> curves;
  QKRangeResult range;
  if (ask_curve(a, curves[0]) || ask_curve(b, curves[1]) || curves[0] == kNullTag ||
      curves[1] == kNullTag || ToQKApi::Geom::FindRangeResult(curves[0], curves[1], &range))
    return false;
  // The first position lies on the first curve and the second on the other, the order in which
  // KeepNearVertex fills its own pair.
  std::array closest{range.position, range.second.position};
  KeepNearVertex(vertex, curves, closest);
  points.insert(points.end(), closest.begin(), closest.end());
  return true;
}

// With `stop_at_first`, the first edge that has any answer is the last to be paired.
bool AppendForAllPairs(Tag vertex, std::vector<Tag> edges, Tag skip_edge, CurveInquiry ask_curve,
                       bool stop_at_first, std::vector<Vector3>& points) {
  // The list is taken by value, so dropping the skipped edge does not alter the caller's.
  std::erase(edges, skip_edge);
  bool found = false;
  // The stop is tested only between first edges. With edges a, b and c, an answer from a and b
  // still lets a and c be measured, but b and c are not.
  for (size_t i = 0; i < edges.size() && !(stop_at_first && found); ++i) {
    for (size_t j = i + 1; j < edges.size(); ++j) {
      // An edge may be listed more than once, and measuring it against itself would say nothing
      // about where edges meet.
      if (edges[j] != edges[i])
        found |= AppendClosestPoints(vertex, edges[i], edges[j], ask_curve, points);
    }
  }
  return found;
}

bool AppendForFaceCorners(Tag vertex, Tag skip_edge, bool stop_at_first,
                          std::vector<Vector3>& points) {
  std::vector<Tag> fins;
  if (ToQKApi::Vertex::AskFinsWithEdgeSense(vertex, fins)) return false;
  const auto counts = [&](Tag fin) {
    Tag edge;
    return !ToQKApi::Fin::AskEdge(fin, edge) && edge != skip_edge;
  };
  bool found = false;
  for (Tag fin : fins) {
    Tag next = kNullTag;
    // A fin that is its own successor is alone in its loop and forms no corner. A corner is also
    // dropped if either of its edges is the skipped one.
    if (!counts(fin) || ToQKApi::Fin::AskNextInLoop(fin, next) || next == fin || !counts(next))
      continue;
    found |= AppendClosestPoints(vertex, fin, next, ToQKApi::Fin::AskCurveOnly, points);
    // Here the stop comes after the first corner that answers, as each fin has just one partner.
    if (stop_at_first && found) break;
  }
  return found;
}

// Moves a point of the first fin halfway to the next.
bool MoveBetweenFins(Tag edge, Vector3& point) {
  Tag first, second, curve;
  ToQKApi::Edge::AskFirstFin(edge, first);
  ToQKApi::Fin::AskNextOfEdge(first, second);
  ToQKApi::Fin::AskCurve(second, curve);
  Interval whole;
  QKRangeResult nearest;
  if (ToQKApi::Curve::AskInterval(curve, whole) ||
      ToQKApi::Curve::RangeVectorViaWire(curve, whole, point, &nearest))
    return false;
  // The nearest place on the second fin's curve is the partner of the given point, so a gap of
  // 0.002 between them moves the point by 0.001.
  point = PointMidpoint(point, nearest.position);
  return true;
}

}  // namespace

bool AppendEdgeEndPoint(Tag edge, bool at_start, bool use_nominal, bool use_curve_end,
                        std::vector<Vector3>& points) {
  bool tolerant = false;
  if (ToQKApi::Edge::IsTolerant(edge, tolerant)) return false;
  if (!tolerant) {
    return use_curve_end ? AppendIntervalEnd(edge, at_start, points)
                         : AppendPointNearestVertex(edge, at_start, points);
  }
  Tag curve;
  Interval range;
  bool same_sense = true;
  // Without a nominal curve there is no point, yet the answer is true, so that AppendEndPoints
  // still asks the fins.
  if (!use_nominal || ToQKApi::Edge::AskNmnlGeometry(edge, curve, range, same_sense) ||
      curve == kNullTag)
    return true;
  return AppendCurvePoint(curve, EndParameter(range, same_sense, at_start), points);
}

bool AppendFinEndPoints(Tag edge, bool at_start, std::vector<Vector3>& points) {
  bool tolerant = false;
  if (ToQKApi::Edge::IsTolerant(edge, tolerant)) return false;
  std::vector<Tag> fins;
  if (!tolerant || ToQKApi::Edge::AskFins(edge, fins)) return true;
  for (Tag fin : fins) {
    Tag curve;
    bool positive, with_fin;
    Interval range;
    if (ToQKApi::Fin::IsPositive(fin, positive) ||
        ToQKApi::Fin::AskOrientedCurve(fin, curve, with_fin) ||
        ToQKApi::Fin::FindInterval(fin, range))
      continue;
    // Two senses combine here: that of the curve along the fin and that of the fin along the edge.
    // If both are reversed they cancel, the curve runs with the edge, and the start is at the low
    // bound. A point that cannot be evaluated is left out, and the other fins still count.
    AppendCurvePoint(curve, EndParameter(range, with_fin == positive, at_start), points);
  }
  return true;
}

bool CollectVertexEndPoints(Tag vertex, Tag skip_edge, std::vector<Vector3>& points,
                            bool use_nominal, bool use_curve_end) {
  std::vector<Tag> edges;
  std::vector<QK_LOGICAL_t> ends_here;
  if (ToQKApi::Vertex::AskOrientedEdgeList(vertex, edges, ends_here)) return false;
  // The caller's list may already hold points, so only growth beyond this size shows that this
  // vertex gave any.
  const size_t before = points.size();
  AppendEndPoints(edges, ends_here, skip_edge, use_nominal, use_curve_end, points);
  // A request for the latest behaviour counts as older than every release here.
  if (points.size() > before || edges.empty() || RequestedBehaviourVersion() < Release(28, 0))
    return true;
  AppendForAllPairs(vertex, edges, skip_edge, ToQKApi::Edge::AskGeometryCurve,
                    /*stop_at_first=*/false, points);
  return !points.empty();
}

bool CollectVertexEndPointsAll(Tag vertex, std::vector<Vector3>& points, bool use_nominal,
                               bool use_curve_end) {
  return CollectVertexEndPoints(vertex, kNullTag, points, use_nominal, use_curve_end);
}

bool CollectNeighbourEdgeEndPoints(Tag edge, std::vector<Vector3>& points, bool use_nominal,
                                   bool use_curve_end) {
  std::vector<Tag> neighbours;
  std::vector<QK_LOGICAL_t> ends_here;
  if (ToQKApi::Edge::AskAdjacentOrientedEdges(edge, neighbours, ends_here)) return false;
  AppendEndPoints(neighbours, ends_here, kNullTag, use_nominal, use_curve_end, points);
  // True says that there are neighbours, not that they gave points; the list may be unchanged.
  return !neighbours.empty();
}

bool CollectCurvePairClosestPoints(Tag vertex, Tag skip_edge, std::vector<Vector3>& points,
                                   bool stop_at_first) {
  std::vector<Tag> edges;
  if (ToQKApi::Vertex::AskOrientedEdges(vertex, edges)) return false;
  // A request for the latest behaviour counts as older than every release here, and so measures
  // every pair.
  if (edges.size() >= kManyEdges && RequestedBehaviourVersion() >= Release(31, 0)) {
    // The number of pairs grows with the square of the edges: nine make 36. Corners grow only with
    // the number of fins. The count that decides includes the skipped edge.
    return AppendForFaceCorners(vertex, skip_edge, stop_at_first, points);
  }
  return AppendForAllPairs(vertex, edges, skip_edge, ToQKApi::Edge::AskCurveOrFinCurve,
                           stop_at_first, points);
}

bool FreeEndVertexPoint(Tag vertex, Vector3& point) {
  Tag edge, curve, start;
  bool same_sense;
  if (ToQKApi::Vertex::AskFirstEdge(vertex, edge) ||
      AskEdgeCurveAndSense(edge, curve, same_sense) || curve == kNullTag)
    return false;
  Interval range;
  // If the edge has no interval to give, the whole interval of the curve stands in, whose bounds
  // may be endless; the test against the largest end parameter then refuses them.
  if (ToQKApi::Edge::FindInterval(edge, range)) ToQKApi::Curve::AskInterval(curve, range);
  // EndParameter takes `low` as the place where the curve begins, so the bounds must be in order
  // first.
  if (range.low > range.high) std::swap(range.low, range.high);
  ToQKApi::Edge::AskEndVertex(edge, /*at_end=*/false, start);
  // An edge that runs against its curve starts at the curve's high end, so the sense decides
  // which bound is this vertex's as much as which vertex comes first.
  const double t = EndParameter(range, same_sense, start == vertex);
  if (std::abs(t) > kLargestEndParameter || ToQKApi::Curve::Eval(curve, t, point)) return false;

  bool tolerant;
  ToQKApi::Edge::IsTolerantOrFalse(edge, tolerant);
  // An exact edge is finished with the point on its curve. For a tolerant edge that point is on
  // one side of the gap between its fins and has to be moved to the middle.
  return !tolerant || MoveBetweenFins(edge, point);
}

bool VertexEndPointSpread(Tag vertex, double& spread) {
  std::vector<Vector3> points;
  Vector3 position;
  // The nominal curves are included, so a tolerant edge is measured by its nominal end as well as
  // by its fin ends.
  if (!CollectVertexEndPoints(vertex, kNullTag, points, /*use_nominal=*/true) ||
      !VertexPosition(vertex, position))
    return false;
  spread = FarthestDistance(position, points);
  return true;
}

}  // namespace qmr
