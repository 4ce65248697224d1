/*
 * Rewires the loops of a face until two of its edges, which share no vertex, bound a face by
 * themselves. ConnectEdgeEnds sets the order: tie the other loops to the main one, link the first
 * pair of ends, link the second, collapse both links, then take the ties away. Each stage relies
 * on the loops that the one before it left, so loops are looked up again between the cuts. New
 * faces and lost links go to the change lists, while bridges and temporary vertices are not
 * recorded.
 */
#include "core/sew/merge/euler_steps.h"

#include <algorithm>

#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/loop.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/model/vertices.h"
#include "core/sew/merge/edge_pair.h"

namespace qmr {
namespace {

// The fin of the loop that ends at the vertex, next to the edge if one is given.
int FindArrivingFin(Tag vertex, Tag loop, Tag edge, Tag& arriving) {
  Tag leaving;
  return edge == kNullTag ? FindFinsAtVertex(vertex, loop, arriving, leaving)
                          : FindFinsAtVertexAlongEdge(vertex, loop, edge, arriving, leaving);
}

// For a loop that is one ring.
int AddVertexToLoop(Tag loop, Tag& vertex) {
  std::vector<Tag> edges;
  Tag new_edge = kNullTag, curve;
  Interval range;
  Vector3 start;
  Tag point;
  // The split of a ring is expected to give a vertex and no second edge, so a new edge here is
  // treated as failure. The vertex is put where the curve's interval begins.
  if (ToQKApi::Loop::AskEdges(loop, edges) || edges.size() != 1 ||
      ToQKApi::Edge::EulerSplit(edges.front(), /*new_at_end=*/true, vertex, new_edge) ||
      new_edge != kNullTag || ToQKApi::Edge::AskCurveOrFinCurve(edges.front(), curve) ||
      ToQKApi::Curve::AskInterval(curve, range) || ToQKApi::Curve::Eval(curve, range.low, start) ||
      ToQKApi::MakePoint(start, point))
    return kMergeKernelFailure;
  // The vertex goes again once the merge is done; the bridge needs only the vertex itself.
  ToQKApi::Vertex::AttachPoint(vertex, point);
  return kMerged;
}

int Bridge(Tag main_loop, Tag loop, std::vector<Tag>& bridges,
           std::vector<Tag>& temporary_vertices) {
  std::vector<Tag> main_vertices, vertices;
  // Asked for anew with each bridge, because the bridge before it has changed what the main loop
  // holds.
  if (ToQKApi::Loop::AskVertices(main_loop, main_vertices) ||
      ToQKApi::Loop::AskVertices(loop, vertices))
    return kMergeKernelFailure;
  if (vertices.empty()) {
    if (int code = AddVertexToLoop(loop, vertices.emplace_back())) return code;
    // Listed only once it has been made, so that RemoveBridges does not meet a null tag.
    temporary_vertices.push_back(vertices.front());
  }
  QKRangeResult nearest;
  // The closest pair of vertices carries the bridge. No edge is named at either one, so the first
  // arriving fin found there is used.
  if (ToQKApi::Topol::RangeArray(main_vertices, vertices, &nearest)) return kMergeKernelFailure;
  Tag bridge;
  if (int code = JoinLoopsByEdge(nearest.entity, kNullTag, main_loop, nearest.second.entity,
                                 kNullTag, loop, bridge))
    return code;
  bridges.push_back(bridge);
  return kMerged;
}

int RemoveBridges(std::span<const Tag> bridges, std::span<const Tag> temporary_vertices) {
  // Bridges go before the vertices: while a bridge still hangs on a temporary vertex, the first
  // edge asked for there could be the bridge and not the ring. Each pass stops at its own first
  // error, but the second runs even if the first has failed.
  const int bridge_code = ForEachUntilError(bridges, [](Tag bridge) {
    Tag loop;
    return ToQKApi::Edge::DeleteMakeLoop(bridge, loop);
  });
  const int vertex_code = ForEachUntilError(temporary_vertices, [](Tag vertex) {
    Tag edge;
    const int code = ToQKApi::Vertex::AskFirstEdge(vertex, edge);
    return code ? code : ToQKApi::Vertex::EulerMergeEdges(vertex, edge);
  });
  return AsMergeCode(bridge_code || vertex_code);
}

// An edge between the two ends, in the loop of both, that is to be collapsed.
int LinkEnds(Tag vertex_1, Tag edge_1, Tag vertex_2, Tag edge_2, Tag loop, Tag& link,
             MergeChangeLists& changes) {
  link = FindStraightLink(vertex_1, edge_1, vertex_2, edge_2, loop);
  if (link == kNullTag)
    return MakeEdgeFaceBetween(vertex_1, edge_1, vertex_2, edge_2, loop, link, changes);
  // The link is still alive here, but the caller collapses it later. A newly made link is not
  // recorded, since it comes and goes within the merge.
  changes.RecordDeletedEdge(link);
  return kMerged;
}

}  // namespace

int CollapseEdgeToMidpoint(Tag edge) {
  Tag a, b;
  if (ToQKApi::Edge::AskVertexPair(edge, a, b)) return kMergeKernelFailure;
  Vector3 at_a, at_b;
  // Both positions are read while both vertices exist. With tags 40 and 52, vertex 52 disappears
  // and 40 moves to the midpoint. If a position cannot be read, the merge still goes ahead and the
  // remaining vertex is not moved.
  const bool placed = VertexPosition(a, at_a) && VertexPosition(b, at_b);
  if (ToQKApi::Edge::EulerMergeVertices(edge, std::max(a, b))) return kMergeKernelFailure;
  if (placed) ToQKApi::Vertex::MovePoint(std::min(a, b), PointMidpoint(at_a, at_b));
  return kMerged;
}

int MakeEdgeFaceBetween(Tag vertex_1, Tag edge_1, Tag vertex_2, Tag edge_2, Tag loop, Tag& new_edge,
                        MergeChangeLists& changes) {
  Tag face = kNullTag, surf, fin_1, fin_2, new_face = kNullTag, copy;
  bool sense;
  // Everything that only asks comes before the cut, so a failure up to there leaves the face
  // whole. The new face then gets its own copy of the surface with the old sense, which keeps both
  // parts facing the same way.
  if (ToQKApi::Loop::AskFace(loop, face) ||
      ToQKApi::Face::AskOrientedSurfSense(face, surf, sense) ||
      FindArrivingFin(vertex_1, loop, edge_1, fin_1) ||
      FindArrivingFin(vertex_2, loop, edge_2, fin_2) ||
      ToQKApi::Loop::EulerMakeEdgeFace(loop, fin_1, fin_2, new_face, new_edge))
    return kMergeKernelFailure;
  // Entered before the surface is attached, so the list holds the face even when that step fails.
  changes.RecordCreatedFace(new_face, face);
  return AsMergeCode(ToQKApi::CopyEntity(surf, copy) ||
                     ToQKApi::Face::AttachSurf(new_face, copy, sense));
}

int JoinLoopsByEdge(Tag vertex_1, Tag edge_1, Tag loop_1, Tag vertex_2, Tag edge_2, Tag loop_2,
                    Tag& new_edge) {
  // Either both edges guide the search for fins or neither does.
  if (edge_1 == kNullTag || edge_2 == kNullTag) edge_1 = edge_2 = kNullTag;
  Tag fin_1, fin_2;
  return AsMergeCode(FindArrivingFin(vertex_1, loop_1, edge_1, fin_1) ||
                     FindArrivingFin(vertex_2, loop_2, edge_2, fin_2) ||
                     ToQKApi::Loop::EulerDeleteMakeEdgeRaw(loop_1, fin_1, loop_2, fin_2, new_edge));
}

int BridgeOtherLoops(Tag face, Tag edge_1, Tag edge_2, std::vector<Tag>& bridges,
                     std::vector<Tag>& temporary_vertices) {
  const Tag main_loop = FindEdgeLoopOnFace(face, edge_1);
  std::vector<Tag> others;
  if (ToQKApi::Face::AskLoops(face, others)) return kMergeKernelFailure;
  std::erase(others, main_loop);
  // When both edges are in one loop, this finds nothing more to remove. With loops A, B, C and D
  // and the edges in A and B, the loops C and D are tied to A.
  std::erase(others, FindEdgeLoopOnFace(face, edge_2));
  return ForEachUntilError(
      others, [&](Tag loop) { return Bridge(main_loop, loop, bridges, temporary_vertices); });
}

int ConnectEdgeEnds(Tag face, Tag edge_1, Tag edge_2, MergeChangeLists& changes) {
  Tag ends_1[2], ends_2[2];
  // Tested before anything is changed.
  if (PairEdgeEnds(edge_1, edge_2, ends_1, ends_2) > 0) return kMergeBadPattern;
  std::vector<Tag> bridges, temporary_vertices;
  if (int code = BridgeOtherLoops(face, edge_1, edge_2, bridges, temporary_vertices)) return code;

  Tag links[2];
  std::vector<Tag> loops;
  if (FindSharedLoops(edge_1, edge_2, loops) > 1) return kMergeBadPattern;
  // Edges in two separate loops are first joined into one, which makes no face. Edges in one loop
  // get a link that splits the face, unless a straight edge already links them. New links thus
  // make one face in the first case and two in the second.
  if (int code =
          loops.empty()
              ? JoinLoopsByEdge(ends_1[0], edge_1, FindEdgeLoopOnFace(face, edge_1), ends_2[0],
                                edge_2, FindEdgeLoopOnFace(face, edge_2), links[0])
              : LinkEnds(ends_1[0], edge_1, ends_2[0], edge_2, loops.front(), links[0], changes))
    return code;
  // FindSharedLoops appends, so the old entry has to go. After the first link the edges must have
  // exactly one loop in common, and the second link is placed in that loop.
  loops.clear();
  if (FindSharedLoops(edge_1, edge_2, loops) != 1) return kMergeKernelFailure;
  if (int code = LinkEnds(ends_1[1], edge_1, ends_2[1], edge_2, loops.front(), links[1], changes))
    return code;

  // Collapsing waits until both links exist, because it removes vertices that the stored ends
  // still name. Afterwards the edges meet at both ends.
  if (int code = ForEachUntilError(links, CollapseEdgeToMidpoint)) return code;
  // The bridges stay until now because they hold the other loops in place during the cuts.
  return RemoveBridges(bridges, temporary_vertices);
}

}  // namespace qmr
