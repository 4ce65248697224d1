/*
 * Finds a vertex that two edges share and measures the angle between them there. The angle needs a
 * common vertex of two open edges first, then the tangent of each edge turned to point away from
 * that vertex, and the first code that is not zero ends the work.
 */
#include "core/algo/vertex/common_vertex.h"

#include "core/algo/edge/edge_curves.h"
#include "core/frame/errors.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/vertex.h"
#include "core/math/model/nearest.h"

namespace qmr {
namespace {

// The direction in which an open edge leaves one of its vertices.
int FindLeavingTangent(Tag edge, Tag vertex, Vector3& tangent) {
  Vector3 position;
  Tag curve, end;
  bool same_sense;
  double t, distance;
  if (int code = ToQKApi::Vertex::AskPosition(vertex, position)) return code;
  if (int code = ToQKApi::Edge::AskEndVertex(edge, /*at_end=*/true, end)) return code;
  if (int code = AskEdgeCurveAndSense(edge, curve, same_sense)) return code;
  if (int code = GeomRangeToPoint(position, curve, t, distance)) return code;
  if (int code = ToQKApi::Curve::EvalWithTangent(curve, t, position, tangent)) return code;
  // At the end of an edge that runs with its curve, the tangent points into the vertex, so it is
  // turned round; so it is at the start of an edge that runs against its curve. In the other two
  // cases it already leaves.
  if ((end == vertex) == same_sense) tangent = -tangent;
  return QK_ERROR_none;
}

}  // namespace

bool FindCommonVertex(Tag edge_1, Tag edge_2, Tag& vertex) {
  vertex = kNullTag;
  Tag first[2], second[2];
  if (ToQKApi::Edge::AskVertices(edge_1, first) || ToQKApi::Edge::AskVertices(edge_2, second))
    return false;
  for (Tag candidate : first) {
    // Null is passed over, or two edges without vertices would seem to meet in it.
    if (candidate == kNullTag || (candidate != second[0] && candidate != second[1])) continue;
    vertex = candidate;
    return true;
  }
  return false;
}

int AskCommonVertex(Tag edge_1, Tag edge_2, Tag& vertex) {
  vertex = kNullTag;
  Tag start, end;
  // Only the answers count here: the second call overwrites the vertices of the first.
  if (!AskDistinctVertices(edge_1, start, end) || !AskDistinctVertices(edge_2, start, end))
    return kEdgeNotOpen;
  return FindCommonVertex(edge_1, edge_2, vertex) ? QK_ERROR_none : kNoCommonVertex;
}

int EdgeAngleAtCommonVertex(Tag edge_1, Tag edge_2, double& angle) {
  angle = 0;
  Tag vertex;
  Vector3 along_1, along_2;
  if (int code = AskCommonVertex(edge_1, edge_2, vertex)) return code;
  if (int code = FindLeavingTangent(edge_1, vertex, along_1)) return code;
  if (int code = FindLeavingTangent(edge_2, vertex, along_2)) return code;
  return AngleBetweenVectors(along_1, along_2, angle);
}

}  // namespace qmr
