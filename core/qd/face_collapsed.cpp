// Whether a face of one loop encloses nothing: its boundary lies on itself within a tolerance.
#include <vector>

#include "core/algo/query/edge_queries.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom_guard.h"
#include "core/qd/qd_edge.h"
#include "core/qd/qd_face.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// The tolerance of the edge wrappers whose lengths are compared.
constexpr double kEdgeWrapperTolerance = 1e-5;

// A triangle or a quadrilateral of edges all shorter than the tolerance has collapsed.
constexpr int kFewestTinyEdges = 3, kMostTinyEdges = 4;

// Splits the edge at the point of its curve at the parameter; the new edge, or null.
Tag SplitAt(Tag edge, Tag curve, double t) {
  Vector3 position;
  GeomTagGuard point;
  Tag new_vertex = kNullTag, new_edge = kNullTag;
  if (Curve::Eval(curve, t, position) || CreatePoint(position, point.out()) ||
      Edge::ImprintPointSplit(edge, point.tag(), new_vertex, new_edge))
    return kNullTag;
  point.Release();
  return new_edge;
}

// A single edge has collapsed when its two halves coincide. It is cut on a copy, so that the face
// keeps its own edge.
bool OnlyEdgeDoublesBack(Tag edge, double tolerance) {
  Tag copy;
  if (CopyEntity(edge, copy)) return false;
  Tag curve;
  Interval interval;
  if (Edge::AskCurveOrFinCurve(copy, curve) || Edge::FindInterval(copy, interval)) return false;
  const double middle = (interval.low + interval.high) / 2;
  Tag vertices[2] = {kNullTag, kNullTag};
  Edge::AskVertices(copy, vertices);
  if (vertices[0] == kNullTag) {
    // A ring gains its vertex at the start first, and is then cut in the middle.
    Vector3 start;
    GeomTagGuard point;
    Tag new_vertex, new_edge;
    if (Curve::Eval(curve, interval.low, start) || CreatePoint(start, point.out()) ||
        Edge::ImprintPointSplit(copy, point.tag(), new_vertex, new_edge))
      return false;
    point.Release();
  }
  const Tag half = SplitAt(copy, curve, middle);
  return half != kNullTag && EdgesCoincideWithin(copy, half, tolerance);
}

}  // namespace

bool QD_Face::IsCollapsed(double tolerance) const {
  int loops;
  if (Face::CountLoops(working_tag_, loops) || loops > 1) return false;
  std::vector<Tag> edges;
  if (Face::AskEdges(working_tag_, edges)) return false;
  if (edges.size() == 1) return OnlyEdgeDoublesBack(edges.front(), tolerance);
  if (edges.size() == 2) return EdgesCoincideWithin(edges[0], edges[1], tolerance);

  // The longest edge is the first that is longer than all before it.
  Tag longest = kNullTag;
  double longest_length = 0;
  for (const Tag edge : edges) {
    const std::optional<double> length = QD_Edge(edge, kEdgeWrapperTolerance).Length();
    if (!length) return false;
    if (*length > longest_length) longest = edge, longest_length = *length;
  }
  const int count = static_cast<int>(edges.size());
  if (count >= kFewestTinyEdges && count <= kMostTinyEdges && longest_length < tolerance)
    return true;
  if (longest == kNullTag) return false;
  for (const Tag edge : edges)
    if (edge != longest && !EdgesCoincideWithin(longest, edge, tolerance)) return false;
  return true;
}

}  // namespace qmr
