#include "core/optimise/analysis/blend_chains.h"

#include <gmock/gmock.h>

#include "core/frame/version.h"
#include "qk/tokens.h"

namespace qmr {
namespace {

using testing::DoubleEq;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

constexpr int kConvex = QK_convexity_convex, kConcave = QK_convexity_concave;

// Three fine blends of radii 2, 2 and 3, which one coarse blend joins into a chain.
const IdentifiedBlends kFine = {{{1}, {2}, {3}}, {2.0, 2.0, 3.0}, {kConvex, kConvex, kConvex}};
const IdentifiedBlends kCoarse = {{{1, 2, 3}, {7, 8}}, {2.5, 4.0}, {kConvex, kConcave}};

TEST(BlendChains, JoinFineBlendsThroughCoarseOnes) {
  struct Case {
    int version;
    double radius;
  };
  // The mean 2.333 lies a third of the way from 2 to 3: from 32.0.0 it is taken for 2.
  for (const Case& c :
       {Case{kLatestVersion, 2.0}, {Release(32, 0), 2.0}, {Release(31, 0), 7.0 / 3}}) {
    IdentifiedBlends groups;
    ASSERT_TRUE(GroupBlendChains(kFine, kCoarse, groups, c.version));
    // The coarse blend of faces 7 and 8 holds no fine one, so it links nothing.
    EXPECT_THAT(groups.faces, ElementsAre(UnorderedElementsAre(1, 2, 3))) << c.version;
    EXPECT_THAT(groups.radii, ElementsAre(DoubleEq(c.radius))) << c.version;
    EXPECT_THAT(groups.kinds, ElementsAre(kConvex));
  }
}

TEST(BlendChains, BetweenReleasesLinkEveryCoarseBlendButASmallSingleOne) {
  const IdentifiedBlends coarse = {
      {{1, 2, 3}, {7, 8}, {9}}, {2.5, 4.0, 3e-4}, {kConvex, kConcave, kConcave}};
  IdentifiedBlends groups;
  ASSERT_TRUE(GroupBlendChainsBefore151(kFine, coarse, 1e-4, groups));
  EXPECT_THAT(groups.faces,
              UnorderedElementsAre(UnorderedElementsAre(1, 2, 3), UnorderedElementsAre(7, 8)));
  for (size_t i = 0; i < groups.faces.size(); ++i) {
    EXPECT_THAT(groups.radii[i], DoubleEq(groups.faces[i].size() == 3 ? 7.0 / 3 : 4.0));
  }
}

TEST(BlendChains, AreTheCoarseBlendsInTheOldestBehaviour) {
  IdentifiedBlends groups;
  ASSERT_TRUE(GroupBlendChainsBefore150(kFine, kCoarse, groups));
  EXPECT_EQ(groups.faces, kCoarse.faces);
  EXPECT_EQ(groups.kinds, kCoarse.kinds);
  EXPECT_THAT(groups.radii, ElementsAre(DoubleEq(7.0 / 3), DoubleEq(4.0)));
}

TEST(BlendStarGraph, JoinsTheFirstFaceOfEachListBothWays) {
  TagGraph graph;
  ASSERT_TRUE(BuildBlendStarGraph({{1, 2, 3}, {4}}, graph));
  EXPECT_THAT(graph.nodes(), ElementsAre(1, 2, 3, 4));
  EXPECT_EQ(graph.EdgeCount(), 4);
  EXPECT_TRUE(graph.HasEdge(1, 3) && graph.HasEdge(3, 1));
  EXPECT_FALSE(graph.HasEdge(2, 3));
}

}  // namespace
}  // namespace qmr
