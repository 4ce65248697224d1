#include "core/features/narrow/gash_manager.h"

#include <algorithm>

#include "core/algo/edge/knit.h"
#include "core/algo/vertex/collapse.h"
#include "core/features/narrow/edge_ends.h"
#include "core/features/narrow/edge_joins.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"

namespace qmr {

namespace {

namespace Edge = ToQKApi::Edge;

// The laminar edges of one boundary, which may pass through a vertex more than once.
class BoundaryGraph {
 public:
  // False unless every edge can be asked, and as many edges leave each vertex as arrive.
  bool BuildLoopChains(std::span<const Tag> loop) {
    for (Tag edge : loop) {
      const EdgeEnds ends(edge);
      if (!ends.known) return false;
      Tag fin;
      bool positive;
      if (Edge::AskOnlyFin(edge, fin, positive)) positive = true;
      const Tag from = positive ? ends.start : ends.end;
      arcs_[edge] = {from, ends.OtherThan(from)};
      unwalked_[ends.start].insert(edge);
      unwalked_[ends.end].insert(edge);
    }
    return std::ranges::all_of(unwalked_,
                               [](const auto& vertex) { return vertex.second.size() % 2 == 0; });
  }

  // All that hangs together with the edge, head to tail. A chain that branches off comes in where
  // the walk first reaches its vertex.
  std::vector<Tag> WalkLoopChains(Tag first) {
    std::vector<Passage> walk = WalkChain(first, arcs_[first].from);
    std::vector<Tag> edges;
    for (size_t i = 0; i < walk.size(); ++i) {
      edges.push_back(walk[i].edge);
      const Tag vertex = walk[i].reached;
      const std::vector<Passage> branch = WalkChain(NextEdgeFrom(vertex), vertex);
      walk.insert(walk.begin() + i + 1, branch.begin(), branch.end());
    }
    return edges;
  }

 private:
  struct Arc {  // An edge in the direction of its fin.
    Tag from, to;
  };
  struct Passage {
    Tag edge, reached;
  };

  // Until no edge is left to go on by.
  std::vector<Passage> WalkChain(Tag edge, Tag vertex) {
    std::vector<Passage> chain;
    for (; edge != kNullTag; edge = NextEdgeFrom(vertex)) {
      unwalked_[vertex].erase(edge);
      vertex = NextVertexAlongFin(edge, vertex);
      unwalked_[vertex].erase(edge);
      chain.push_back({edge, vertex});
    }
    return chain;
  }

  Tag NextEdgeFrom(Tag vertex) {
    const std::multiset<Tag>& edges = unwalked_[vertex];
    if (edges.empty()) return kNullTag;
    const auto forward =
        std::ranges::find_if(edges, [&](Tag edge) { return IsForwardFrom(edge, vertex); });
    return forward != edges.end() ? *forward : *edges.begin();
  }

  bool IsForwardFrom(Tag edge, Tag vertex) const { return arcs_.at(edge).from == vertex; }

  Tag NextVertexAlongFin(Tag edge, Tag vertex) const {
    return IsForwardFrom(edge, vertex) ? arcs_.at(edge).to : arcs_.at(edge).from;
  }

  std::map<Tag, Arc> arcs_;
  std::map<Tag, std::multiset<Tag>> unwalked_;  // At each vertex, one for each edge end.
};

// Puts the edges of a boundary in the order of their fins.
bool OrderLoop(std::vector<Tag>& loop) {
  if (loop.size() < 3) return true;
  BoundaryGraph graph;
  if (!graph.BuildLoopChains(loop)) return false;
  const size_t n_edges = loop.size();
  loop = graph.WalkLoopChains(loop.front());
  return loop.size() == n_edges;
}

// Widens the vertices of two edges that meet, so that those at their far ends can become one. Where
// the two ends would overlap, the edges are collapsed and the result is false.
bool BringVerticesTogether(Tag edge_1, Tag edge_2, Tag shared, double gap, int version) {
  const Tag far_1 = EdgeEnds(edge_1).OtherThan(shared), far_2 = EdgeEnds(edge_2).OtherThan(shared);
  const std::optional<PrecisionBall> near = BallRoundEdgeEnds({shared}, gap);
  const std::optional<PrecisionBall> far = BallRoundEdgeEnds({far_1, far_2}, gap);
  if (near && far &&
      VectorDistance(near->centre, far->centre) - (near->radius + far->radius) <
          kLinearResolution) {
    Edge::MergeVertices(edge_1, far_1, /*adjust=*/true, /*optimise=*/false, /*tolerance=*/0);
    Edge::MergeVertices(edge_2, far_2, /*adjust=*/true, /*optimise=*/false, /*tolerance=*/0);
    return false;
  }
  if (near) MergeShortEdgeVertices(shared, near->centre, near->radius, version);
  if (far) {
    for (Tag vertex : {far_1, far_2})
      MergeShortEdgeVertices(vertex, far->centre, far->radius, version);
  }
  return true;
}

}  // namespace

bool GashManager::CollectCandidates() {
  candidate_loops_.clear();
  if (body_ == kNullTag) return false;
  std::vector<std::vector<Tag>> loops;
  const int code = faces_.empty() ? ToQKApi::Body::FindLaminarLoops(body_, loops)
                                  : ToQKApi::Body::FindLaminarLoopsOfFaces(faces_, loops);
  if (code || !std::ranges::all_of(loops, OrderLoop)) return false;
  candidate_loops_ = std::move(loops);
  return true;
}

bool GashManager::TestCandidate(NarrowFeature& feature, int) {
  if (!edges_.empty() &&
      std::ranges::none_of(edges_, [&](Tag seed) { return feature.ContainsEdge(seed); }))
    return false;
  if (feature.BoundaryFaces().size() < 2) return false;
  const double aspect = feature.AspectRatio(*this);
  return aspect >= 0 && aspect - second_tolerance_ < kLinearResolution;
}

bool GashManager::JoinEdges(Tag edge_1, Tag edge_2, Tag, int, double gap) {
  if (!VersionAtLeast(version_, Release(16, 1)))
    return KnitEdgesAtTolerance(edge_1, edge_2, gap, /*allow_common_face=*/true,
                                /*check_faces=*/false, /*skip_edge_repair=*/false);
  if (VersionAtLeast330000(version_) && (IsFaceted(edge_1) || IsFaceted(edge_2)))
    return KnitTolerantEdges(edge_1, edge_2, gap);

  double precision, precision_2;
  const EdgeEnds ends_1(edge_1), ends_2(edge_2);
  const Tag shared = ends_2.Has(ends_1.start) ? ends_1.start : ends_1.end;
  if (Edge::AskPrecision(edge_1, precision) || Edge::AskPrecision(edge_2, precision_2) ||
      !ends_1.IsOpen() || !ends_2.IsOpen() || !ends_2.Has(shared))
    return false;

  GiveMinimalPrecision(edge_1, gap);
  GiveMinimalPrecision(edge_2, gap);
  if (precision < gap) {
    if (!BringVerticesTogether(edge_1, edge_2, shared, gap, version_)) return false;
    Edge::SetPrecision(edge_1, gap, /*smooth_curves=*/false);
  }
  const bool same_direction = ends_1.start == ends_2.start || ends_1.end == ends_2.end;
  return !Edge::GlueLaminarEdges(edge_1, edge_2, same_direction,
                                 /*require_tolerant=*/VersionAtLeast(version_, Release(32, 0, 7)),
                                 /*general_topology=*/false, /*delete_curve=*/false);
}

}  // namespace qmr
