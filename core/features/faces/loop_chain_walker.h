#pragma once

#include <vector>

#include "core/math/tag.h"

namespace qmr {

// Merges a face of one loop into the neighbour across its only sharp-ended side.
class LoopChainWalker {
 public:
  LoopChainWalker(Tag face, double tolerance) : face_(face), tolerance_(tolerance) {}

  // Call it with each fin of the loop, in order.
  void VisitFin(Tag fin);
  // Unless this is 0 there is nothing to merge.
  int status() const { return status_; }

  // 0, with the surviving edges of the face appended; 1 when the face does not qualify; 2, with the
  // model unchanged, when the attempt fails.
  int MergeFaceAlongChain(std::vector<Tag>& edges);

 private:
  int status_ = 0;
  Tag face_;
  double tolerance_;
};

}  // namespace qmr
