/*
 * Answers questions about how two edges lie to each other in the topology: which vertices, faces
 * and loops they share, which of their ends belong together, and which fins of a loop meet at a
 * vertex. Nothing here changes the model. A fin search at a vertex has two forms, one that scans
 * the edges there and one that walks the loop from a given edge. The walking form also serves to
 * recognise a link between two edges that the loop already has.
 */
#include "core/sew/merge/edge_pair.h"

#include <algorithm>

#include "core/algo/query/lengths.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "core/math/model/vertices.h"

namespace qmr {
namespace {

// An edge that is longer than its chord by less than this factor encloses nothing with it.
constexpr double kStraightEdgeRatio = 1.001;

bool IsInLoop(Tag fin, Tag loop) {
  Tag own = kNullTag;
  return !ToQKApi::Fin::AskLoop(fin, own) && own == loop;
}

// The edge by which the loop goes on from that end of the given one; or null.
Tag NextEdgeAt(Tag vertex, Tag edge, Tag loop) {
  Tag arriving, leaving, next;
  if (FindFinsAtVertexAlongEdge(vertex, loop, edge, arriving, leaving)) return kNullTag;
  // One of the two fins is the given edge's own, and the other one leads on. If the loop turns
  // straight back along the same edge, that edge itself is returned.
  ToQKApi::Fin::AskEdge(arriving, next);
  if (next == edge) ToQKApi::Fin::AskEdge(leaving, next);
  return next;
}

}  // namespace

Tag FindCommonFace(Tag edge_1, Tag edge_2) {
  std::vector<Tag> faces_1, faces_2;
  ToQKApi::Edge::AskFaces(edge_1, faces_1);
  ToQKApi::Edge::AskFaces(edge_2, faces_2);
  const auto common = std::ranges::find_first_of(faces_1, faces_2);
  return common == faces_1.end() ? kNullTag : *common;
}

int CountSharedVertices(Tag edge_1, Tag edge_2) {
  Tag a[2], b[2];
  // Edges without vertices must leave here, or their null tags would match each other and count as
  // shared.
  if (ToQKApi::Edge::AskVertices(edge_1, a) || ToQKApi::Edge::AskVertices(edge_2, b) ||
      a[0] == kNullTag || b[0] == kNullTag)
    return 0;
  // A closed edge with vertices {5, 5} against {5, 7} gives 1 + 1 = 2.
  return std::ranges::count(b, a[0]) + std::ranges::count(b, a[1]);
}

int PairEdgeEnds(Tag edge_1, Tag edge_2, Tag ends_1[2], Tag ends_2[2]) {
  Tag a[2] = {}, b[2] = {};
  // Cleared first, so a failed inquiry returns 0 with null ends, whereas edges that merely share
  // nothing return 0 with the ends filled in.
  std::fill_n(ends_1, 2, kNullTag);
  std::fill_n(ends_2, 2, kNullTag);
  if (ToQKApi::Edge::AskVertices(edge_1, a) || ToQKApi::Edge::AskVertices(edge_2, b)) return 0;

  const bool start_is_shared = a[0] == b[0] || a[0] == b[1];
  const int shared = start_is_shared + std::ranges::count(b, a[1]);
  if (shared > 0) {
    // The swaps bring a shared vertex to index 0 of both arrays. For {3, 7} and {7, 9}, the first
    // becomes {7, 3} and the second stays as it is.
    if (!start_is_shared) std::swap(a[0], a[1]);
    if (b[0] != a[0]) std::swap(b[0], b[1]);
  } else {
    QKRangeResult to_start, to_end;
    if (ToQKApi::Topol::FindRange(a[0], b[0], &to_start) ||
        ToQKApi::Topol::FindRange(a[0], b[1], &to_end))
      return 0;
    // Only the start of edge_1 is measured, and a tie goes to the second vertex of edge_2.
    if (to_end.distance <= to_start.distance) std::swap(b[0], b[1]);
  }
  std::ranges::copy(a, ends_1);
  std::ranges::copy(b, ends_2);
  return shared;
}

Tag FindEdgeLoopOnFace(Tag face, Tag edge) {
  std::vector<Tag> loops, face_loops;
  ToQKApi::Edge::AskLoops(edge, loops);
  if (loops.size() == 1) return loops.front();
  ToQKApi::Face::AskLoops(face, face_loops);
  // Searching in reverse finds the last match in the edge's own order of loops; the order in the
  // face does not matter.
  const auto last =
      std::find_first_of(loops.rbegin(), loops.rend(), face_loops.begin(), face_loops.end());
  return last == loops.rend() ? kNullTag : *last;
}

int FindSharedLoops(Tag edge_1, Tag edge_2, std::vector<Tag>& loops) {
  std::vector<Tag> met, of_second;
  if (ToQKApi::Edge::AskLoops(edge_1, met) || ToQKApi::Edge::AskLoops(edge_2, of_second)) return 0;
  met.insert(met.end(), of_second.begin(), of_second.end());
  for (auto loop = met.begin(); loop != met.end(); ++loop) {
    // A tag is appended for each occurrence that has a later one: A, A, B gives A once, but A, A,
    // A gives it twice.
    if (std::find(loop + 1, met.end(), *loop) != met.end()) loops.push_back(*loop);
  }
  // Entries that were in the list before the call are counted too, so a caller that wants a fresh
  // count must clear it.
  return Count(loops);
}

int FindFinsAtVertex(Tag vertex, Tag loop, Tag& arriving, Tag& leaving) {
  arriving = leaving = kNullTag;
  std::vector<Tag> edges;
  std::vector<bool> edge_ends_here;
  ToQKApi::Vertex::AskOrientedEdgesAndSenses(vertex, edges, edge_ends_here);
  // The loop's fins at the vertex, each with whether its edge ends there. An inquiry that fails
  // ends the search: the fins found before it may still be the two that are wanted.
  std::vector<std::pair<Tag, bool>> found;
  const auto collect = [&] {
    for (size_t i = 0; i < edges.size() && i < edge_ends_here.size(); ++i) {
      std::vector<Tag> fins;
      if (ToQKApi::Edge::AskFins(edges[i], fins)) return;
      for (const Tag fin : fins) {
        Tag own = kNullTag;
        if (ToQKApi::Fin::AskLoop(fin, own)) return;
        if (own == loop) found.emplace_back(fin, edge_ends_here[i]);
      }
    }
  };
  collect();
  if (found.size() < 2) return kMergeKernelFailure;
  for (const auto& [fin, ends_here] : found) {
    bool positive = false;
    if (ToQKApi::Fin::IsPositive(fin, positive)) return kMergeKernelFailure;
    // A positive fin runs the way of its edge. It therefore arrives where the edge ends, and a
    // negative fin arrives where the edge starts, which is why equal flags mean arriving.
    Tag& end = positive == ends_here ? arriving : leaving;
    if (end == kNullTag) end = fin;
  }
  return arriving != kNullTag && leaving != kNullTag ? kMerged : kMergeKernelFailure;
}

int FindFinsAtVertexAlongEdge(Tag vertex, Tag loop, Tag edge, Tag& arriving, Tag& leaving) {
  arriving = leaving = kNullTag;
  std::vector<Tag> fins;
  ToQKApi::Edge::AskFins(edge, fins);
  // If both fins of the edge are in the loop, the last one is used.
  const auto fin = std::find_if(fins.rbegin(), fins.rend(),
                                [&](Tag candidate) { return IsInLoop(candidate, loop); });
  Tag start, end;
  if (fin == fins.rend() || ToQKApi::Fin::AskVertexPair(*fin, start, end) ||
      (vertex != start && vertex != end))
    return kMergeKernelFailure;
  // Both start as the edge's own fin, and the neighbour in the loop then replaces one of them. On
  // a closed edge the vertex is start and end at once, and the fin is taken as the arriving one.
  arriving = leaving = *fin;
  return AsMergeCode(vertex == end ? ToQKApi::Fin::AskNextInLoop(*fin, leaving)
                                   : ToQKApi::Fin::AskPreviousInLoop(*fin, arriving));
}

Tag FindStraightLink(Tag vertex_1, Tag edge_1, Tag vertex_2, Tag edge_2, Tag loop) {
  const Tag link = NextEdgeAt(vertex_1, edge_1, loop);
  double chord;
  // Both walks must reach the same edge, otherwise more than one edge lies between the ends. For a
  // chord of 10 the link must be shorter than 10.01. A chord of 0 rules out every link.
  const bool straight = link != kNullTag && link == NextEdgeAt(vertex_2, edge_2, loop) &&
                        VertexDistance(vertex_1, vertex_2, chord) &&
                        GetEdgeLength(link) < kStraightEdgeRatio * chord;
  return straight ? link : kNullTag;
}

}  // namespace qmr
