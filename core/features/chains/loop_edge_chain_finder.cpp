/*
 * Finds runs of short edges by walking the fins of each loop, and collapses those runs that are a
 * single edge with long enough neighbours. The constructors gather the loops, FindChains searches
 * them one at a time and turns the runs of fins into lists of edges, and RemoveChains takes such
 * lists and reports on each. The two steps share no state in the finder; what they learn about an
 * edge is kept on its tiny-feature attribute. The statistics only count chains and do not touch
 * the model.
 */
#include "core/features/chains/loop_edge_chain_finder.h"

#include <algorithm>
#include <numbers>

#include "core/algo/query/lengths.h"
#include "core/algo/vertex/collapse.h"
#include "core/algo/vertex/common_vertex.h"
#include "core/features/tiny_feature_attrib.h"
#include "core/frame/errors.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/loop.h"
#include "core/kernel/memory.h"
#include "core/kernel/vertex.h"

namespace qmr {

namespace {

namespace Fin = ToQKApi::Fin;

// The edges round a single small edge must be this many times as long for it to be collapsed.
constexpr double kNeighbourLengthFactor = 2;

// Runs of short fins in one loop, each turning little and keeping the same face across.
class LoopFinChainSearch {
 public:
  LoopFinChainSearch(Tag loop, double length_tol, double turn_tol)
      : loop_(loop), length_tol_(length_tol), turn_tol_(turn_tol) {}

  // Returns a kernel code.
  int Run() {
    Tag first;
    if (int code = ToQKApi::Loop::AskFirstFin(loop_, first)) return code;
    if (first == kNullTag) return QK_ERROR_none;
    int code = QK_ERROR_none;
    Tag fin = first, previous = kNullTag;
    bool previous_short = false;
    do {
      double length = 0;
      code = GetFinLength(fin, length);
      const bool is_short = length <= length_tol_;
      if (is_short) {
        Tag edge;
        Fin::AskEdge(fin, edge);
        TinyFeatureEdgeAttrib(edge).SetSmallEdgeLength(length);
        // A chain goes on only from the fin just before; a long fin or too sharp a turn in between
        // starts a new one.
        if (previous_short && !fin_chains_.empty() && Continues(previous, fin))
          fin_chains_.back().push_back(fin);
        else
          fin_chains_.push_back({fin});
      }
      previous = fin;
      previous_short = is_short;
      code = Fin::AskNextInLoop(fin, fin);
    } while (code == QK_ERROR_none && fin != first && fin != kNullTag);
    return code;
  }

  const std::vector<std::vector<Tag>>& fin_chains() const { return fin_chains_; }

 private:
  // The two fins turn little at their vertex, and the same face lies across both.
  bool Continues(Tag previous, Tag fin) const {
    Tag edges[2], across[2], faces[2];
    Fin::AskEdge(previous, edges[0]);
    Fin::AskEdge(fin, edges[1]);
    double angle = 0;
    EdgeAngleAtCommonVertex(edges[0], edges[1], angle);
    // Edges that run straight on meet at an angle of pi, so the turn is what is missing from pi.
    // With a tolerance of 5 degrees, an angle of 176 passes and one of 174 does not.
    if (std::numbers::pi - angle > turn_tol_) return false;
    for (int i = 0; i < 2; ++i) {
      // The next fin round the same edge leads to the face on its other side.
      Fin::AskNextOfEdge(i == 0 ? previous : fin, across[i]);
      Fin::AskFace(across[i], faces[i]);
    }
    return faces[0] == faces[1];
  }

