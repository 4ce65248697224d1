#include <gmock/gmock.h>

#include "core/clean/facefix/remove_face_errors.h"
#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;
using namespace testing;

class FaceFixer : public Test {
 protected:
  // Runs the rounds of check and repair on the face, and gives the fixer for what it left.
  RemoveFaceErrors Fix(Tag face, Tag body, int version = kLatestVersion) {
    RemoveFaceErrors fixer(face, body, &options_, false, version, &tracks_);
    fixer.Run();
    return fixer;
  }

  ScopedOperation operation_;
  QMR_BODY_clean_o_t options_ = QMR_BODY_clean_o_default();
  std::vector<QKTrackResult> tracks_;
};

TEST_F(FaceFixer, TurnsBackASheetWhoseSenseIsFlipped) {
  const Tag sheet = MakeDisc(0.01);
  const Tag face = FacesOf(sheet).front();
  FlipFaceSense(face);
  ASSERT_THAT(FaultsOf(face), Contains(QK_check_bad_loops));
  const RemoveFaceErrors fixer = Fix(face, sheet);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_THAT(fixer.unfixed_faults(), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), std::numbers::pi * 1e-4, 1e-10);
}

}  // namespace
}  // namespace qmr
