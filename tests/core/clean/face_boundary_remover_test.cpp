#include <gmock/gmock.h>

#include "core/clean/cleaner/clean_report.h"
#include "core/clean/sheet/face_boundary_remover.h"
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

}  // namespace
}  // namespace qmr
