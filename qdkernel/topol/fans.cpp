/*
 * Groups the edge ends at a vertex by walking from corner to corner, and judges from these groups
 * and from fin counts whether vertices and edges are manifold.
 */
#include "qdkernel/topol/fans.h"

#include <algorithm>

namespace qk {
namespace {

// The edge end across the corner that `fin` makes at that end of its edge.
EdgeEnd AcrossCorner(Fin fin, bool at_end) {
  const bool arrives = fin.positive() == at_end;
  const Fin other = arrives ? fin.next() : fin.previous();
  return {other.edge(), other.positive() != arrives};
}

}  // namespace

std::vector<Fan> FansAt(Vertex vertex) {
  std::vector<Fan> fans;
  std::vector<EdgeEnd> unplaced = vertex.edge_ends();
  while (!unplaced.empty()) {
    Fan& fan = fans.emplace_back(Fan{{unplaced.front()}});
    unplaced.erase(unplaced.begin());
    // The list grows while it is walked, so a fan also collects what its later ends reach. `end`
    // is a copy, as push_back may move the elements.
    for (std::size_t i = 0; i < fan.ends.size(); ++i) {
      const EdgeEnd end = fan.ends[i];
      if (end.edge.fin_count() < 2) fan.closed = false;
      for (const Fin fin : end.edge.fins()) {
        const EdgeEnd next = AcrossCorner(fin, end.at_end);
        if (std::erase(unplaced, next) > 0) fan.ends.push_back(next);
      }
    }
  }
  return fans;
}

bool IsManifold(Vertex vertex) {
  const std::vector<Fan> fans = FansAt(vertex);
  const int isolated_loops = vertex.CountReferrers(Role::kLoopVertex);
  if (std::ssize(fans) + isolated_loops <= 1) return true;
  // Several open fans can fill separate parts of one disc round the vertex; a closed one already
  // fills it.
  return isolated_loops == 0 && std::ranges::none_of(fans, &Fan::closed);
}

bool IsManifold(Edge edge) {
  if (edge.fin_count() != 2) return edge.fin_count() < 2;
  return edge.first_fin().positive() != edge.first_fin().mate().positive();
}

}  // namespace qk
