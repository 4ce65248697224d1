// The heal pass of the spun-surface wrapper: a profile that runs through the axis is spun again
// from its longer side of the axis.
#include "core/algo/surface/surface_queries.h"
#include "core/kernel/curve.h"
#include "core/kernel/geom.h"
#include "core/qd/surface/qd_spun.h"
#include "qk/surf_forms.h"
#include "qk/tokens.h"
#include "tests/support/inquiries.h"
#include "tests/support/spline_forms.h"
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

}  // namespace
}  // namespace qmr
