// Small questions about the vertices of edges.
#pragma once

#include "core/algo/vertex/common_vertex.h"
#include "core/kernel/edge.h"

namespace qmr {

inline bool EdgesMeet(Tag edge_1, Tag edge_2) {
  Tag vertex;
  return FindCommonVertex(edge_1, edge_2, vertex);
}

// Null when they have none.
inline Tag CommonVertexOf(Tag edge_1, Tag edge_2) {
  Tag vertex;
  return FindCommonVertex(edge_1, edge_2, vertex) ? vertex : kNullTag;
}

// The vertices that an edge has now. Both are null for a ring, and when the kernel cannot say.
struct EdgeEnds {
  explicit EdgeEnds(Tag edge) : known(!ToQKApi::Edge::AskVertexPair(edge, start, end)) {}

  bool IsOpen() const { return start != kNullTag && end != kNullTag && start != end; }
  bool Has(Tag vertex) const { return vertex == start || vertex == end; }
  Tag OtherThan(Tag vertex) const { return vertex == start ? end : start; }

  Tag start, end;
  bool known;
};

}  // namespace qmr
