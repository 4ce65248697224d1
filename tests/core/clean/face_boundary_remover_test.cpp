#include <gmock/gmock.h>

#include "core/clean/cleaner/clean_report.h"
#include "core/clean/sheet/boundary/face_boundary_remover.h"
#include "core/clean/sheet/boundary/loop_edge_chains.h"
#include "core/clean/sheet/boundary/loop_feature_remover.h"
#include "core/frame/version.h"
#include "qdkernel.h"
#include "tests/support/flat_sheets.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;
using namespace testing;

// These passes run for sheets cleaned as before 28.0.0.
class BoundaryRemover : public Test {
 protected:
  ScopedOperation operation_{Release(27, 0)};
};

TEST_F(BoundaryRemover, NamesTheFacesOfClosedLoopsForTheReportOnlyWhenAsked) {
  for (const bool collect : {false, true}) {
    CleanReportEntitySet().clear();
    const Tag sheet = MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
    FaceBoundaryFeatureRemover remover(sheet, 1e-6, false, 1e-6, 0.1, 1e-6, 1e-6, collect);
    EXPECT_TRUE(remover.CloseLoopGaps());
    EXPECT_EQ(CleanReportEntitySet().contains(FacesOf(sheet).front()), collect);
    EXPECT_THAT(FaultsOf(sheet), IsEmpty());
    EXPECT_NEAR(AreaOf(sheet), 1, 1e-12);
  }
  CleanReportEntitySet().clear();
}

TEST_F(BoundaryRemover, LeavesEdgesWithoutSpikesAsTheyAre) {
  const Tag sheet = MakeFlatSheet({{{0, 0}, {2, 0}, {2, 1}, {0, 1}}});
  const std::string before = TextOf(sheet);
  FaceBoundaryFeatureRemover remover(sheet, 1e-6, false);
  remover.RemoveEdgeSpikes();
  EXPECT_EQ(TextOf(sheet), before);
}

struct LoopCase {
  Outline outline;
  bool small;
};

// Limit 1: every edge at most 1 long, and all together shorter than 2.
TEST(LoopEdgeChains, FindsALoopSmallWhenItsEdgesAndItsLengthAreShort) {
  const ScopedOperation operation{Release(27, 0)};
  const LoopCase cases[] = {
      {{{0, 0}, {0.3, 0}, {0.3, 0.3}, {0, 0.3}}, true},   // 1.2 round
      {{{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}}, false},  // 2.0 round
      {{{0, 0}, {1.2, 0}, {0, 0.1}}, false},              // one edge too long
  };
  for (const LoopCase& c : cases) {
    const Tag sheet = MakeFlatSheet({c.outline});
    bool small = !c.small;
    EXPECT_EQ(LoopEdgeChains(LoopsOf(sheet).front(), 1.0, 0.3).IsSmallLoop(small), 0);
    EXPECT_EQ(small, c.small) << LengthOf(EdgesOf(sheet).front());
  }
}

// A square whose bottom side is four short edges in a line, and whose first fin is the third. The
// first of the four turns from the side before it, so it starts no chain.
TEST(LoopEdgeChains, KeepsARunThroughTheFirstFinAsTwoChains) {
  const ScopedOperation operation{Release(27, 0)};
  const Tag sheet =
      MakeFlatSheet({{{0.5, 0}, {0.75, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {0.25, 0}}});
  LoopEdgeChains chains(LoopsOf(sheet).front(), 0.3, 0.01);
  chains.CollectChains();
  std::vector<size_t> sizes;
  for (const auto& chain : chains.chains()) sizes.push_back(chain.size());
  EXPECT_THAT(sizes, ElementsAre(2, 1));
}

// A rectangle whose corner (0, 1) is cut off by two short edges that meet there at a right angle.
// Their merged vertex needs a tolerance of 1e-5, which a repair tolerance of 1e-6 refuses.
TEST(LoopShortEdges, MergesTwoShortEdgesAtACornerIntoOneVertex) {
  const ScopedOperation operation{Release(27, 0)};
  const double cut = 2e-5;
  for (const auto& [repair_tolerance, edges] : {std::pair{1e-4, 4}, {1e-6, 6}}) {
    const Tag sheet = MakeFlatSheet({{{0, 0}, {2, 0}, {2, 1}, {cut, 1}, {0, 1}, {0, 1 - cut}}});
    ASSERT_THAT(EdgesOf(sheet), SizeIs(6));
    QIM_LoopFeatureRemover remover(LoopsOf(sheet).front());
    EXPECT_TRUE(remover.RemoveShortEdges(1e-4, repair_tolerance));
    EXPECT_THAT(EdgesOf(sheet), SizeIs(edges)) << repair_tolerance;
    EXPECT_THAT(FaultsOf(sheet), IsEmpty());
    EXPECT_NEAR(AreaOf(sheet), 2, 1e-8);
  }
}

}  // namespace
}  // namespace qmr
