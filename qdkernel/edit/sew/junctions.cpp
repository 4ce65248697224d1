#include "qdkernel/edit/sew/junctions.h"

#include <algorithm>
#include <array>
#include <map>
#include <numbers>

#include "qdkernel/edit/sew/matching.h"
#include "qdkernel/edit/split_edge.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/query/boxes.h"
#include "qdkernel/topol/course.h"
#include "qdkernel/topol/euler.h"
#include "qdkernel/topol/pair_findings.h"

namespace qk {
namespace {

// How far along an edge to look for whether it follows another; the two may share only a stretch.
constexpr std::array kProbeFractions{0.5, 0.1, 0.01};
// Within this many reaches of a vertex, edges that merely cross there are still near each other.
constexpr double kCrossingReaches = 3;
// An edge too short to reach past that follows another only if it runs within this angle of it.
constexpr double kAlongsideAngle = 0.1;

CurvePoint FootOn(Edge edge, const Vec3& point) {
  const Course course = RequireCourse(edge);
  return Nearest(*course.curve, point, course.interval);
}

bool IsNearAnEnd(Edge edge, Vertex vertex, double tolerance) {
  return !edge.is_ring() &&
         std::ranges::any_of(std::array{edge.start(), edge.end()}, [&](Vertex end) {
           return Distance(end.position(), vertex.position()) <= Reach(end, vertex, tolerance);
         });
}

bool MeasureComesAlongside(EdgeEnd arriving, Edge edge, double tolerance) {
  const Vertex vertex = arriving.vertex();
  if (FootOn(edge, vertex.position()).distance > Reach(vertex, edge, tolerance)) return false;
  const Course course = RequireCourse(arriving.edge);
  const double reach = Reach(arriving.edge, edge, tolerance);
  const bool probed = std::ranges::any_of(kProbeFractions, [&](double fraction) {
    const Vec3 probe = course.Position(arriving.at_end ? 1 - fraction : fraction);
    return Distance(probe, vertex.position()) > kCrossingReaches * reach &&
           FootOn(edge, probe).distance <= reach;
  });
  if (probed) return true;
  // A chain of short edges along a long one: each must be judged by its direction, since none
  // reaches far enough from its vertex for a crossing to show.
  const Vec3 far = course.Position(arriving.at_end ? 0 : 1);
  const double length = Distance(far, vertex.position());
  if (length <= reach || length > 2 * kCrossingReaches * reach) return false;
  const CurvePoint middle = FootOn(edge, course.Position(0.5));
  if (FootOn(edge, far).distance > reach || middle.distance > reach) return false;
  // The chord runs as the curve does halfway along.
  const double angle = AngleBetween(far - vertex.position(), RequireCourse(edge).Tangent(middle.t));
  return std::min(angle, std::numbers::pi - angle) <= kAlongsideAngle;
}

// Sewing asks again of the edges that it leaves free.
bool ComesAlongside(EdgeEnd arriving, Edge edge, double tolerance) {
  return RememberedAnswer(edge, arriving.edge, std::pair(arriving.at_end, tolerance),
                          [&] { return MeasureComesAlongside(arriving, edge, tolerance); });
}

// For each edge, the vertices that ask for it to be split.
std::map<Edge, std::vector<Vertex>> FindJunctions(const std::vector<Edge>& edges,
                                                  double tolerance) {
  const TopolTree tree(edges);
  std::map<Edge, std::vector<Vertex>> junctions;
  for (const Edge arriving : edges) {
    if (arriving.is_ring()) continue;
    PollAbort();
    for (const EdgeEnd end : {EdgeEnd{arriving, false}, EdgeEnd{arriving, true}}) {
      for (const int index : tree.Meeting(BoxOf(end.vertex()), tolerance)) {
        const Edge edge = edges[index];
        if (!IsNearAnEnd(edge, end.vertex(), tolerance) && ComesAlongside(end, edge, tolerance)) {
          junctions[edge].push_back(end.vertex());
        }
      }
    }
  }
  return junctions;
}

}  // namespace

std::vector<Vertex> SplitAtJunctions(const std::vector<Edge>& edges, double tolerance) {
  std::vector<Vertex> made;
  for (const auto& [edge, vertices] : FindJunctions(edges, tolerance)) {
    std::vector<Edge> pieces{edge};
    for (const Vertex vertex : vertices) {
      const Vec3 position = vertex.position();
      const Edge piece = std::ranges::min(
          pieces, {}, [&](Edge candidate) { return FootOn(candidate, position).distance; });
      if (IsNearAnEnd(piece, vertex, tolerance)) continue;
      const CurvePoint foot = FootOn(piece, position);
      if (!piece.is_ring() &&
          !RequireCourse(piece).interval.Contains(foot.t, -kParameterResolution)) {
        continue;
      }
      const EdgeSplit split = SplitEdgeNear(piece, foot.position);
      made.push_back(split.vertex);
      if (split.edge) pieces.push_back(split.edge);
    }
  }
  return made;
}

void UndoIdleSplits(const std::vector<Vertex>& vertices) {
  for (const Vertex vertex : vertices | std::views::reverse) {
    if (!vertex.alive() || !CanMergeEdges(vertex)) continue;
    const std::vector<Edge> edges = vertex.edges();
    if (std::ranges::all_of(edges, &Edge::is_laminar)) MergeEdges(vertex, edges.front());
  }
}

}  // namespace qk
