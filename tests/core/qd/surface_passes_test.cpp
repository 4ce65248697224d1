// The heal passes of the offset and spun surface wrappers: a corrupt surface is made again from
// what defines it, and a sound one is left alone.
#include "core/algo/surface/surface_queries.h"
#include "core/kernel/curve.h"
#include "core/kernel/geom.h"
#include "core/qd/surface/qd_offset.h"
#include "core/qd/surface/qd_spun.h"
#include "qk/surf_forms.h"
#include "qk/tokens.h"
#include "tests/support/inquiries.h"
#include "tests/support/spline_forms.h"
#include "tests/support/surfaces.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

constexpr double kTolerance = 1e-5;

// A straight profile in the plane y = 0 from `start` to (0.01, 0, 0.01), spun about z.
Tag SpinLineFrom(double start_x) {
  const Tag profile = support::MakeBezierCurve(3, {start_x, 0, 0, 0.01, 0, 0.01});
  const QK_SPUN_sf_t form{profile, {{0, 0, 0}, {0, 0, 1}}};
  Tag spun = kNullTag;
  EXPECT_OK(QK_SPUN_create(&form, &spun));
  return spun;
}

TEST(SpunHealKnots, SpinsAgainFromTheLongerSideOfTheAxis) {
  const Tag spun = SpinLineFrom(-0.002);
  std::vector<CheckRecord> faults;
  ToQKApi::Geom::Check(spun, faults, 20, false, false);
  ASSERT_FALSE(faults.empty());
  ASSERT_EQ(faults.front().state, QK_check_bad_geometry);

  QD_Spun wrapper(spun);
  ASSERT_EQ(wrapper.HealKnots(kTolerance), kHealChanged);
  EXPECT_NE(wrapper.working_tag(), spun);
  EXPECT_EQ(wrapper.result_surf(), wrapper.working_tag());
  EXPECT_EQ(CountGeomCheckFaults(wrapper.working_tag()), 0);

  QK_SPUN_sf_t form;
  ASSERT_OK(QK_SPUN_ask(wrapper.working_tag(), &form));
  Interval range;
  ASSERT_OK(ToQKApi::Curve::AskInterval(form.curve, range));
  Vector3 ends[2];
  ASSERT_OK(ToQKApi::Curve::Eval(form.curve, range.low, ends[0]));
  ASSERT_OK(ToQKApi::Curve::Eval(form.curve, range.high, ends[1]));
  EXPECT_THAT(ends[0], IsAt({0, 0, 0.002 / 0.012 * 0.01}, 1e-7));
  EXPECT_THAT(ends[1], IsAt({0.01, 0, 0.01}, 1e-7));
}

TEST(SpunHealKnots, LeavesASoundSurfaceAlone) {
  const Tag spun = SpinLineFrom(0.002);
  QD_Spun wrapper(spun);
  EXPECT_EQ(wrapper.HealKnots(kTolerance), kNotHealed);
  EXPECT_EQ(wrapper.working_tag(), spun);
  EXPECT_EQ(wrapper.result_surf(), spun);
}

// An offset of a B-surface with a crease along its middle, which the offset cannot follow.
TEST(OffsetHealKnots, MakesTheOffsetAgainOverASmoothRefit) {
  constexpr double kDistance = 0.001;
  std::vector<std::vector<QK_VECTOR_t>> rows;
  for (int i = 0; i < 3; ++i) {
    const double z = i == 1 ? 2e-5 : 0;
    rows.push_back({{i * 0.005, 0, z}, {i * 0.005, 0.01, z}});
  }
  const Tag creased = support::MakeSplineSurface(rows, 1, 1);
  const QK_OFFSET_sf_t form{creased, kDistance};
  Tag offset = kNullTag;
  ASSERT_OK(QK_OFFSET_create(&form, &offset));

  QD_Offset wrapper(offset);
  ASSERT_EQ(wrapper.HealKnots(kTolerance), kHealChanged);
  const Tag remade = wrapper.working_tag();
  ASSERT_NE(remade, offset);
  EXPECT_EQ(CountGeomCheckFaults(remade), 0);
  QK_OFFSET_sf_t remade_form;
  ASSERT_OK(QK_OFFSET_ask(remade, &remade_form));
  EXPECT_NE(remade_form.underlying_surf, creased);
  EXPECT_EQ(remade_form.distance, kDistance);
  EXPECT_GT(CountGeomCheckFaults(offset), 0);  // The old surface is left as it was.
}

TEST(OffsetHealKnots, LeavesTheOffsetOfASurfaceThatIsNoBSurfaceAlone) {
  Tag plane = kNullTag;
  const QK_PLANE_sf_t plane_form{{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}};
  ASSERT_OK(QK_PLANE_create(&plane_form, &plane));
  Tag offset = kNullTag;
  const QK_OFFSET_sf_t form{plane, 0};
  ASSERT_OK(QK_OFFSET_create(&form, &offset));
  ASSERT_GT(CountGeomCheckFaults(offset), 0);  // It lies on the plane.
  QD_Offset wrapper(offset);
  EXPECT_EQ(wrapper.HealKnots(kTolerance), kNotHealed);
  EXPECT_EQ(wrapper.working_tag(), offset);
}

}  // namespace
}  // namespace qmr
