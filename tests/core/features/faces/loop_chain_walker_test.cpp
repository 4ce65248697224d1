#include "core/features/faces/loop_chain_walker.h"
#include "core/kernel/loop.h"
#include "qk/topology.h"
#include "tests/support/flat_sheets.h"
#include "tests/support/inquiries.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;
using testing::IsEmpty;
using testing::SizeIs;
using testing::UnorderedElementsAreArray;

constexpr double kTolerance = 1e-3, kWidth = 1e-4;

int Walk(Tag face, std::vector<Tag>& edges, Tag first_fin = kNullTag) {
  Tags fins;
  for (Tag fin : LoopFins(LoopsOf(face)[0])) fins.push_back(fin);
  EXPECT_EQ(fins.size(), FinsOf(face).size());
  if (first_fin != kNullTag)
    std::rotate(fins.begin(), std::ranges::find(fins, first_fin), fins.end());
  LoopChainWalker walker(face, kTolerance);
  for (Tag fin : fins) walker.VisitFin(fin);
  return walker.status() != 0 ? walker.status() : walker.MergeFaceAlongChain(edges);
}

// A sheet with a sliver along its bottom, whose tip is at the origin and whose short side carries
// on the right side of the sheet.
Tag MakeSheetWithSliver() {
  return MakeFlatSheet({{{0, 0}, {1, 0}, {1, kWidth}}, {{0, 0}, {1, kWidth}, {1, 1}, {0, 1}}},
                       /*one_plane=*/true);
}

Tag SliverOf(Tag sheet) { return FaceAt(sheet, {0.9, kWidth / 2, 0}); }

TEST(LoopChainWalker, MergesASliverAcrossItsOnlySharpSide) {
  ScopedOperation operation;
  // Rotating the loop puts the walk's start in the middle of the chain that turns the corner.
  for (int start = 0; start < 3; ++start) {
    const Tag sheet = MakeSheetWithSliver();
    const Tag sliver = SliverOf(sheet);
    const Tags before = EdgesOf(sliver);
    std::vector<Tag> edges;
    ASSERT_EQ(Walk(sliver, edges, FinsOf(sliver)[start]), 0) << start;
    EXPECT_THAT(FacesOf(sheet), SizeIs(1));
    EXPECT_THAT(FaultsOf(sheet), IsEmpty());
    // The sides that survive are those of the sliver but the one it merged across.
    EXPECT_THAT(edges, SizeIs(2));
    for (Tag edge : edges) EXPECT_NE(std::ranges::find(before, edge), before.end());
  }
}

TEST(LoopChainWalker, JudgesAChainJoinedAcrossTheStartOfTheLoop) {
  ScopedOperation operation;
  // The walk starts on the right side, which is sharp at both ends. Joined to the bottom, which
  // carries on smoothly to the left, it is sharp at one end only, and the long side is left as the
  // one sharp side to merge across.
  const Tag sheet =
      MakeFlatSheet({{{0, 0}, {1, 0}, {1, 0.01}}, {{-1, 0}, {0, 0}, {1, 0.01}, {0.5, 1}, {-1, 1}}},
                    /*one_plane=*/true);
  const Tag face = FaceAt(sheet, {0.9, 0.005, 0});
  const Tag right = EdgeNear(sheet, {1, 0.005, 0});
  const Tags fins = FinsOf(face);
  const auto start =
      std::ranges::find_if(fins, [&](Tag fin) { return Ask(QK_FIN_ask_edge, fin) == right; });
  ASSERT_NE(start, fins.end());
  std::vector<Tag> edges;
  EXPECT_EQ(Walk(face, edges, *start), 0);
  EXPECT_THAT(FacesOf(sheet), SizeIs(1));
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
}

TEST(LoopChainWalker, LeavesAFaceThatHasNoOneSideToMergeAcross) {
  ScopedOperation operation;
  // The middle square of three has two sides ending sharply at both corners.
  const Tag row = MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                                 {{1, 0}, {2, 0}, {2, 1}, {1, 1}},
                                 {{2, 0}, {3, 0}, {3, 1}, {2, 1}}},
                                /*one_plane=*/true);
  std::vector<Tag> edges;
  EXPECT_EQ(Walk(FaceAt(row, {1.5, 0.5, 0}), edges), 1);
  // A face alone has nothing to merge into.
  const Tag square = MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
  EXPECT_EQ(Walk(FacesOf(square)[0], edges), 1);
  EXPECT_THAT(FacesOf(row), SizeIs(3));
  EXPECT_THAT(edges, IsEmpty());
}

}  // namespace
}  // namespace qmr
