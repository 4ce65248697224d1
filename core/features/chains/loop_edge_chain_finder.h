// Chains of small edges as releases before 27.0 know them: runs of short fins of one loop.
#pragma once

#include <span>
#include <vector>

#include "core/math/tag.h"

namespace qmr {

using EdgeChains = std::vector<std::vector<Tag>>;

class LoopEdgeChainFinder {
 public:
  // `turn_tol` is the greatest turn, in radians, from one edge of a chain to the next.
  LoopEdgeChainFinder(std::span<const Tag> faces, double length_tol, double turn_tol);
  LoopEdgeChainFinder(Tag body, double length_tol, double turn_tol);

  // Appends the chains that `chains` does not hold yet, and marks their edges as small. Returns the
  // kernel's code for the last loop.
  int FindChains(EdgeChains& chains) const;

  // Appends a length and a flag for each chain. Only a chain of one edge can be removed, and only
  // when the edges round it are at least twice as long; those that are not are noted on its
  // attribute, for the cluster stage. Returns 0.
  int RemoveChains(const EdgeChains& chains, std::vector<double>& lengths,
                   std::vector<bool>& removed) const;

 private:
  std::vector<Tag> loops_;
  double length_tol_;
  double turn_tol_;
};

struct EdgeChainStatistics {
  explicit EdgeChainStatistics(EdgeChains chains) : chains(std::move(chains)) {}

  // Call it once.
  void Compute();

  EdgeChains chains;
  int chain_count = 0;
  int single_edge_chains = 0;
  int multi_edge_chains = 0;
  int longest_chain = 0;  // In edges.
};

}  // namespace qmr
