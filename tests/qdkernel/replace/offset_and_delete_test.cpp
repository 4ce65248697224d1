// Offsetting faces, and deleting them with healing.
#include "qk/regions.h"
#include "tests/qdkernel/replace/local_operation.h"
#include "tests/support/models.h"

namespace support {
namespace {

using qk::kPi;
using qk::Square;
using testing::IsEmpty;

constexpr double kSize = 0.01, kRadius = 0.002;

// The kernel gets the addresses of the two parameters, which is sound because RunLocal calls the
// operation before it returns.
Outcome Offset(Tag face, double distance) {
  return RunLocal([&](auto* tracking, auto* result) {
    return QK_FACE_offset_2(1, &face, &distance, kTolerance, nullptr, tracking, result);
  });
}

QK_ERROR_code_t Delete(Tag face) { return QK_FACE_delete_2(1, &face, nullptr, nullptr); }

TEST(OffsetFaces, MovesAlongTheFacesNormalWhateverItsSurface) {
  for (const bool spline : {false, true}) {
    const Tag block = MakeDrilledBlock(kSize, kRadius), bore = FacesOf(block).back();
    if (spline) {
      ASSERT_TRUE(Replace(bore, SplineFormOf(bore)).ok());
    }
    // The bore's normal points out of the material, towards its axis, so a negative distance
    // widens the hole: the radius goes from 0.002 to 0.00201 and the volume drops to about
    // 8.731e-7.
    ASSERT_TRUE(Offset(bore, -kTolerance).ok());
    EXPECT_THAT(FaultsOf(block), IsEmpty());
    EXPECT_NEAR(VolumeOf(block), (Square(kSize) - kPi * Square(kRadius + kTolerance)) * kSize,
                1e-13);
  }
}

TEST(OffsetFaces, ReportsClashesAndVanishingRadii) {
  const Tag block = MakeDrilledBlock(kSize, kRadius), bore = FacesOf(block).back();
  const std::string before = TextOf(block);
  // Moving the wall by twice the radius towards the axis would leave a radius of 0.002 - 0.004,
  // below zero. The operation must fail and leave the body's text as it was.
  EXPECT_EQ(Offset(bore, 2 * kRadius).status, QK_local_failed);
  EXPECT_EQ(TextOf(block), before);

  // Two sheets of one body, the one just below the other.
  const Tag sheets = [] {
    BodyBuilder builder;
    const auto add_square = [&](double margin, double z) {
      std::vector<int> corners;
      for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
        corners.push_back(
            builder.AddVertex({x ? kSize - margin : margin, y ? kSize - margin : margin, z}));
      }
      builder.AddFace(MakePlane(FrameAt({0, 0, z})), true, {builder.Through(corners)});
    };
    // The small square spans 0.002 to 0.008 and the large one 0 to 0.01, so their boundaries stay
    // apart. Raising the small one by kTolerance puts it in the plane of the other, and the clash
    // is between the faces' interiors alone.
    add_square(kRadius, 0);
    add_square(0, kTolerance);
    return builder.Build(false);
  }();
  const Outcome clash = Offset(FacesOf(sheets).front(), kTolerance);
  EXPECT_EQ(clash.status, QK_local_clashing_faces);
  EXPECT_EQ(clash.culprits, FacesOf(sheets));
}

TEST(DeleteFaces, DrawsBackTheFaceThatAFlapLiesOn) {
  // The bottom runs on past the block and folds back on itself.
  const Tag prism =
      MakePrism({{0, 0}, {1.5 * kSize, 0}, {kSize, 1e-6}, {kSize, kSize}, {0, kSize}}, kSize);
  // Face 1 is the sloping side from (1.5 kSize, 0) to (kSize, 1e-6). Without it the upright side
  // has to run down to the bottom, and the bottom has to shrink back to x = kSize, which leaves a
  // plain cube.
  ASSERT_OK(Delete(FacesOf(prism)[1]));
  EXPECT_THAT(FaultsOf(prism), IsEmpty());
  EXPECT_EQ(CountsOf(prism), (Counts{6, 12, 8}));
  EXPECT_NEAR(VolumeOf(prism), kSize * kSize * kSize, 1e-15);
}

TEST(DeleteFaces, GrowsTheNeighboursOverARound) {
  const Tag block = MakeFilletedBlock(kSize, kRadius);
  // Face 2 is the round. Its flat neighbours must extend until they meet in a sharp edge, which
  // brings the volume back to that of the full cube.
  ASSERT_OK(Delete(FacesOf(block)[2]));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_NEAR(VolumeOf(block), kSize * kSize * kSize, 1e-15);
}

TEST(DeleteFaces, JoinsAPegToTheFaceThatItRestsOn) {
  const Tag block = MakeBlock(kSize);
  const Tag peg = MakeCylinder(kRadius, kSize, {kSize / 2, kSize / 2, kSize});
  // The foot is looked up while the peg is still a body of its own: once the two are combined, the
  // block's top passes through the same point.
  const Tag foot = FaceAt(peg, {kSize / 2, kSize / 2, kSize});
  ASSERT_OK(QK_REGION_combine_bodies(RegionsOf(block).front(), peg));
  ASSERT_OK(Delete(foot));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_EQ(RegionsOf(block).size(), 2u);
  // Block and peg are equally high, so the volume is the sum of their base areas times kSize,
  // about 1.1257e-6.
  EXPECT_NEAR(VolumeOf(block), (Square(kSize) + kPi * Square(kRadius)) * kSize, 1e-14);
}

TEST(DeleteFaces, RefusesAWoundThatCannotClose) {
  const Tag block = MakeBlock(kSize);
  const std::string before = TextOf(block);
  // The four neighbours of a cube's face are parallel in pairs and stand square to it, so however
  // far they are extended they never close the opening.
  EXPECT_EQ(Delete(FacesOf(block).front()), QK_ERROR_failed);
  EXPECT_EQ(TextOf(block), before);
}

}  // namespace
}  // namespace support
