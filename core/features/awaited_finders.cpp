// The finders and removers that the small-entity passes call, until they are written.
#include "core/features/chains/loop_edge_chain_finder.h"
#include "core/features/chains/small_edge_chain_finder.h"
#include "core/features/entities/small_entity_finder.h"
#include "core/features/faces/small_face_finder.h"
#include "core/frame/not_built_yet.h"

namespace qmr {

// Both constructors end in NotBuiltYet, whether given a list of entities or a single one, so
// reaching either one is what reports the call.
SmallFaceFinder::SmallFaceFinder(std::vector<Tag>, double, int) { NotBuiltYet("SmallFaceFinder"); }
SmallFaceFinder::SmallFaceFinder(Tag, double, int) { NotBuiltYet("SmallFaceFinder"); }
int SmallFaceFinder::FindSmallFaces(std::vector<Tag>&, std::vector<double>&,
                                    std::map<int, int>*) const {
  // The text passed names the class and the method, which tells this call from the constructors',
  // where the class stands alone.
  NotBuiltYet("SmallFaceFinder::FindSmallFaces");
}
int SmallFaceFinder::RemoveSmallFaces(const std::vector<Tag>&, const std::vector<double>&,
                                      std::vector<bool>&, bool) const {
  NotBuiltYet("SmallFaceFinder::RemoveSmallFaces");
}

// The parameters are unnamed because nothing reads them; their types and order still have to match
// the class declaration.
SmallEdgeChainFinder::SmallEdgeChainFinder(std::vector<Tag>, double, double, double, int) {
  NotBuiltYet("SmallEdgeChainFinder");
}
SmallEdgeChainFinder::SmallEdgeChainFinder(Tag, double, double, double, int) {
  NotBuiltYet("SmallEdgeChainFinder");
}
bool SmallEdgeChainFinder::FindChains() { NotBuiltYet("SmallEdgeChainFinder::FindChains"); }
// No return follows the call here or in the other methods with a result. They rely on NotBuiltYet
// not coming back, since running off the end of such a function is undefined behaviour in C++.
std::map<int, int> SmallEdgeChainFinder::SetChains(std::span<const QMR_BODY_edge_chain_r_t>) {
  NotBuiltYet("SmallEdgeChainFinder::SetChains");
}
bool SmallEdgeChainFinder::RemoveChains() { NotBuiltYet("SmallEdgeChainFinder::RemoveChains"); }
std::vector<std::vector<Tag>> SmallEdgeChainFinder::GetChains(std::vector<double>*) const {
  NotBuiltYet("SmallEdgeChainFinder::GetChains");
}
std::vector<bool> SmallEdgeChainFinder::GetChainValidity() const {
  NotBuiltYet("SmallEdgeChainFinder::GetChainValidity");
}

LoopEdgeChainFinder::LoopEdgeChainFinder(std::span<const Tag>, double, double) {
  NotBuiltYet("LoopEdgeChainFinder");
}
LoopEdgeChainFinder::LoopEdgeChainFinder(Tag, double, double) {
  NotBuiltYet("LoopEdgeChainFinder");
}
// The chains argument is left as the caller passed it.
int LoopEdgeChainFinder::FindChains(EdgeChains&) const {
  NotBuiltYet("LoopEdgeChainFinder::FindChains");
}
int LoopEdgeChainFinder::RemoveChains(const EdgeChains&, std::vector<double>&,
                                      std::vector<bool>&) const {
  NotBuiltYet("LoopEdgeChainFinder::RemoveChains");
}

// A free function, so its text carries no class name.
bool FindSmallFeatures(SmallEntityRemover&) { NotBuiltYet("FindSmallFeatures"); }

}  // namespace qmr
