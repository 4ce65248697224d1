/*
 * Exercises the C-style intersection calls through their tags, options structs and output arrays,
 * as a caller of the library would. Each test makes its geometry with the support builders, passes
 * null for the outputs it does not want, and hands each returned array to Take along with its
 * count. The checks cover how results are laid out and selected.
 */
#include "qk/intersect.h"
#include "qk/topology.h"
#include "tests/support/builders.h"

namespace support {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;

// An overlap takes two entries in the arrays, one for its start and one for its end. The stretches
// 0 to 2 and 1 to 3 of one line share 1 to 2, so count covers two entries with t = 1 and t = 2.
TEST(IntersectionCalls, ListOverlapsByTheirEndsAndHonourTheBox) {
  const Tag line = MakeLine({}, {1, 0, 0});
  QK_CURVE_intersect_curve_o_t options = QK_CURVE_intersect_curve_o_default();
  int count = 0;
  double* ts = nullptr;
  int* types = nullptr;
  ASSERT_OK(QK_CURVE_intersect_curve(line, {0, 2}, line, {1, 3}, &options, &count, nullptr, &ts,
                                     nullptr, &types));
  EXPECT_THAT(Take(count, ts), ElementsAre(DoubleNear(1, 1e-12), DoubleNear(2, 1e-12)));
  EXPECT_THAT(Take(count, types),
              ElementsAre(QK_intersection_overlap_start, QK_intersection_overlap_end));

  // The line meets the unit circle at t = -1 and t = 1. The box reaches 1e-6 each way from (-1, 0,
  // 0), so only the first may be reported.
  options = {1, QK_LOGICAL_true, {-1 - 1e-6, -1e-6, -1e-6, -1 + 1e-6, 1e-6, 1e-6}};
  ASSERT_OK(QK_CURVE_intersect_curve(line, {-2000, 2000}, MakeCircle(FrameAt({}), 1), {0, 7},
                                     &options, &count, nullptr, &ts, nullptr, nullptr));
  EXPECT_THAT(Take(count, ts), ElementsAre(DoubleNear(-1, 1e-12)));

  // The interval runs backwards, from 1 to 0, and must be refused as a bad value.
  EXPECT_EQ(QK_SURF_intersect_curve(MakePlane(FrameAt({})), line, {1, 0}, nullptr, &count, nullptr,
                                    nullptr, nullptr, nullptr),
            QK_ERROR_bad_value);
}

TEST(IntersectionCalls, MakeTheBranchNearestAPosition) {
  const Tag torus = Ask(QK_FACE_ask_surf, FacesOf(MakeTorus(0.03, 0.01))[0]);
  // The plane stands 0.001 off the axis. It cuts the tube in two separate loops that are not
  // circles, which is why the class expected below is an intersection curve.
  const Tag plane = MakePlane({{0.001, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  QK_SURF_intersect_surf_o_t options = QK_SURF_intersect_surf_o_default();
  int n_points = 0, n_curves = 0;
  Tag* curves = nullptr;
  ASSERT_OK(QK_SURF_intersect_surf(torus, plane, &options, &n_points, nullptr, &n_curves, nullptr,
                                   nullptr, nullptr));
  EXPECT_EQ(n_curves, 2);

  options.have_position = QK_LOGICAL_true;
  // This point lies about 0.001 from the loop on the +y side and at least 0.06 from the other, so
  // the choice is clear.
  options.position = {0, 0.04, 0};
  ASSERT_OK(QK_SURF_intersect_surf(torus, plane, &options, &n_points, nullptr, &n_curves, &curves,
                                   nullptr, nullptr));
  ASSERT_EQ(n_curves, 1);
  EXPECT_EQ(ClassOf(Take(n_curves, curves)[0]), QK_CLASS_icurve);
}

}  // namespace
}  // namespace support
