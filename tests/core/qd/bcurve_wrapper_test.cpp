// The B-curve wrapper on curves of the kernel: what its edits make of the curve.
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/qd/curve/qd_bcurve.h"
#include "core/qd/curve/qd_curve.h"
#include "qdkernel.h"
#include "qk/debug.h"
#include "qk/tokens.h"
#include "tests/support/failing_calls.h"
#include "tests/support/inquiries.h"
#include "tests/support/spline_forms.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

// A quadratic of two straight legs 0.01 long that meet at a right angle at its inner knot, which
// has full multiplicity.
Tag MakeCorner() {
  return support::MakeBCurve(2, {0, 0.5, 1}, {3, 2, 3}, 3,
                             {0, 0, 0, 0.005, 0, 0, 0.01, 0, 0, 0.01, 0.005, 0, 0.01, 0.01, 0});
}

int CornersOf(Tag curve) {
  int count = -1;
  EXPECT_OK(ToQKApi::CountBCurveG1Discontinuities(curve, count));
  return count;
}

TEST(SmoothedBCurveCopy, CutsTheCornerAndKeepsTheEnds) {
  const Tag corner = MakeCorner();
  ASSERT_EQ(CornersOf(corner), 1);
  const GeomTagGuard smoothed = MakeSmoothedBCurveCopy(corner);
  ASSERT_TRUE(smoothed);
  EXPECT_NE(smoothed.tag(), corner);
  EXPECT_EQ(CornersOf(smoothed.tag()), 0);
  Interval range;
  ASSERT_OK(ToQKApi::Curve::AskInterval(smoothed.tag(), range));
  Vector3 start, end;
  ASSERT_OK(ToQKApi::Curve::Eval(smoothed.tag(), range.low, start));
  ASSERT_OK(ToQKApi::Curve::Eval(smoothed.tag(), range.high, end));
  EXPECT_THAT(start, IsAt({0, 0, 0}, 1e-12));
  EXPECT_THAT(end, IsAt({0.01, 0.01, 0}, 1e-12));
  EXPECT_EQ(CornersOf(corner), 1);
}

// The cut data cannot be made into a curve: the copy stands in for the smoothed curve.
TEST(SmoothedBCurveCopy, IsThePlainCopyWhenNoSmoothedCurveCanBeMade) {
  const Tag corner = MakeCorner();
  support::FailCalls("QK_BCURVE_create");
  const GeomTagGuard smoothed = MakeSmoothedBCurveCopy(corner);
  ASSERT_TRUE(smoothed);
  EXPECT_NE(smoothed.tag(), corner);
  EXPECT_EQ(CornersOf(smoothed.tag()), 1);
}

