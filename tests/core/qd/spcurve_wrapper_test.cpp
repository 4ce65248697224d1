// The repairs of an SP-curve through its wrapper, on SP-curves in the plane z = 0, whose u and v
// are x and y.
#include <vector>

#include "core/kernel/bspline.h"
#include "core/math/model/bcurves.h"
#include "core/qd/curve/qd_spcurve.h"
#include "core/qd/self_heal/fault.h"
#include "qk/curve.h"
#include "qk/curve_forms.h"
#include "qk/session.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/inquiries.h"
#include "tests/support/operation.h"
#include "tests/support/spline_forms.h"

namespace qmr {
namespace {

using namespace support;

constexpr double kTolerance = 1e-5;
constexpr double kLength = 0.01;

// A clamped cubic of the plane with even knots, on the plane.
Tag MakeSPCurve(Tag plane, const std::vector<QK_UV_t>& points) {
  std::vector<double> vertices;
  for (const QK_UV_t& point : points) vertices.insert(vertices.end(), {point.u, point.v});
  std::vector<double> knots;
  std::vector<int> multiplicities;
  const int n_knots = static_cast<int>(points.size()) - 2;
  for (int i = 0; i < n_knots; ++i) {
    knots.push_back(i);
    multiplicities.push_back(i == 0 || i == n_knots - 1 ? 4 : 1);
  }
  QK_BCURVE_sf_t uv_form = QK_BCURVE_sf_default();
  uv_form.degree = 3;
  uv_form.n_vertices = static_cast<int>(points.size());
  uv_form.vertex_dim = 2;
  uv_form.vertices = vertices.data();
  uv_form.n_knots = n_knots;
  uv_form.knots = knots.data();
  uv_form.multiplicities = multiplicities.data();
  QK_SPCURVE_sf_t form{plane, kNullTag};
  EXPECT_OK(QK_BCURVE_create(&uv_form, &form.curve));
  Tag spcurve = kNullTag;
  EXPECT_OK(QK_SPCURVE_create(&form, &spcurve));
  return spcurve;
}

// Along u, ending in a hook `size` across that crosses the curve on its way back.
Tag MakeHookedSPCurve(Tag plane, double size) {
  const double end = kLength;
  return MakeSPCurve(plane, {{0, 0},
                             {0.3 * end, 0},
                             {0.7 * end, 0},
                             {end, 0},
                             {end, 2 * size},
                             {end - size, 2 * size},
                             {end - size, -size}});
}

bool HasFaults(Tag geometry) {
  std::vector<CheckRecord> faults;
  EXPECT_EQ(CheckForHealing(geometry, faults), QK_ERROR_none);
  return !faults.empty();
}

QK_VECTOR_t PointAt(Tag curve, double t) {
  QK_VECTOR_t point;
  EXPECT_OK(QK_CURVE_eval(curve, t, 0, &point));
  return point;
}

TEST(SPCurveWrapper, CutsAHookThatCrossesTheCurveOffItsEnd) {
  ScopedOperation operation;
  const Tag plane = MakePlane(FrameAt({0, 0, 0}));
  const Tag hooked = MakeHookedSPCurve(plane, 1.5e-6);
  ASSERT_TRUE(HasFaults(hooked));

  QD_SPCurve wrapper(hooked);
  EXPECT_EQ(wrapper.HealSelfIntersection(kTolerance), kHealChanged);
  const Tag healed = wrapper.working_tag();
  ASSERT_NE(healed, hooked);
  EXPECT_FALSE(HasFaults(healed));
  QK_SPCURVE_sf_t form;
  ASSERT_OK(QK_SPCURVE_ask(healed, &form));
  EXPECT_EQ(form.surf, plane);
  const QK_INTERVAL_t range = Ask(QK_CURVE_ask_interval, healed);
  EXPECT_NEAR(PointAt(healed, range.low).x, 0, 1e-12);
  EXPECT_NEAR(PointAt(healed, range.high).x, kLength, kTolerance);
  EXPECT_NEAR(PointAt(healed, range.high).y, 0, kTolerance);
}

TEST(SPCurveWrapper, LeavesASoundCurveAndTheSessionCheckAlone) {
  ScopedOperation operation;
  const Tag plane = MakePlane(FrameAt({0, 0, 0}));
  const Tag sound =
      MakeSPCurve(plane, {{0, 0}, {0.3 * kLength, 0.001}, {0.7 * kLength, 0.001}, {kLength, 0}});
  QK_LOGICAL_t checked_before = QK_LOGICAL_false, checked_after = QK_LOGICAL_false;
  ASSERT_OK(QK_SESSION_ask_check_self_int(&checked_before));

  QD_SPCurve wrapper(sound);
  EXPECT_EQ(wrapper.HealSelfIntersection(kTolerance), kNothingToHeal);
  EXPECT_EQ(wrapper.working_tag(), sound);
  ASSERT_OK(QK_SESSION_ask_check_self_int(&checked_after));
  EXPECT_EQ(checked_after, checked_before);
}

// A control point doubled at the start makes the curve stand still there.
TEST(SPCurveWrapper, PartsADoubledControlPoint) {
  ScopedOperation operation;
  const Tag plane = MakePlane(FrameAt({0, 0, 0}));
  const QK_SPCURVE_sf_t form{plane, MakeBezierCurve(2, {0, 0, 0, 0, 0.004, 0.001, kLength, 0})};
  Tag doubled = kNullTag;
  ASSERT_OK(QK_SPCURVE_create(&form, &doubled));
  std::vector<CheckRecord> faults;
  ASSERT_OK(CheckForHealing(doubled, faults));
  ASSERT_THAT(faults, testing::Contains(testing::Field(&CheckRecord::state, QK_check_degenerate)));

  QD_SPCurve wrapper(doubled);
  EXPECT_EQ(wrapper.HealByApproximation(kTolerance), kHealChanged);
  ASSERT_TRUE(wrapper.Rebuild());
  EXPECT_NE(wrapper.working_tag(), doubled);
  EXPECT_FALSE(HasFaults(wrapper.working_tag()));
}

TEST(SPCurveWrapper, TrimsOnlyWithinTheCurve) {
  ScopedOperation operation;
  const Tag plane = MakePlane(FrameAt({0, 0, 0}));
  const Tag curve =
      MakeSPCurve(plane, {{0, 0}, {0.3 * kLength, 0.001}, {0.7 * kLength, 0.001}, {kLength, 0}});
  const QK_INTERVAL_t range = Ask(QK_CURVE_ask_interval, curve);
  QD_SPCurve wrapper(curve);

  EXPECT_FALSE(wrapper.TrimAfter(range.high - 1e-9));
  EXPECT_FALSE(wrapper.TrimBefore(range.low + 1e-9));
  EXPECT_EQ(wrapper.working_tag(), curve);

  const double middle = (range.low + range.high) / 2;
  Interval wanted(middle, range.high + 1);
  EXPECT_TRUE(wrapper.TrimToInterval(wanted));
  EXPECT_EQ(wanted.low, middle);
  EXPECT_EQ(wanted.high, range.high);
  EXPECT_NE(wrapper.working_tag(), curve);
  EXPECT_EQ(wrapper.GetInterval().low, middle);
  EXPECT_EQ(wrapper.GetInterval().high, range.high);
}

// A straight curve bends nowhere, so it has no sharp end to cut off, short as its ends may be.
TEST(SPCurveWrapper, FindsNoSharpEndOnAStraightCurve) {
  ScopedOperation operation;
  const Tag plane = MakePlane(FrameAt({0, 0, 0}));
  const Tag straight =
      MakeSPCurve(plane, {{0, 0}, {0.3 * kLength, 0}, {0.7 * kLength, 0}, {kLength, 0}});
  QD_SPCurve wrapper(straight);
  EXPECT_FALSE(wrapper.TrimSharpEnd(kTolerance));
  EXPECT_EQ(wrapper.working_tag(), straight);

  QD_SPCurve hooked(MakeHookedSPCurve(plane, 1.5e-6));
  EXPECT_TRUE(hooked.TrimSharpEnd(kTolerance));
}

// An extension off the line of the curve makes a corner, which is rounded off; the kernel need
// copy nothing for that.
TEST(SPCurveWrapper, RoundsTheCornerOfAnExtensionOffItsLine) {
  ScopedOperation operation;
  const Tag plane = MakePlane(FrameAt({0, 0, 0}));
  const Tag straight =
      MakeSPCurve(plane, {{0, 0}, {0.3 * kLength, 0}, {0.7 * kLength, 0}, {kLength, 0}});
  QD_SPCurve wrapper(straight);
  FailCalls("QK_ENTITY_copy");
  wrapper.ExtendEndTo({kLength + 0.001, 0.001});
  QK_DEBUG_inject_fault(nullptr);
  const Tag extended = wrapper.working_tag();
  ASSERT_NE(extended, straight);
  const QK_INTERVAL_t range = Ask(QK_CURVE_ask_interval, extended);
  EXPECT_NEAR(PointAt(extended, range.low).x, 0, 1e-9);
  EXPECT_NEAR(PointAt(extended, range.high).x, kLength + 0.001, 1e-9);
  EXPECT_NEAR(PointAt(extended, range.high).y, 0.001, 1e-9);
  QK_SPCURVE_sf_t form;
  ASSERT_OK(QK_SPCURVE_ask(extended, &form));
  int corners = -1;
  ASSERT_EQ(ToQKApi::CountBCurveG1Discontinuities(MakeBCurve3DFromBCurve2D(form.curve), corners),
            QK_ERROR_none);
  EXPECT_EQ(corners, 0);
}

// Along u, running back on itself in a loop `size` across at the middle.
Tag MakeLoopedSPCurve(Tag plane, double size) {
  const double m = kLength / 2, s = size / 2;
  return MakeSPCurve(plane, {{0, 0},
                             {0.3 * kLength, 0},
                             {m + s, 0},
                             {m + s, 2 * s},
                             {m - s, 2 * s},
                             {m - s, -s},
                             {0.7 * kLength, 0},
                             {kLength, 0}});
}

// Before refits, a loop that no trim or cut removes is taken out at its sharpest point by the
// spike repair, and the corner left there is rounded off without a copy of the repaired curve.
TEST(SPCurveWrapper, TakesOutALoopAtItsSharpestPointWhenNothingElseDoes) {
  ScopedOperation operation(Release(26, 0, 0));
  const Tag plane = MakePlane(FrameAt({0, 0, 0}));
  const Tag looped = MakeLoopedSPCurve(plane, 0.4 * kTolerance);
  ASSERT_TRUE(HasFaults(looped));
  QD_SPCurve wrapper(looped);
  FailCallsOnceCalled("QK_BCURVE_join", "QK_ENTITY_copy");
  const int answer = wrapper.HealSelfIntersection(kTolerance);
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_EQ(answer, kHealChanged);
  const Tag healed = wrapper.working_tag();
  ASSERT_NE(healed, looped);
  EXPECT_FALSE(HasFaults(healed));
}

struct RefusedHeal {
  const char* name;
  Tag (*make)(Tag plane);
  const char* failing;
  int (*pass)(QD_SPCurve&);
  int answer;
  bool changed;
};

void PrintTo(const RefusedHeal& row, std::ostream* out) { *out << row.name; }

class SPCurveHealRefused : public testing::TestWithParam<RefusedHeal> {};

// A radius of curvature that the kernel cannot give finds no sharp end. A fault that cannot be put
// on the curve leaves it as it is, unless a sharp end has come off it already; and the session's
// check is as it was either way.
TEST_P(SPCurveHealRefused, AnswersAsTheKernelLets) {
  const RefusedHeal& row = GetParam();
  ScopedOperation operation;
  const Tag plane = MakePlane(FrameAt({0, 0, 0}));
  const Tag curve = row.make(plane);
  ASSERT_TRUE(HasFaults(curve));
  QK_LOGICAL_t checked_before = QK_LOGICAL_false, checked_after = QK_LOGICAL_false;
  ASSERT_OK(QK_SESSION_ask_check_self_int(&checked_before));

  QD_SPCurve wrapper(curve);
  FailCalls(row.failing);
  const int answer = row.pass(wrapper);
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_EQ(answer, row.answer);
  EXPECT_EQ(wrapper.working_tag() != curve, row.changed);
  ASSERT_OK(QK_SESSION_ask_check_self_int(&checked_after));
  EXPECT_EQ(checked_after, checked_before);
}

INSTANTIATE_TEST_SUITE_P(
    , SPCurveHealRefused,
    testing::Values(
        RefusedHeal{"SharpEndWithoutTheRadius",
                    [](Tag plane) { return MakeHookedSPCurve(plane, 1.5e-6); },
                    "QK_CURVE_find_min_radius",
                    [](QD_SPCurve& c) { return +c.TrimSharpEnd(kTolerance); }, false, false},
        RefusedHeal{"HookWithoutTheFaultParameter",
                    [](Tag plane) { return MakeHookedSPCurve(plane, 1.5e-6); },
                    "QK_CURVE_parameterise_vector",
                    [](QD_SPCurve& c) { return +c.HealSelfIntersection(kTolerance); }, kHealChanged,
                    true},
        RefusedHeal{"LoopWithoutTheFaultParameter",
                    [](Tag plane) { return MakeLoopedSPCurve(plane, 0.4 * kTolerance); },
                    "QK_CURVE_parameterise_vector",
                    [](QD_SPCurve& c) { return +c.HealSelfIntersection(kTolerance); }, kNotHealed,
                    false}));

}  // namespace
}  // namespace qmr
