// The topology round a vertex.
#include "core/kernel/edge.h"
#include "core/kernel/edge/shared.h"
#include "core/kernel/vertex.h"
#include "qk/euler.h"

namespace qmr::ToQKApi::Vertex {

int AskBody(Tag vertex, Tag& body) { return CallOn(QK_VERTEX_ask_body, vertex, &body); }

int CountEdges(Tag vertex, int& count) {
  count = 0;
  // Null arrays ask for the count alone. It counts edge ends, so a closed edge adds two.
  return CallOn(QK_VERTEX_ask_oriented_edges, vertex, &count, nullptr, nullptr);
}

int AskFirstEdge(Tag vertex, Tag& edge) {
  std::vector<Tag> edges;
  const int code = AskOrientedEdges(vertex, edges);
  // The first in the kernel's order, or the null tag when the list is empty.
  edge = edges.empty() ? kNullTag : edges[0];
  return code;
}

int AskOrientedEdges(Tag vertex, std::vector<Tag>& edges, std::vector<bool>* senses) {
  std::vector<QK_LOGICAL_t> logicals;
  const int code = AskOrientedEdgeList(vertex, edges, logicals);
  if (senses) {
    // Resized and overwritten, not appended to, so that sense i belongs to edge i.
    senses->resize(logicals.size());
    std::transform(logicals.begin(), logicals.end(), senses->begin(), IsTrue);
  }
  return code;
}

int AskOrientedEdgesAndSenses(Tag vertex, std::vector<Tag>& edges, std::vector<bool>& senses) {
  return AskOrientedEdges(vertex, edges, &senses);
}

int AskOrientedEdgeList(Tag vertex, std::vector<Tag>& edges, std::vector<QK_LOGICAL_t>& senses) {
  KernelArray<Tag> tags;
  KernelArray<QK_LOGICAL_t> flags;
  const int code =
      CallOn(QK_VERTEX_ask_oriented_edges, vertex, tags.count_out(), tags.out(), flags.out());
  edges.assign(tags.begin(), tags.end());
  // The kernel gives one count for both arrays and it is kept with the tags, so the end of the
  // flags has to come from there.
  senses.assign(flags.data(), flags.data() + tags.size());
  return code;
}

int AskEdgeSet(Tag vertex, std::set<Tag>& edges, bool append) {
  if (!append) edges.clear();
  std::vector<Tag> found;
  const int code = AskOrientedEdges(vertex, found);
  // The set holds a closed edge once, though the list names it twice. Whatever was found is added
  // before the code is returned.
  edges.insert(found.begin(), found.end());
  return code;
}

int AskEdgeSetOfVertices(const std::set<Tag>& vertices, std::set<Tag>& edges) {
  // Without appending, each vertex would wipe out the edges of the one before.
  return ForEachUntilError(vertices,
                           [&](Tag vertex) { return AskEdgeSet(vertex, edges, /*append=*/true); });
}

int AskEdgesOfFace(Tag vertex, Tag face, std::vector<Tag>& edges) {
  edges.clear();
  std::vector<Tag> all, faces;
  if (int code = AskOrientedEdges(vertex, all)) return code;
  return ForEachUntilError(all, [&](Tag edge) {
    const int code = Edge::AskFaces(edge, faces);
    // A closed edge that bounds the face is added twice, once for each of its ends.
    if (Includes(faces, face)) edges.push_back(edge);
    return code;
  });
}

int AskEdgesOfType3701(Tag vertex, std::vector<Tag>& edges, std::vector<bool>& senses) {
  edges.clear();
  senses.clear();
  std::vector<Tag> all;
  std::vector<bool> all_senses;
  if (int code = AskOrientedEdges(vertex, all, &all_senses)) return code;
  for (size_t i = 0; i < all.size(); ++i) {
    bool laminar;
    // A failure here leaves the edges gathered so far in both lists, so the caller must test the
    // code.
    if (int code = Edge::HasTypeToken(all[i], laminar)) return code;
    if (!laminar) continue;
    edges.push_back(all[i]);
    senses.push_back(all_senses[i]);
  }
  return QK_ERROR_none;
}

int CheckEdgeTypeToken3650(Tag vertex, bool& passes) {
  passes = false;
  std::vector<Tag> edges;
  std::vector<bool> open;
  // With more than two edge ends the vertex does not pass, and the code is still 0.
  if (int code = AskOrientedEdges(vertex, edges); code || edges.size() > 2) return code;
  if (int code = AppendEach(open, edges, Edge::HasFirstTypeToken3650)) return code;
  // One open edge gives {true}, the loose end of a chain, and does not pass. Neither does {false,
  // false}, nor the empty list of a vertex without edges.
  passes = open == std::vector{false} || open == std::vector{true, true};
  return QK_ERROR_none;
}

int AskNeighbourVertices(Tag vertex, std::set<Tag>& neighbours) {
  neighbours.clear();
  std::vector<Tag> edges;
  const int code = AskOrientedEdges(vertex, edges);
  for (Tag edge : edges) {
    Tag other;
    Edge::AskOtherVertex(edge, vertex, other);
    // An edge without a far vertex adds nothing, and two edges that lead to the same neighbour add
    // it once.
    if (other != kNullTag) neighbours.insert(other);
  }
  return code;
}

int FindCommonEdge(Tag vertex_1, Tag vertex_2, bool& found, Tag& edge) {
  std::vector<Tag> of_1, of_2;
  // A vertex whose edges cannot be asked gives its failure, not a search that found nothing.
  if (int code = AskOrientedEdges(vertex_1, of_1)) return code;
  // Both lists are asked even when `found` comes in true, so a failure is returned in that case
  // too.
  if (int code = AskOrientedEdges(vertex_2, of_2)) return code;
  // When the vertices share several edges, the one that comes first in the list of vertex_1 is
  // taken.
  const auto common = std::ranges::find_first_of(of_1, of_2);
  if (!found && common != of_1.end()) {
    found = true;
    edge = *common;
  }
  return QK_ERROR_none;
}

int IsIsolated(Tag vertex, bool& isolated) {
  isolated = false;
  int n_loops, n_edges;
  // Without an isolated loop the code is 0 and the answer stays false, so the edges need not be
  // counted.
  if (int code = AskCount(n_loops, QK_VERTEX_ask_isolated_loops, vertex); code || n_loops == 0)
    return code;
  if (int code = CountEdges(vertex, n_edges)) return code;
  isolated = n_edges == 0;
  return QK_ERROR_none;
}

int CountFaces(Tag vertex, int& count) { return AskCount(count, QK_VERTEX_ask_faces, vertex); }

int AskFaces(Tag vertex, std::vector<Tag>& faces) {
  return AskList(faces, QK_VERTEX_ask_faces, vertex);
}

int AskFaceSet(Tag vertex, std::set<Tag>& faces) {
  return AskList(faces, QK_VERTEX_ask_faces, vertex);
}

int EulerDelete(Tag vertex) { return CallOn(QK_VERTEX_euler_delete, vertex); }

int EulerMergeEdges(Tag vertex, Tag edge) {
  return CallOn(QK_VERTEX_euler_merge_edges, vertex, edge);
}

int DeleteAcorns(std::span<const Tag> vertices) {
  // The whole span goes to the kernel in one call, so one code answers for all the vertices and
  // does not tell which of them failed.
  return QK_VERTEX_delete_acorn(Count(vertices), vertices.data());
}

}  // namespace qmr::ToQKApi::Vertex