// Cutting keeps the part asked for; a part too short to keep leaves the working curve.
TEST(CurveWrapper, MeasuresArcsAndChordsOfItsWorkingCurve) {
  const Tag corner = MakeCorner();
  QD_Curve curve(corner);
  EXPECT_EQ(curve.GetInterval().low, 0);
  EXPECT_EQ(curve.GetInterval().high, 1);
  EXPECT_NEAR(curve.Length(), 0.02, 1e-9);
  double chord = 0;
  EXPECT_NEAR(curve.LengthToParamEx(1, chord), 0.02, 1e-9);
  EXPECT_NEAR(chord, 0.01 * std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(curve.LengthFromParamEx(0.5, chord), 0.01, 1e-9);
  EXPECT_NEAR(chord, 0.01, 1e-9);
  EXPECT_EQ(curve.LengthToParam(0), 0);

  // Nothing to measure is not the same as a curve that cannot be measured.
  QD_Curve missing(kNullTag);
  EXPECT_EQ(missing.GetInterval().high, 0);
  EXPECT_EQ(missing.Length(), -1);
  EXPECT_EQ(missing.LengthToParamEx(0.5, chord), -1);
  EXPECT_EQ(chord, -1);
}

TEST(BCurveWrapper, TrimsToThePartBeforeOrAfterACut) {
  const Tag corner = MakeCorner();
  struct Cut {
    double t;
    bool at_end, trimmed;
    Interval kept;
  };
  for (const Cut& cut : {Cut{0.25, true, true, {0, 0.25}}, Cut{0.25, false, true, {0.25, 1}},
                         Cut{1 - 5e-9, true, false, {0, 1}}, Cut{5e-9, false, false, {0, 1}}}) {
    SCOPED_TRACE(testing::Message() << cut.t << (cut.at_end ? " at end" : " at start"));
    QD_BCurve wrapper(corner);
    EXPECT_EQ(wrapper.TrimAt(cut.t, cut.at_end), cut.trimmed);
    EXPECT_EQ(wrapper.working_tag() != corner, cut.trimmed);
    EXPECT_NEAR(wrapper.GetInterval().low, cut.kept.low, 1e-12);
    EXPECT_NEAR(wrapper.GetInterval().high, cut.kept.high, 1e-12);
  }
  EXPECT_TRUE(support::IsAlive(corner));
}

// The kernel says the curve is not periodic, so the data must not say so, even though its ends
// cannot be evaluated.
TEST(BCurveWrapper, TakesThePeriodicFlagFromTheKernelBeforeLookingAtTheEnds) {
  QD_BCurve wrapper(MakeCorner());
  wrapper.data().periodic = true;
  support::FailCalls("QK_CURVE_eval");
  EXPECT_EQ(wrapper.HealPeriodicSeam(/*angular_tolerance=*/0.1, /*tolerance=*/1e-5),
            kNothingToHeal);
  EXPECT_FALSE(wrapper.data().periodic);
}

// A control point doubled at the start makes the curve stand still there: the kernel's
// approximation of the parted points takes its place, and keeps its ends.
TEST(BCurveWrapper, ReplacesACurveThatStandsStillByItsApproximation) {
  constexpr double kTolerance = 1e-5;
  const Tag doubled = support::MakeBezierCurve(3, {0, 0, 0, 0, 0, 0, 0.02, 0.01, 0, 0.03, 0, 0});
  QD_BCurve wrapper(doubled);
  std::vector<CheckRecord> faults;
  wrapper.CheckDegen(faults);
  ASSERT_FALSE(faults.empty());

  ASSERT_EQ(wrapper.HealByApproximation(kTolerance), kHealChanged);
  EXPECT_NE(wrapper.working_tag(), doubled);
  EXPECT_FALSE(wrapper.HasFaults());
  Interval range;
  ASSERT_OK(ToQKApi::Curve::AskInterval(wrapper.working_tag(), range));
  Vector3 start, end;
  ASSERT_OK(ToQKApi::Curve::Eval(wrapper.working_tag(), range.low, start));
  ASSERT_OK(ToQKApi::Curve::Eval(wrapper.working_tag(), range.high, end));
  EXPECT_THAT(start, IsAt({0, 0, 0}, kTolerance));
  EXPECT_THAT(end, IsAt({0.03, 0, 0}, kTolerance));
  EXPECT_TRUE(support::IsAlive(doubled));
}

// The checks append what they keep to what the caller holds, and a rebuild keeps the original
// alive but not the geometry it rebuilt before.
TEST(GeomWrapper, AppendsTheFaultsOfTheirKindAndRebuildsFromTheData) {
  const Tag doubled = support::MakeBezierCurve(3, {0, 0, 0, 0, 0, 0, 0.02, 0.01, 0, 0.03, 0, 0});
  QD_BCurve wrapper(doubled);
  const CheckRecord earlier{QK_check_self_intersecting, kNullTag, kNullTag};
  std::vector<CheckRecord> all{earlier}, degenerate, crossing, either;
  wrapper.Check(all);
  wrapper.CheckDegen(degenerate);
  wrapper.CheckSelfInt(crossing);
  wrapper.CheckSelfIntOrDegen(either);
  ASSERT_GE(all.size(), 2);
  EXPECT_EQ(all.front().entity_1, kNullTag);
  EXPECT_EQ(all[1].state, QK_check_degenerate);
  EXPECT_FALSE(degenerate.empty());
  EXPECT_TRUE(crossing.empty());
  EXPECT_EQ(either.size(), degenerate.size());

  ASSERT_TRUE(wrapper.LoadData());
  ASSERT_TRUE(wrapper.Rebuild());
  const Tag first = wrapper.working_tag();
  EXPECT_NE(first, doubled);
  ASSERT_TRUE(wrapper.Rebuild());
  EXPECT_NE(wrapper.working_tag(), first);
  EXPECT_TRUE(support::IsAlive(doubled));
  EXPECT_FALSE(support::IsAlive(first));
}

// A uniform quadratic flagged periodic, whose last two control points stand 5e-6 off its first
// two, so that its ends are that far apart.
Tag MakeGappedPeriodicQuadratic() {
  constexpr double kGap = 5e-6;
  const Tag flagged = support::MakeBCurve(
      2, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 3,
      {0.01, -0.005, 0, 0.01, 0.005, 0, -0.01, 0.01, 0, -0.01, -0.01, 0, 0.01, -0.005 + kGap, 0,
       0.01, 0.005 + kGap, 0},
      /*flagged_closed=*/true);
  QKBCurveFormHolder form;
  EXPECT_OK(ToQKApi::AskBCurveForm(flagged, form));
  form.is_periodic = QK_LOGICAL_true;
  Tag periodic = kNullTag;
  EXPECT_OK(ToQKApi::CreateBCurve(form, periodic));
  return periodic;
}

// A clamped cubic whose ends meet with one tangent.
Tag MakeClampedLoop() {
  return support::MakeBCurve(3, {0, 1, 2, 3, 4}, {4, 1, 1, 1, 4}, 3,
                             {0, 0, 0, 0.01, 0, 0, 0.02, 0.01, 0, 0, 0.02, 0, -0.02, 0.01, 0,
                              -0.01, 0, 0, 0, 0, 0});
}

// A quarter circle with every homogeneous coordinate negated, so every weight is negative.
Tag MakeNegatedArc() {
  const double w = std::sqrt(0.5), r = 0.01;
  return support::MakeBezierCurve(4, {-r, 0, 0, -1, -w * r, -w * r, 0, -w, 0, -r, 0, -1},
                                  /*rational=*/true);
}

struct FailedPass {
  const char* name;
  Tag (*make)();
  const char* failing;
  int (*pass)(QD_BCurve&);
  int answer;
  // What the cached data holds afterwards: nothing, or the data of the working curve.
  bool has_data;
};

void PrintTo(const FailedPass& row, std::ostream* out) { *out << row.name; }

class BCurvePassFailure : public testing::TestWithParam<FailedPass> {};

// A kernel call that fails on the way leaves the working curve, and the data is either not read
// or read again from that curve.
TEST_P(BCurvePassFailure, KeepsTheWorkingCurve) {
  const FailedPass& row = GetParam();
  const Tag curve = row.make();
  ASSERT_NE(curve, kNullTag);
  QD_BCurve wrapper(curve);
  support::FailCalls(row.failing);
  const int answer = row.pass(wrapper);
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_EQ(answer, row.answer);
  EXPECT_EQ(wrapper.working_tag(), curve);
  ASSERT_EQ(wrapper.HasData(), row.has_data);
  if (row.has_data) {
    const BCurveData read(curve);
    EXPECT_EQ(wrapper.data().points, read.points);
    EXPECT_EQ(wrapper.data().knots.Expanded(), read.knots.Expanded());
    EXPECT_EQ(wrapper.data().periodic, read.periodic);
  }
}

constexpr double kAngularTolerance = 0.1, kTolerance = 1e-5;

INSTANTIATE_TEST_SUITE_P(
    , BCurvePassFailure,
    testing::Values(
        FailedPass{"ClosureWithoutTheParameterRange", MakeGappedPeriodicQuadratic,
                   "QK_CURVE_ask_param",
                   [](QD_BCurve& c) { return +c.HealClosure(kAngularTolerance, kTolerance); },
                   kNothingToHeal, false},
        FailedPass{"ClosureWhenTheEndsCannotBeClamped", MakeGappedPeriodicQuadratic,
                   "QK_BCURVE_clamp_knots",
                   [](QD_BCurve& c) { return +c.HealClosure(kAngularTolerance, kTolerance); },
                   kNotHealed, false},
        FailedPass{"PeriodicWhenNoCandidateIsMade", MakeClampedLoop, "QK_BCURVE_create",
                   [](QD_BCurve& c) {
                     c.data().closed = true;
                     return +c.MakePeriodic(kTolerance);
                   },
                   kNotHealed, true},
        FailedPass{"KinksWhenTheSearchFails", MakeCorner, "QK_BCURVE_find_g1_discontinuity",
                   [](QD_BCurve& c) { return +c.RemoveSmallKinks(kAngularTolerance, kTolerance); },
                   kNothingToHeal, false},
        FailedPass{"SmoothingWhenTheSearchFails", MakeCorner, "QK_BCURVE_find_g1_discontinuity",
                   [](QD_BCurve& c) { return +c.SmoothG1Discontinuities(2 * kPi); }, 0, false},
        FailedPass{"TrimmingWithoutThePiece", MakeCorner, "QK_CURVE_make_bcurve",
                   [](QD_BCurve& c) { return +c.TrimAt(0.25, /*at_end=*/true); }, 0, false},
        FailedPass{"WeightsOfAnUnreadableCurve", MakeNegatedArc, "QK_BCURVE_ask",
                   [](QD_BCurve& c) { return +c.HealKnots(kTolerance); }, kNothingToHeal,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qmr
