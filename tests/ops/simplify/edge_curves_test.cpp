// Edges whose lines and circles were made B-curves get them back from the body simplification,
// each running the way its edge did, whichever way the B-curve ran.
#include "tests/ops/simplify/simplify_calls.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"

namespace support {
namespace {

// Gives every edge a B-curve copy of its curve over the edge, every other one running against the
// edge.
void MakeEdgeCurvesBCurves(Tag body) {
  bool against = false;
  for (const Tag edge : EdgesOf(body)) {
    Tag curve = QK_ENTITY_null;
    QK_LOGICAL_t sense = QK_LOGICAL_true, exact = QK_LOGICAL_false;
    QK_INTERVAL_t range;
    ASSERT_OK(QK_EDGE_ask_geometry(edge, QK_LOGICAL_true, &curve, nullptr, nullptr, &range, &sense));
    Tag bcurve = QK_ENTITY_null;
    ASSERT_OK(QK_CURVE_make_bcurve(curve, range, QK_LOGICAL_false, QK_LOGICAL_false, 1e-9, &bcurve,
                                   &exact));
    if ((against = !against)) {
      Tag reversed = QK_ENTITY_null;
      ASSERT_OK(QK_CURVE_make_curve_reversed(bcurve, &reversed));
      ASSERT_OK(QK_ENTITY_delete(1, &bcurve));
      bcurve = reversed;
      sense = !sense;
    }
    SwapCurve(edge, bcurve, sense);
  }
}

TEST(BodySimplifyGeom, GivesEdgesTheirLinesAndCirclesBackRunningAsTheEdgesRun) {
  const Tag block = MakeDrilledBlock(0.01, 0.002);
  const int lines = CountEdgesOn(block, QK_CLASS_line);
  const int circles = CountEdgesOn(block, QK_CLASS_circle);
  const double volume = VolumeOf(block);
  ASSERT_GT(lines, 0);
  ASSERT_GT(circles, 0);
  MakeEdgeCurvesBCurves(block);
  ASSERT_EQ(CountEdgesOn(block, QK_CLASS_bcurve), lines + circles);
  ASSERT_THAT(FaultsOf(block), testing::IsEmpty());

  const Tags made = SimplifyBody(block);
  EXPECT_EQ(CountEdgesOn(block, QK_CLASS_line), lines);
  EXPECT_EQ(CountEdgesOn(block, QK_CLASS_circle), circles);
  EXPECT_EQ(CountEdgesOn(block, QK_CLASS_bcurve), 0);
  EXPECT_GE(made.size(), size_t(lines + circles));
  EXPECT_THAT(FaultsOf(block), testing::IsEmpty());
  EXPECT_NEAR(VolumeOf(block), volume, 1e-12);
}

}  // namespace
}  // namespace support
