/*
 * Works out where the curves of a vertex's edges cross and moves the vertex there.
 * RecomputeVertexPoint chooses the pairs of edges, takes one crossing for each pair that has one,
 * and uses their mean as the new position. The distance is checked before the model is touched;
 * the move, the repair and any widening of the precision follow in that order. The pair functions
 * below it only inquire and leave the model unchanged.
 */
#include "core/algo/vertex/meeting_point.h"

#include <algorithm>

#include "core/algo/edge/edge_curves.h"
#include "core/algo/vertex/precision_ball.h"
#include "core/algo/vertex/vertex_ball.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/frame/attrib_snapshot.h"
#include "core/frame/errors.h"
#include "core/frame/version.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/fin.h"
#include "core/kernel/vertex.h"
#include "core/math/model/vertices.h"

namespace qmr {
namespace {

// From so many edges on, only those that follow each other in a loop are intersected.
constexpr size_t kManyEdges = 10;

// How near to the vertex one of several intersections must be, to be the one that is meant.
constexpr double kIntersectionReach = 0.001;

// A vertex is not widened to hold its meeting points by this factor or more.
constexpr double kGreatestWidening = 10.0;

using EdgePairs = std::vector<std::pair<Tag, Tag>>;

// Each pair of places in the list is taken once: four edges give 6 pairs, ten give 45.
EdgePairs AllPairs(std::span<const Tag> edges) {
  EdgePairs pairs;
  for (size_t i = 0; i < edges.size(); ++i) {
    for (size_t j = i + 1; j < edges.size(); ++j) pairs.emplace_back(edges[i], edges[j]);
  }
  return pairs;
}

// Pairs the edge of each fin with the edge that follows it in the loop, so the number of pairs
// grows with the fins and not with the square of the edges. A fin that cannot be followed is left
// out.
EdgePairs FaceCornerPairs(Tag vertex) {
  std::vector<Tag> fins;
  ToQKApi::Vertex::AskFinsWithEdgeSense(vertex, fins);
  EdgePairs pairs;
  for (Tag fin : fins) {
    Tag next = kNullTag, arriving, leaving;
    if (ToQKApi::Fin::AskNextInLoop(fin, next) || ToQKApi::Fin::AskEdge(fin, arriving) ||
        ToQKApi::Fin::AskEdge(next, leaving))
      continue;
    pairs.emplace_back(arriving, leaving);
  }
  return pairs;
}

bool MoveWithAttribs(Tag vertex, const Vector3& position) {
  Tag point = kNullTag;
  SavedAttribs attribs;
  // The attributes must be saved before the point is replaced, as they belong to the point and not
  // to the vertex.
  if (!ToQKApi::Vertex::AskPoint(vertex, point)) SaveEntityAttribs(point, attribs);
  if (!ReplaceVertexPoint(vertex, position)) return false;
  // The point is asked for again because the vertex may now have a different one.
  if (!ToQKApi::Vertex::AskPoint(vertex, point)) RestoreAttribsFromList(point, attribs);
  return true;
}

}  // namespace

bool RecomputeVertexPoint(Tag vertex, int version, double max_distance) {
  std::vector<Tag> edges;
  if (ToQKApi::Vertex::AskOrientedEdges(vertex, edges) || edges.size() < 2) return false;
  const bool by_corners = edges.size() >= kManyEdges && VersionAtLeast(version, Release(32, 1, 1));
  std::vector<Vector3> points;
  for (const auto& [edge_1, edge_2] : by_corners ? FaceCornerPairs(vertex) : AllPairs(edges)) {
    // A pair that does not meet, or that the kernel fails on, is left out of the mean and does not
    // stop the others.
    if (Vector3 point; !EdgePairMeetingPoint(vertex, edge_1, edge_2, point))
      points.push_back(point);
  }
  if (points.empty()) return true;

  const Vector3 centre = MeanOfPoints(points);
  double distance;
  if (VertexPointDistance(vertex, centre, distance) && distance > max_distance) {
    DebugTrace(0, "\nCompute point is far away from Original point !!! ");
    DebugTrace(0, "Distance is %f \n", distance);
    return false;
  }
  if (MoveWithAttribs(vertex, centre)) RepairEntityGeometry(vertex, max_distance);

  const double spread = FarthestDistance(centre, points);
  double precision = 0;
  // The precision is read after the repair, which may have changed it. With a spread of 0.005, a
  // precision of 0.001 is raised, to 0.005 or to `max_distance` if that is less. One of 0.0004 is
  // below a tenth of the spread and is left alone.
  if (!ToQKApi::Vertex::AskPrecision(vertex, precision) && precision < spread &&
      precision > spread / kGreatestWidening) {
    ToQKApi::Vertex::SetPrecisionOnly(vertex, std::min(spread, max_distance));
  }
  return true;
}

int EdgePairMeetingPoint(Tag vertex, Tag edge_1, Tag edge_2, Vector3& point) {
  Tag surf;
  // The result is not tested: without a common surface `surf` is null, and the curves are
  // intersected without one.
  CommonSurfaceOfEdges(edge_1, edge_2, surf);
  std::vector<Tag> curves_1, curves_2;
  if (int code = EdgeCurveList(edge_1, curves_1)) return code;
  if (int code = EdgeCurveList(edge_2, curves_2)) return code;
  for (Tag curve_1 : curves_1) {
    for (Tag curve_2 : curves_2) {
      Interval range_1, range_2;
      // The first two curves that yield a point settle the matter, so the order in which
      // EdgeCurveList gives them counts.
      if (!ToQKApi::Curve::AskInterval(curve_1, range_1) &&
          !ToQKApi::Curve::AskInterval(curve_2, range_2) &&
          CurvePairIntersectionNearVertex(vertex, curve_1, range_1, curve_2, range_2, surf, point))
        return QK_ERROR_none;
    }
  }
  return kNoMeetingPoint;
}

bool CurvePairIntersectionNearVertex(Tag vertex, Tag curve_1, const Interval& range_1, Tag curve_2,
                                     const Interval& range_2, Tag surf, Vector3& point) {
  std::vector<Vector3> crossings;
  if (ToQKApi::Curve::IntersectCurvePositionsWithToken(curve_1, range_1, curve_2, range_2, surf,
                                                       crossings) ||
      crossings.empty())
    return false;
  // A lone crossing is taken however far it lies from the vertex. RecomputeVertexPoint limits only
  // the mean of all the points.
  if (crossings.size() == 1) {
    point = crossings.front();
    return true;
  }
  Vector3 position;
  if (ToQKApi::Vertex::AskPosition(vertex, position)) return false;
  const auto distance = [&](const Vector3& crossing) { return VectorDistance(crossing, position); };
  const Vector3 nearest = std::ranges::min(crossings, {}, distance);
  // Of crossings 0.0004 and 0.3 away the first is taken; if the nearest were 0.002 away there
  // would be none, as it could belong to another place where the curves cross.
  if (distance(nearest) >= kIntersectionReach) return false;
  point = nearest;
  return true;
}

int EdgeCurveList(Tag edge, std::vector<Tag>& curves) {
  Tag curve;
  if (int code = ToQKApi::Edge::AskCurveOrFinCurve(edge, curve)) return code;
  if (curve != kNullTag) {
    curves.push_back(curve);
    return QK_ERROR_none;
  }
  std::vector<Tag> fins;
  if (int code = AskFinsPositiveFirst(edge, fins)) return code;
  int code = QK_ERROR_none;
  for (Tag fin : fins) {
    bool same_sense;
    code = ToQKApi::Fin::AskOrientedCurve(fin, curve, same_sense);
    if (!code && curve != kNullTag) curves.push_back(curve);
  }
  return code;
}

bool CommonSurfaceOfEdges(Tag edge_1, Tag edge_2, Tag& surf) {
  surf = kNullTag;
  std::vector<Tag> faces_1, faces_2;
  if (ToQKApi::Edge::AskFaces(edge_1, faces_1) || ToQKApi::Edge::AskFaces(edge_2, faces_2))
    return false;
  const auto surf_of = [](Tag face) {
    Tag found;
    ToQKApi::Face::AskSurf(face, found);
    return found;
  };
  for (Tag face : faces_1) {
    const Tag candidate = surf_of(face);
    // Surfaces are matched by tag, so two that merely coincide in space are not common. Null is
    // passed over, or two faces without a surface would match.
    if (candidate == kNullTag || std::ranges::find(faces_2, candidate, surf_of) == faces_2.end())
      continue;
    surf = candidate;
    return true;
  }
  return false;
}

}  // namespace qmr
