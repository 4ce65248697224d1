#include <gmock/gmock.h>

#include "core/clean/facefix/remove_face_errors.h"
#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/operation.h"
#include "tests/support/surfaces.h"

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

// A square sheet with a square hole.
Tag MakeFrameSheet(double outer, double inner) {
  BodyBuilder builder;
  const auto square = [&](double half, bool counter_clockwise) {
    std::vector<int> corners;
    for (const auto& [x, y] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
      corners.push_back(builder.AddVertex({x * half, y * half, 0}));
    if (!counter_clockwise) std::reverse(corners.begin(), corners.end());
    return builder.Through(corners);
  };
  const auto outside = square(outer / 2, true), hole = square(inner / 2, false);
  builder.AddFace(MakePlane(FrameAt({0, 0, 0})), true, {outside, hole});
  return builder.Build(/*solid=*/false);
}

TEST_F(FaceFixer, TurnsBackASheetWhoseSenseIsFlipped) {
  const Tag sheet = MakeFrameSheet(0.03, 0.01);
  const Tag face = FacesOf(sheet).front();
  FlipFaceSense(face);
  ASSERT_THAT(FaultsOf(face), Contains(QK_check_bad_loops));
  const RemoveFaceErrors fixer = Fix(face, sheet);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_THAT(fixer.unfixed_faults(), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), 8e-4, 1e-10);
}

TEST_F(FaceFixer, GivesAFaceWithoutASurfaceOneFittedToItsEdges) {
  const Tag block = MakeBlock(0.01);
  const Tag face = FacesOf(block).front();
  StripGeometry(face);
  ASSERT_THAT(FaultsOf(face), Contains(QK_check_missing_geometry));
  Fix(face, block);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_NEAR(VolumeOf(block), 1e-6, 1e-12);
}

}  // namespace
}  // namespace qmr
