/*
 * Checks what becomes of short edges on a cube's loops. FindChains gathers them, and RemoveChains
 * then fills one length and one removed flag per chain. An edge with long neighbours is collapsed,
 * while three that meet at a cut corner stay and are noted as neighbours on the edges' attributes.
 */
#include "core/features/chains/loop_edge_chain_finder.h"
#include "core/features/tiny_feature_attrib.h"
#include "tests/core/features/small_models.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

constexpr double kTolerance = 1e-3, kSmall = 1e-4;

TEST(LoopEdgeChainFinder, CollapsesALoneShortEdgeBetweenLongOnes) {
  ScopedOperation operation(260000);
  const Tag cube = MakeBlock(1);
  // The cut leaves a piece 1e-4 long, a tenth of kTolerance, beside one of 0.9999.
  SplitEdgeAt(EdgeNear(cube, {0.5, 0, 0}), {1 - kSmall});
  const LoopEdgeChainFinder finder(FacesOf(cube), kTolerance, 0.5);
  EdgeChains chains;
  EXPECT_OK(finder.FindChains(chains));
  ASSERT_THAT(chains, ElementsAre(SizeIs(1)));
  std::vector<double> lengths;
  std::vector<bool> removed;
  EXPECT_EQ(finder.RemoveChains(chains, lengths, removed), 0);
  EXPECT_THAT(removed, ElementsAre(true));
  EXPECT_NEAR(lengths[0], kSmall, 1e-9);
  // The split had made 13 edges and 9 vertices, so the collapse takes away one of each.
  EXPECT_EQ(CountsOf(cube), (Counts{6, 12, 8}));
  EXPECT_THAT(FaultsOf(cube), IsEmpty());
}

TEST(LoopEdgeChainFinder, LeavesEdgesNextToOtherShortOnesForTheClusters) {
  ScopedOperation operation(260000);
  const Tag cube = MakeCubeWithCutCorner(kSmall);
  const LoopEdgeChainFinder finder(cube, kTolerance, M_PI);
  EdgeChains chains;
  finder.FindChains(chains);
  // Seen from the triangle and from the faces round it, each side is one chain.
  ASSERT_THAT(chains, ElementsAre(SizeIs(1), SizeIs(1), SizeIs(1)));
  std::vector<double> lengths;
  std::vector<bool> removed;
  finder.RemoveChains(chains, lengths, removed);
  EXPECT_THAT(removed, ElementsAre(false, false, false));
  EXPECT_THAT(TinyFeatureEdgeAttrib(chains[0][0]).AskSmallEdgeNeighbours(), SizeIs(2));
  // These are still the counts of the cut cube: the triangle added one face, three edges and two
  // vertices.
  EXPECT_EQ(CountsOf(cube), (Counts{7, 15, 10}));

  EdgeChainStatistics statistics(chains);
  statistics.Compute();
  EXPECT_EQ(statistics.single_edge_chains, 3);
  EXPECT_EQ(statistics.multi_edge_chains, 0);
  EXPECT_EQ(statistics.longest_chain, 1);
}

}  // namespace
}  // namespace qmr