  Tag loop_;
  double length_tol_;
  double turn_tol_;
  std::vector<std::vector<Tag>> fin_chains_;
};

// Order does not matter, since the loop on the other side runs through the same edges backwards:
// 1, 2, 3 matches 3, 2, 1.
bool SameChain(const std::vector<Tag>& a, const std::vector<Tag>& b) {
  return a.size() == b.size() &&
         std::ranges::all_of(b, [&](Tag edge) { return std::ranges::find(a, edge) != a.end(); });
}

double ChainLength(const std::vector<Tag>& chain) {
  double length = 0;
  for (Tag edge : chain) length += GetEdgeLength(edge);
  return length;
}

// Notes on the edge's attribute what stands in the way of collapsing it.
void NoteShortNeighbour(TinyFeatureEdgeAttrib& attrib, Tag neighbour) {
  // Only the first kind found is noted: small faces before slivers, and the neighbour itself as a
  // small edge when it has neither.
  const TinyFeatureEdgeAttrib other(neighbour);
  if (const std::vector<Tag> small = other.AskSmallFaces(); !small.empty()) {
    for (Tag face : small) attrib.AddSmallFaceNeighbour(face);
  } else if (const std::vector<Tag> slivers = other.AskSliverFaces(); !slivers.empty()) {
    for (Tag face : slivers) attrib.AddSliverFaceNeighbour(face);
  } else {
    attrib.AddSmallEdgeNeighbour(neighbour);
  }
}

// 0 when the chain's one edge was collapsed; -1 otherwise.
int RemoveSingleEdgeChain(const std::vector<Tag>& chain) {
  if (chain.size() != 1) return kFailed;
  const Tag edge = chain.front();
  const double length = GetEdgeLength(edge);
  TinyFeatureEdgeAttrib attrib(edge);
  Tag vertices[2];
  ToQKApi::Edge::AskVertices(edge, vertices);
  bool blocked = false;
  // The search does not stop at the first short neighbour, so that the attribute gets them all.
  // For an edge of length 1, a neighbour of 1.9 blocks the collapse and one of 2 does not.
  for (Tag vertex : vertices) {
    std::vector<Tag> edges;
    ToQKApi::Vertex::AskOrientedEdges(vertex, edges);
    for (Tag other : edges) {
      if (other == edge || GetEdgeLength(other) >= kNeighbourLengthFactor * length) continue;
      blocked = true;
      NoteShortNeighbour(attrib, other);
    }
  }
  return blocked ? kFailed : RepairSingleVertex(edge);
}

}  // namespace

LoopEdgeChainFinder::LoopEdgeChainFinder(std::span<const Tag> faces, double length_tol,
                                         double turn_tol)
    : length_tol_(length_tol), turn_tol_(turn_tol) {
  // Without loops the finder stays usable and FindChains simply finds nothing.
  if (ToQKApi::Face::AskLoopsOfFaceList(faces, loops_)) loops_.clear();
}

LoopEdgeChainFinder::LoopEdgeChainFinder(Tag body, double length_tol, double turn_tol)
    : length_tol_(length_tol), turn_tol_(turn_tol) {
  if (ToQKApi::Body::AskLoops(body, loops_)) loops_.clear();
}

int LoopEdgeChainFinder::FindChains(EdgeChains& chains) const {
  int code = QK_ERROR_none;
  for (Tag loop : loops_) {
    int type;
    if (ToQKApi::Loop::AskType(loop, type) || type == QK_LOOP_type_vertex) continue;
    LoopFinChainSearch search(loop, length_tol_, turn_tol_);
    code = search.Run();
    // Chains found before a walk broke off are still used, so they clear its code.
    if (!search.fin_chains().empty()) code = QK_ERROR_none;
    for (const std::vector<Tag>& fins : search.fin_chains()) {
      std::vector<Tag> chain;
      for (Tag fin : fins) {
        Tag edge = kNullTag;
        Fin::AskEdge(fin, edge);
        chain.push_back(edge);
      }
      // A chain is met again from the other side of its edges.
      if (std::ranges::none_of(chains, [&](const auto& known) { return SameChain(known, chain); }))
        chains.push_back(std::move(chain));
    }
  }
  return code;
}

int LoopEdgeChainFinder::RemoveChains(const EdgeChains& chains, std::vector<double>& lengths,
                                      std::vector<bool>& removed) const {
  for (const std::vector<Tag>& chain : chains) {
    DebugTrace(3, "%d edges in chain\n", Count(chain));
    const double length = ChainLength(chain);
    lengths.push_back(length);
    // Each edge may be short and the chain still too long: with a tolerance of 1, two edges of 0.6
    // make 1.2. An edge of exactly the tolerance is found as short but is not removed. A flag is
    // added on this path too, to keep `removed` in step with `lengths`.
    if (length >= length_tol_) {
      removed.push_back(false);
      DebugTrace(2, "Error - Chain length longer than tol\n");
      continue;
    }
    const int code = RemoveSingleEdgeChain(chain);
    removed.push_back(code == 0);
    if (code) DebugTrace(2, "Error %d in removing chains\n", code);
  }
  return 0;
}

void EdgeChainStatistics::Compute() {
  // The multi-edge count starts at the total and loses one for each single edge: 5 chains with 2
  // single ones leave 3.
  chain_count = multi_edge_chains = Count(chains);
  for (const std::vector<Tag>& chain : chains) {
    if (chain.size() == 1) {
      ++single_edge_chains;
      --multi_edge_chains;
    }
    longest_chain = std::max(longest_chain, Count(chain));
  }
}

}  // namespace qmr
