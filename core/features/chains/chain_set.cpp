// Chains of small edges that a caller gives, checked as the finder would have found them.
#include <algorithm>

#include "core/features/chains/edge_directions.h"
#include "core/features/chains/small_edge_chain_finder.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/memory.h"
#include "core/kernel/vertex.h"

namespace qmr {

namespace {

namespace Edge = ToQKApi::Edge;

// The other edge at a vertex of two edges; null when there is none such.
struct EdgeThrough {
  Tag edge = kNullTag;
  bool starts_here = false;
};

// Through the vertex at the start or the end of the edge. Nothing when the kernel fails.
std::optional<EdgeThrough> FollowEdgeThroughVertex(Tag edge, bool at_end) {
  // An empty result means a kernel call failed, while a result with a null edge means the run
  // stops here, so callers must test the two apart.
  Tag vertex;
  std::vector<Tag> edges;
  if (Edge::AskEndVertex(edge, at_end, vertex) || ToQKApi::Vertex::AskOrientedEdges(vertex, edges))
    return std::nullopt;
  EdgeThrough through;
  // A run passes only through a vertex with exactly two edges. At a free end or a branch of three
  // or more there is no single next edge, so the null edge goes back.
  if (edges.size() != 2 || vertex == kNullTag) return through;
  through.edge = edges[0] == edge ? edges[1] : edges[0];
  Tag start;
  if (Edge::AskEndVertex(through.edge, /*at_end=*/false, start)) return std::nullopt;
  through.starts_here = start == vertex;
  return through;
}

// Whether the run carries on smoothly from one edge into the next at the vertex where the first
// ends, or starts.
bool ContinuesSmoothly(const std::array<Vector3, 2>& first, bool first_ends_here,
                       const std::array<Vector3, 2>& second, bool second_starts_here) {
  // Tangents point from an edge's start to its end, so one walked backwards is negated to point
  // along the walk. If the first edge meets the vertex with its start, the arriving direction is
  // minus first[0].
  const Vector3 arriving = first[first_ends_here ? 1 : 0] * (first_ends_here ? 1.0 : -1.0);
  const Vector3 leaving = second[second_starts_here ? 0 : 1] * (second_starts_here ? 1.0 : -1.0);
  return TurnsLittle(arriving, leaving);
}

// With ok false the chain could not be examined or its edges do not join; ok without complete
// means a rule stopped it part way. The caller drops both.
struct ChainCheck {
  bool ok = true;
  bool complete = false;
};

}  // namespace

// Replaces the chains held and returns a map from place in the given list to place in chains. If
// the second of three is refused, the map is 0 to 0 and 2 to 1.
std::map<int, int> SmallEdgeChainFinder::SetChains(std::span<const QMR_BODY_edge_chain_r_t> given) {
  chains.clear();
  small_edge_lengths.clear();
  std::map<int, int> index;
  // The limit holds for each edge, not for the summed length of the chain.
  const double longest = length_tol + kLinearResolution;

  const auto check = [&](std::span<const Tag> edges, SmallEdgeChain& chain) -> ChainCheck {
    if (edges.empty()) return {.ok = false};
    bool forwards = true;
    if (edges.size() > 1) {
      Tag shared[2], end;
      if (Edge::AskCommonVertexPair(edges[0], edges[1], shared[0], shared[1]) ||
          shared[0] == kNullTag)
        return {.ok = false};
      // Two shared vertices mean the pair closes a ring, where either direction works, so forwards
      // stays true. With one, the first edge is walked towards it.
      if (shared[1] == kNullTag) {
        if (Edge::AskEndVertex(edges[0], true, end)) return {.ok = false};
        forwards = end == shared[0];
      }
    }
    // The loop overwrites forwards at each step, but the neighbour before the first edge is looked
    // up with this value.
    const bool first_forwards = forwards;
    auto directions = EdgeEndDirections(edges[0]);
    double length;
    if (!directions || Edge::FindLength(edges[0], length)) return {.ok = false};
    if (length > longest) return {};
    chain.edges = {edges[0]};
    chain.length = length;
    const std::array<Vector3, 2> first_directions = *directions;
    for (size_t i = 1; i < edges.size(); ++i) {
      const std::optional<EdgeThrough> next = FollowEdgeThroughVertex(chain.edges.back(), forwards);
      if (!next) return {.ok = false};
      // The edge met must be the one given next, so edges out of order or a branching vertex end
      // the check here.
      if (next->edge != edges[i]) return {};
      const auto next_directions = EdgeEndDirections(edges[i]);
      if (!next_directions || Edge::FindLength(edges[i], length)) return {.ok = false};
      if (length > longest ||
          !ContinuesSmoothly(*directions, forwards, *next_directions, next->starts_here))
        return {};
      chain.edges.push_back(edges[i]);
      chain.length += length;
      directions = next_directions;
      forwards = next->starts_here;
    }

    // The neighbours: the edges that carry the run on smoothly beyond its ends.
    const auto neighbour_at = [&](Tag edge, const std::array<Vector3, 2>& own, bool at_end,
                                  Tag& neighbour) {
      const std::optional<EdgeThrough> through = FollowEdgeThroughVertex(edge, at_end);
      if (!through) return false;
      // In a closed ring the edge beyond an end is already in the chain and does not count as a
      // neighbour.
      if (through->edge == kNullTag ||
          std::ranges::find(chain.edges, through->edge) != chain.edges.end())
        return true;
      const auto other = EdgeEndDirections(through->edge);
      if (!other) return false;
      if (ContinuesSmoothly(own, at_end, *other, through->starts_here)) neighbour = through->edge;
      return true;
    };
    // The outer end of the first edge is the one opposite to the walk: if walked forwards, its
    // start. The last edge is left by the end the walk reaches.
    if (!neighbour_at(edges[0], first_directions, !first_forwards, chain.neighbour_edge[0]) ||
        !neighbour_at(chain.edges.back(), *directions, forwards, chain.neighbour_edge[1]))
      return {.ok = false};
    return {.complete = true};
  };

  for (int i = 0; i < Count(given); ++i) {
    const std::span<const Tag> edges = ArrayOf(given[i].n_edges, given[i].edges);
    SmallEdgeChain chain(version);
    const ChainCheck result = check(edges, chain);
    const bool whole = result.complete && chain.edges.size() == edges.size();
    // The empty test matters because all_of is true for no edges, and a first edge that is too
    // long leaves the chain empty.
    chain.only_category_2_or_3 = VersionAtLeast330000(version) && !chain.edges.empty() &&
                                 std::ranges::all_of(chain.edges, [](Tag edge) {
                                   const int category = Edge::CategoriseGeom(edge);
                                   return category == kCategoryFacet || category == kCategoryMixed;
                                 });
    if (!result.ok || !whole) continue;
    chain.status = SmallEdgeChain::kValid;
    // Taken before the push, so the count is the place the chain is about to fill.
    index[i] = Count(chains);
    chains.push_back(std::move(chain));
  }
  return index;
}

}  // namespace qmr
