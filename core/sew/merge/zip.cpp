/*
 * Joins laminar edges, vertices and loops directly, without making a face between them. A closed
 * edge is halved and glued to itself, two vertices are joined through glued stubs, and two loops
 * through a bridge edge that is deleted again. The zips change the model under a mark and keep it
 * only at the very end, while MergeLoopsAtVertex sets no mark of its own.
 */
#include "core/sew/merge/zip.h"

#include "core/frame/rollback.h"
#include "core/kernel/edge.h"
#include "core/kernel/loop.h"
#include "core/kernel/vertex.h"
#include "core/math/model/entities.h"

namespace qmr {
namespace {

// A laminar edge as seen from one of its vertices.
struct BoundaryEnd {
  Tag edge;
  // Whether the edge, and its only fin, end at the vertex. The two differ when the fin runs
  // against the edge.
  bool edge_arrives, fin_arrives;
};

std::optional<BoundaryEnd> FindBoundaryEnd(Tag vertex,
                                           std::optional<bool> fin_arrives = std::nullopt) {
  std::vector<Tag> edges;
  std::vector<bool> ends_here;
  if (ToQKApi::Vertex::AskEdgesOfType3701(vertex, edges, ends_here)) return std::nullopt;
  for (size_t i = 0; i < edges.size(); ++i) {
    Tag fin;
    bool positive = true;
    // An edge that does not have exactly one fin is passed over.
    if (ToQKApi::Edge::AskOnlyFin(edges[i], fin, positive)) continue;
    // An edge that ends here with a reversed fin gives true == false, so its fin leaves; one that
    // starts here with a reversed fin gives false == false, so its fin arrives.
    const BoundaryEnd end{edges[i], ends_here[i], ends_here[i] == positive};
    if (!fin_arrives || end.fin_arrives == *fin_arrives) return end;
  }
  return std::nullopt;
}

bool Glue(Tag edge_1, Tag edge_2, bool same_direction) {
  return !ToQKApi::Edge::GlueLaminarEdges(edge_1, edge_2, same_direction,
                                          /*require_tolerant=*/false, /*general_topology=*/false,
                                          /*delete_curve=*/false);
}

// Cuts a stub of no length off each edge, glues the stubs, and collapses the edge that they become.
bool GlueEnds(const BoundaryEnd& a, const BoundaryEnd& b) {
  Tag cut_a, stub_a, cut_b, stub_b;
  return !ToQKApi::Edge::EulerSplit(a.edge, a.edge_arrives, cut_a, stub_a) &&
         !ToQKApi::Edge::EulerSplit(b.edge, b.edge_arrives, cut_b, stub_b) &&
         Glue(stub_a, stub_b, /*same_direction=*/a.edge_arrives == b.edge_arrives) &&
         !ToQKApi::Edge::EulerMergeVertices(stub_a, cut_a);
}

}  // namespace

bool ZipClosedEdge(Tag edge, Tag* vertex, bool with_mark) {
  // Cleared before the first test, so that after any failure the caller finds a null tag.
  if (vertex) *vertex = kNullTag;
  bool laminar;
  Tag start, end;
  if (ToQKApi::Edge::HasTypeToken(edge, laminar) || !laminar ||
      ToQKApi::Edge::AskVertexPair(edge, start, end) || start == kNullTag || start != end)
    return false;

  ScopedMark mark({.wanted = with_mark});
  Tag middle, second_half;
  // If a mark was wanted but could not be made, nothing may be changed, so this is tested before
  // the split.
  if ((with_mark && !mark.made()) ||
      ToQKApi::Edge::EulerSplit(edge, /*new_at_end=*/true, middle, second_half) ||
      !Glue(edge, second_half, /*same_direction=*/false) ||
      ToQKApi::Edge::MergeVertices(edge, middle, /*adjust=*/false, /*optimise=*/false, 0))
    return false;
  mark.Keep();
  if (vertex) *vertex = start;
  return true;
}

bool ZipVertexPair(Tag vertex_1, Tag vertex_2, Tag* survivor) {
  if (survivor) *survivor = vertex_1 == vertex_2 ? vertex_1 : kNullTag;
  if (vertex_1 == vertex_2) return true;
  const auto a = FindBoundaryEnd(vertex_1);
  // The second fin must run the other way: if the one at vertex_1 arrives, one that leaves
  // vertex_2 is needed, as the two sides of a joined edge have opposed fins.
  const auto b = a ? FindBoundaryEnd(vertex_2, !a->fin_arrives) : std::nullopt;
  if (!b) return false;

  ScopedMark mark;
  if (!mark.made() || !GlueEnds(*a, *b)) return false;
  if (survivor) {
    // Exactly one of the two must be left, or the survivor cannot be named. This return comes
    // before Keep, so the gluing is undone.
    if (IsEntity(vertex_1) == IsEntity(vertex_2)) return false;
    *survivor = IsEntity(vertex_1) ? vertex_1 : vertex_2;
  }
  mark.Keep();
  return true;
}

int MergeLoopsAtVertex(Tag loop_1, Tag loop_2, Tag vertex) {
  if (loop_1 == loop_2) return kMergeBadPattern;
  std::vector<Tag> fins_1, fins_2;
  if (ToQKApi::Loop::AskFinsEndingAt(loop_1, vertex, fins_1) ||
      ToQKApi::Loop::AskFinsEndingAt(loop_2, vertex, fins_2))
    return kMergeKernelFailure;
  // With several fins of a loop ending at the vertex, there would be no telling where the bridge
  // belongs.
  if (fins_1.size() != 1 || fins_2.size() != 1) return kMergeAmbiguousFin;
  Tag bridge;
  if (ToQKApi::Loop::EulerDeleteMakeEdgeRaw(loop_1, fins_1.front(), loop_2, fins_2.front(), bridge))
    return kMergeKernelFailure;
  // The bridge has made one loop of the two and is no longer needed. Success is zero, the same as
  // kMerged; a kernel code is passed on as it is.
  return ToQKApi::Edge::DeleteRaw(bridge);
}

}  // namespace qmr
