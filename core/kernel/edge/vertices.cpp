// The vertices of an edge, and the edges that it meets at them.
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/edge/shared.h"
#include "core/kernel/vertex.h"

namespace qmr::ToQKApi::Edge {

namespace {

// Takes the step for every item, and returns the code of the last.
int ForEachKeepingLastCode(const auto& items, const auto& step) {
  // A failure does not end the walk, and a later success replaces its code: an error followed by
  // no error returns no error. An empty range returns no error as well.
  int code = QK_ERROR_none;
  for (Tag item : items) code = step(item);
  return code;
}

// Whatever the edges did yield stays in the set, even if the returned code is an error.
int CollectVertices(const auto& edges, std::set<Tag>& vertices) {
  vertices.clear();
  return ForEachKeepingLastCode(edges, [&](Tag edge) {
    std::vector<Tag> ends;
    const int code = AskVertexList(edge, ends);
    vertices.insert(ends.begin(), ends.end());
    return code;
  });
}

// Calls `ask(vertex, end)` for the start, and for the end unless that is the same vertex.
int AskAtEnds(Tag edge, bool& no_vertices, bool& closed, const auto& ask) {
  no_vertices = closed = false;
  VertexPair ends;
  if (int code = AskVertices(edge, ends.data())) return code;
  // One null end is enough to treat the edge as having no vertices, and `ask` is then not called.
  no_vertices = Includes(ends, kNullTag);
  if (no_vertices) return QK_ERROR_none;
  if (int code = ask(ends[0], 0)) return code;
  // Set only after the start has been answered, so callers that see `closed` can copy the start's
  // values to the end.
  closed = ends[0] == ends[1];
  return closed ? QK_ERROR_none : ask(ends[1], 1);
}

// Calls `visit(other, sense)` for each end of another edge at the vertices of this one.
int VisitAdjacentEdges(Tag edge, std::span<const Tag> excluded, const auto& visit) {
  // The list names the vertex of a closed edge once, so its neighbours are not visited twice over.
  // An edge that meets this one at both vertices is still visited at each, and the visitors have
  // to sort out repeats.
  std::vector<Tag> vertices;
  if (int code = AskVertexList(edge, vertices)) return code;
  return ForEachKeepingLastCode(vertices, [&](Tag vertex) {
    std::vector<Tag> others;
    std::vector<QK_LOGICAL_t> senses;
    const int code = Vertex::AskOrientedEdgeList(vertex, others, senses);
    for (size_t i = 0; i < others.size(); ++i) {
      if (others[i] != edge && !Includes(excluded, others[i])) visit(others[i], senses[i]);
    }
    return code;
  });
}

int AddAdjacentEdges(Tag edge, std::span<const Tag> excluded, std::vector<Tag>& adjacent) {
  return VisitAdjacentEdges(edge, excluded, [&](Tag other, QK_LOGICAL_t) {
    // Compares with what the list held before the call too, which lets callers gather neighbours
    // over several edges.
    if (!Includes(adjacent, other)) adjacent.push_back(other);
  });
}

}  // namespace

int AskVertices(Tag edge, Tag vertices[2]) {
  // Nulls first, because several callers read the pair even after a failure and must not find
  // stale tags.
  vertices[0] = vertices[1] = kNullTag;
  return CallOn(QK_EDGE_ask_vertices, edge, vertices);
}

int AskVertexPair(Tag edge, Tag& start, Tag& end) {
  VertexPair ends;
  const int code = AskVertices(edge, ends.data());
  start = ends[0];
  end = ends[1];
  return code;
}

int AskEndVertex(Tag edge, bool at_end, Tag& vertex) {
  VertexPair ends;
  const int code = AskVertices(edge, ends.data());
  // The flag serves as the index: false is 0, the start, and true is 1, the end.
  vertex = ends[at_end];
  return code;
}

int AskOtherVertex(Tag edge, Tag vertex, Tag& other) {
  Tag start, end;
  const int code = AskVertexPair(edge, start, end);
  // With ends 7 and 9, vertex 7 gives 9 and vertex 9 gives 7. A vertex that is not on the edge
  // gives the start, 7. A closed edge asked about its own vertex gives null.
  other = start != vertex ? start : end != vertex ? end : kNullTag;
  return code;
}

int AskVertexList(Tag edge, std::vector<Tag>& vertices) {
  VertexPair ends;
  const int code = AskVertices(edge, ends.data());
  vertices = DistinctVertices(ends);
  return code;
}

int AskVertexSet(Tag edge, std::set<Tag>& vertices) {
  return CollectVertices(std::array{edge}, vertices);
}

// `seen` starts with what the list already holds, so those vertices are not added again, and new
// ones keep the order in which they are met. A list of 4 with edges (4, 5) and (5, 6) becomes 4,
// 5, 6.
int AppendVerticesOfEdges(std::span<const Tag> edges, std::vector<Tag>& vertices) {
  std::set<Tag> seen(vertices.begin(), vertices.end());
  return ForEachKeepingLastCode(edges, [&](Tag edge) {
    std::vector<Tag> ends;
    const int code = AskVertexList(edge, ends);
    for (Tag vertex : ends) {
      if (seen.insert(vertex).second) vertices.push_back(vertex);
    }
    return code;
  });
}

int AskVerticesOfEdges(std::span<const Tag> edges, std::vector<Tag>& vertices) {
  vertices.clear();
  return AppendVerticesOfEdges(edges, vertices);
}

int AskVertexSetOfEdges(std::span<const Tag> edges, std::set<Tag>& vertices) {
  return CollectVertices(edges, vertices);
}

int AskVertexSetOfEdgeSet(const std::set<Tag>& edges, std::set<Tag>& vertices) {
  return CollectVertices(edges, vertices);
}

int AskCommonVertexPair(Tag edge_1, Tag edge_2, Tag& first, Tag& second) {
  return AskSharedVertices(AskVertices, edge_1, edge_2, first, second);
}

int AskCommonVertices(Tag edge_1, Tag edge_2, std::vector<Tag>& vertices) {
  VertexPair common;
  const int code = AskCommonVertexPair(edge_1, edge_2, common[0], common[1]);
  vertices = DistinctVertices(common);
  // Sorted by tag, so the result is the same whichever edge is given first; AskCommonVertexPair
  // follows the order of `edge_1`.
  std::ranges::sort(vertices);
  return code;
}

// One shared vertex that passes is enough, and the second is then not asked. Edges that share no
// vertex give false without an error.
int SharedVertexPassesTypeTest(Tag edge_1, Tag edge_2, bool& passes) {
  passes = false;
  VertexPair common;
  if (int code = AskCommonVertexPair(edge_1, edge_2, common[0], common[1])) return code;
  for (Tag vertex : DistinctVertices(common)) {
    if (int code = Vertex::CheckEdgeTypeToken3650(vertex, passes); code || passes) return code;
  }
  return QK_ERROR_none;
}

int AskVertexPositions(Tag edge, Vector3 positions[2], bool& no_vertices) {
  positions[0] = positions[1] = {};
  bool closed;
  const int code = AskAtEnds(edge, no_vertices, closed, [&](Tag vertex, int end) {
    return Vertex::AskPosition(vertex, positions[end]);
  });
  // AskAtEnds asks about a closed edge's vertex once, as end 0, so the other slot has to be filled
  // here.
  if (closed) positions[1] = positions[0];
  return code;
}

int AskVertexPositionsAndPrecisions(Tag edge, Vector3 positions[2], double precisions[2],
                                    bool& no_vertices) {
  positions[0] = positions[1] = {};
  // An edge without vertices keeps these values and returns no error; `no_vertices` tells the
  // caller that they are not measured.
  precisions[0] = precisions[1] = QK_EXACT_PRECISION;
  bool closed;
  const int code = AskAtEnds(edge, no_vertices, closed, [&](Tag vertex, int end) {
    return Vertex::AskPositionAndPrecision(vertex, positions[end], precisions[end]);
  });
  if (closed) {
    positions[1] = positions[0];
    precisions[1] = precisions[0];
  }
  return code;
}

int AskEndVertexPositionAndPrecision(Tag edge, bool at_end, Vector3& position, double& precision,
                                     bool& no_vertex) {
  position = {};
  precision = QK_EXACT_PRECISION;
  no_vertex = false;
  Tag vertex;
  if (int code = AskEndVertex(edge, at_end, vertex)) return code;
  // Looks at the chosen end alone, whereas AskVertexPositionsAndPrecisions gives up if either end
  // is null.
  no_vertex = vertex == kNullTag;
  return no_vertex ? QK_ERROR_none : Vertex::AskPositionAndPrecision(vertex, position, precision);
}

int CheckVertexSeparation(Tag edge, double gap) {
  VertexPair ends;
  if (int code = AskVertices(edge, ends.data())) return code;
  // In earlier behaviour a closed edge goes on to be measured against itself: the distance is
  // zero, so the clearance is minus twice the precision and a gap of zero already counts as
  // touching. Two null ends are alike and pass here as well.
  if (ends[0] == ends[1] && BehaviourFrom(26, 0)) return QK_ERROR_none;
  Vector3 positions[2];
  double precisions[2];
  for (int end : {0, 1}) {
    if (int code = Vertex::AskPositionAndPrecision(ends[end], positions[end], precisions[end]))
      return code;
  }
  // The room left between the two precision spheres. Vertices 1 apart with precisions of 0.25
  // leave 0.5: a gap of 0.5 still passes, and 0.6 is reported as touching.
  const double clearance =
      VectorDistance(positions[0], positions[1]) - (precisions[0] + precisions[1]);
  return gap > clearance ? QK_check_vertices_touch : QK_ERROR_none;
}

int AskAdjacentEdges(Tag edge, std::vector<Tag>& adjacent) {
  adjacent.clear();
  return AppendAdjacentEdges(edge, adjacent);
}

int AppendAdjacentEdges(Tag edge, std::vector<Tag>& adjacent) {
  return AddAdjacentEdges(edge, {}, adjacent);
}

// `excluded` is a copy on purpose worth keeping: the walk reads it while `adjacent` grows, so a
// caller may pass the same list for both.
int AppendAdjacentEdgesExcept(Tag edge, std::vector<Tag> excluded, std::vector<Tag>& adjacent) {
  return AddAdjacentEdges(edge, excluded, adjacent);
}

// The given edges are themselves excluded, so the result holds just the neighbours outside the
// group. `edges` must not view `adjacent`, which is cleared before the walk.
int AskAdjacentEdgesOfEdges(std::span<const Tag> edges, std::vector<Tag>& adjacent) {
  adjacent.clear();
  return ForEachKeepingLastCode(edges,
                                [&](Tag edge) { return AddAdjacentEdges(edge, edges, adjacent); });
}

int AskAdjacentOrientedEdges(Tag edge, std::vector<Tag>& adjacent,
                             std::vector<QK_LOGICAL_t>& senses) {
  adjacent.clear();
  senses.clear();
  return AppendAdjacentOrientedEdgesExcept(edge, {}, adjacent, senses);
}

// An edge counts as a repeat only if its sense agrees too, so one that meets this edge in both
// senses is listed twice. `excluded` is copied for the same reason as in
// AppendAdjacentEdgesExcept.
int AppendAdjacentOrientedEdgesExcept(Tag edge, std::vector<Tag> excluded,
                                      std::vector<Tag>& adjacent,
                                      std::vector<QK_LOGICAL_t>& senses) {
  return VisitAdjacentEdges(edge, excluded, [&](Tag other, QK_LOGICAL_t sense) {
    // The two lists run in parallel; the smaller size keeps the search within both if the caller's
    // lists differ in length.
    for (size_t i = 0; i < std::min(adjacent.size(), senses.size()); ++i) {
      if (adjacent[i] == other && senses[i] == sense) return;
    }
    adjacent.push_back(other);
    senses.push_back(sense);
  });
}

}  // namespace qmr::ToQKApi::Edge
