/*
 * Reads and moves the positions of vertices and finds the fins, faces and intersections that meet
 * there. The distance functions rest on VertexPosition and pass its failure on. The searches walk
 * from the vertex to its edges or faces, and AskFinEdgeVertices tells which way a fin runs. The
 * intersections are sought in a small box round the vertex and then tested against its position.
 */
#include "core/math/model/vertices.h"

#include <algorithm>
#include <cmath>

#include "core/frame/attrib_snapshot.h"
#include "core/kernel/conventions.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/kernel/vertex.h"
#include "core/math/model/edges.h"
#include "core/math/model/entities.h"
#include "qk/topology.h"

namespace qmr {
namespace {

// How near a vertex an intersection must pass to be the one that the vertex marks.
constexpr double kVertexReach = 1e-6;
// The square of kVertexReach, for comparison with squared distances; the two have to change
// together.
constexpr double kMeetingReachSquared = 1e-12;

// A box reaches farther at its corners than at its sides, so what is found in it must still be
// tested for distance.
Box3 BoxRound(const Vector3& position) { return BoxGrown({position, position}, kVertexReach); }

// Where a fin joins the next in its loop; null when that cannot be told. It is read from the two
// edges rather than from the fin's sense alone, which a damaged loop may have wrong.
Tag JointWithNextFin(Tag fin) {
  Tag next = kNullTag, own[2], others[2];
  if (QK_FIN_ask_next_in_loop(fin, &next) != 0 || !AskFinEdgeVertices(fin, own) ||
      !AskFinEdgeVertices(next, others)) {
    return kNullTag;
  }
  const auto is_shared = [&](Tag vertex) { return vertex == others[0] || vertex == others[1]; };
  // A closed edge ends where it starts, joined or not.
  if (own[0] == own[1]) return own[0];
  // The fin's own end is tried first. Two edges that share both vertices, such as the halves of a
  // circle, match at either end, and the fin joins the next at its end.
  return is_shared(own[1]) ? own[1] : is_shared(own[0]) ? own[0] : kNullTag;
}

void ForEachAnalyticFace(Tag vertex, auto visit) {
  std::vector<Tag> faces;
  ToQKApi::Vertex::AskFaces(vertex, faces);
  for (Tag face : faces) {
    Tag surf = kNullTag;
    if (ToQKApi::Face::AskSurf(face, surf) != 0) return;
    const QK_CLASS_t surf_class = ClassOf(surf);
    // This relies on the analytic classes being numbered in a row from plane to torus.
    if (QK_CLASS_plane <= surf_class && surf_class <= QK_CLASS_torus) visit(face, surf);
  }
}

}  // namespace

bool VertexPosition(Tag vertex, Vector3& position) {
  return ToQKApi::Vertex::AskPosition(vertex, position) == 0;
}

// A failure looks the same as a vertex at the origin; where that matters, VertexPosition has to be
// used.
Vector3 VertexPositionRaw(Tag vertex) {
  Vector3 position;
  VertexPosition(vertex, position);
  return position;
}

bool VertexPointDistanceSquared(Tag vertex, const Vector3& p, double& squared) {
  Vector3 position;
  const bool placed = VertexPosition(vertex, position);
  squared = placed ? VectorDistanceSquared(position, p) : 0;
  return placed;
}

bool VertexPointDistance(Tag vertex, const Vector3& p, double& distance) {
  // `distance` holds the square until the next line takes its root. For a vertex that cannot be
  // placed it is 0, which the root leaves as it is.
  const bool placed = VertexPointDistanceSquared(vertex, p, distance);
  distance = std::sqrt(distance);
  return placed;
}

bool VertexDistance(Tag a, Tag b, double& distance) {
  distance = 0;
  Vector3 position;
  return VertexPosition(a, position) && VertexPointDistance(b, position, distance);
}

bool MakeKernelPoint(const Vector3& position, Tag& point) {
  return ToQKApi::CreatePoint(position, point) == 0;
}

void MoveVertexPoint(Tag vertex, const Vector3& position) {
  Tag old_point = kNullTag, new_point = kNullTag;
  SavedAttribs attribs;
  // A point that cannot be asked has no attributes to carry; the vertex is moved all the same.
  if (QK_VERTEX_ask_point(vertex, &old_point) == 0 && old_point != kNullTag)
    SaveEntityAttribs(old_point, attribs);
  // The attributes have been read by now, while the vertex still had its old point. They are put
  // on the new point only once the vertex has taken it.
  if (!MakeKernelPoint(position, new_point)) return;
  if (ToQKApi::Vertex::AttachPoint(vertex, new_point) == 0) {
    RestoreAttribsFromList(new_point, attribs);
  } else {
    // The vertex keeps its old point; the new one would be left over in the part.
    ToQKApi::DeleteEntity(new_point);
  }
}

bool FindFinEndingAtVertex(Tag vertex, Tag face, Tag& fin) {
  fin = kNullTag;
  std::vector<Tag> edges, fins;
  std::vector<QK_LOGICAL_t> senses;
  if (ToQKApi::Vertex::AskOrientedEdgeList(vertex, edges, senses) != 0) return false;
  for (Tag edge : edges) {
    if (ToQKApi::Edge::AskFins(edge, fins) != 0) return false;
    for (Tag candidate : fins) {
      Tag its_face = kNullTag;
      // A fin of the face that merely starts at the vertex is passed over, because its joint with
      // the next fin is at its other end.
      if (ToQKApi::Fin::AskFace(candidate, its_face) != 0 || its_face != face ||
          JointWithNextFin(candidate) != vertex)
        continue;
      fin = candidate;
      return true;
    }
  }
  return false;
}

void VertexAnalyticFaces(Tag vertex, std::vector<Tag>& faces) {
  ForEachAnalyticFace(vertex, [&](Tag face, Tag) { faces.push_back(face); });
}

void VertexAnalyticSurfs(Tag vertex, std::vector<Tag>& surfs) {
  ForEachAnalyticFace(vertex, [&](Tag, Tag surf) { surfs.push_back(surf); });
}

bool IntersectionCurveThroughVertex(Tag surf_a, Tag surf_b, Tag vertex, Tag& curve) {
  curve = kNullTag;
  Vector3 position;
  std::vector<Tag> branches;
  if (surf_a == kNullTag || surf_b == kNullTag || !VertexPosition(vertex, position) ||
      ToQKApi::Surf::IntersectInBox(surf_a, surf_b, BoxRound(position), branches) != 0) {
    return false;
  }
  // The branches are deleted on every way out, including the early returns. The one that is found
  // is therefore handed out as a copy, which outlives them.
  const Cleanup discard([branches] { ToQKApi::DeleteEntities(branches); });
  for (Tag branch : branches) {
    QKRangeResult range;
    if (ToQKApi::Geom::RangeVectorWithin(branch, position, kVertexReach, &range) != 0) return false;
    if (range.distance <= kVertexReach) return ToQKApi::CopyEntity(branch, curve) == 0;
  }
  return false;
}

bool CurveIntersectionAtVertex(Tag curve_a, Tag curve_b, Tag vertex, Vector3& point) {
  point = {};
  Vector3 position;
  if (curve_a == kNullTag || curve_b == kNullTag || !VertexPosition(vertex, position)) return false;
  std::vector<Vector3> meetings;
  // The code is not looked at, because an empty list already leads to false.
  ToQKApi::Curve::IntersectCurvePointsInBox(curve_a, curve_b, BoxRound(position), meetings);
  // The first meeting within reach is taken, which need not be the nearest.
  const auto meeting = std::ranges::find_if(
      meetings, [&](const Vector3& p) { return VectorDistanceSquared(p, position) < kMeetingReachSquared; });
  if (meeting == meetings.end()) return false;
  point = *meeting;
  return true;
}

}  // namespace qmr
