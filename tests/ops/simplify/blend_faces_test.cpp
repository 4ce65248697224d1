// A round that is a B-surface is changed to an exact blend when the body simplification is asked
// for blends, even with no class of surface to be replaced, and left as it is when it is not.
#include "tests/ops/simplify/simplify_calls.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"

namespace support {
namespace {

constexpr double kSize = 0.01, kRadius = 0.002;

// The round of a filleted block, on a B-surface of its cylinder.
Tag MakeBSurfRound(Tag block) {
  const Tag round = FacesOf(block)[2];
  QK_UVBOX_t box;
  EXPECT_OK(QK_FACE_find_uvbox(round, &box));
  const QK_SURF_make_bsurf_2_o_t options = QK_SURF_make_bsurf_2_o_default();
  int accuracy = 0, level = 0;
  double deviation = 0;
  Tag bsurf = QK_ENTITY_null;
  EXPECT_OK(QK_SURF_make_bsurf_2(Ask(QK_FACE_ask_surf, round), box, &options, &accuracy, &bsurf,
                                 &deviation, &level));
  QK_LOGICAL_t sense = QK_LOGICAL_true;
  Tag cylinder = QK_ENTITY_null;
  EXPECT_OK(QK_FACE_ask_oriented_surf(round, &cylinder, &sense));
  SwapSurface(round, bsurf, sense);
  return round;
}

TEST(BodySimplifyGeom, ChangesABSurfRoundToABlendOnlyWhenAskedTo) {
  const struct {
    QMR_BODY_simplify_to_blends_t to_blends;
    QK_CLASS_t round_class;
  } kCases[] = {{QMR_BODY_simplify_to_blends_no, QK_CLASS_bsurf},
                {QMR_BODY_simplify_to_blends_single, QK_CLASS_cyl},
                {QMR_BODY_simplify_to_blends_chain, QK_CLASS_cyl}};
  for (const auto& [to_blends, round_class] : kCases) {
    SCOPED_TRACE(to_blends);
    const Tag block = MakeFilletedBlock(kSize, kRadius);
    const double volume = VolumeOf(block);
    const Tag round = MakeBSurfRound(block);
    ASSERT_EQ(ClassOf(Ask(QK_FACE_ask_surf, round)), QK_CLASS_bsurf);
    ASSERT_THAT(FaultsOf(block), testing::IsEmpty());

    QMR_BODY_simplify_geom_o_t options = LibraryPassesOnly();
    options.simplify_bsurfs = options.simplify_swept_spun_surfs = QK_LOGICAL_false;
    options.simplify_to_blends = to_blends;
    SimplifyBody(block, options);
    EXPECT_EQ(ClassOf(Ask(QK_FACE_ask_surf, round)), round_class);
    EXPECT_THAT(FaultsOf(block), testing::IsEmpty());
    EXPECT_NEAR(VolumeOf(block) / volume, 1, 1e-6);
  }
}

}  // namespace
}  // namespace support
