#include "core/features/faces/loop_chain_walker.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

void LoopChainWalker::VisitFin(Tag) { NotBuiltYet("LoopChainWalker::VisitFin"); }

int LoopChainWalker::MergeFaceAlongChain(std::vector<Tag>&) {
  NotBuiltYet("LoopChainWalker::MergeFaceAlongChain");
}

}  // namespace qmr
