// The curve-piece machinery of the self-intersection repair of B-curves.
#include "core/qd/curve/spikes.h"
#include "core/algo/surface/surface_queries.h"
#include "core/kernel/curve.h"
#include "qdkernel.h"
#include "tests/support/failing_calls.h"
#include "tests/support/inquiries.h"
#include "tests/support/spline_forms.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

// Tries the steps that remove a spike, a stretch where a curve doubles back on itself: finding the
// sharp point, keeping one leg, measuring how far one piece covers another, and joining two
// pieces. The inputs are small Bezier curves whose answers can be worked out by hand. The tests
// look at the returned code first, then at the ends, length or faults of the resulting curve.
constexpr double kTolerance = 1e-5;

// Straight, over [0, 1].
Tag MakeSegment(const Vector3& from, const Vector3& to) {
  // Two vertices give degree one, so the parameter runs evenly along the segment: on a length of
  // 0.01, t = 0.2 lies 0.002 from the start.
  return support::MakeBezierCurve(3, {from.x, from.y, from.z, to.x, to.y, to.z});
}

TEST(FindMinRadiusParam, FindsNoSharpPointInAnEmptyOrStraightPiece) {
  const Tag line = MakeSegment({0, 0, 0}, {0.01, 0, 0});
  double t = 0;
  // The interval is 1e-9 wide, which counts as empty although low is below high. The parameter
  // starts at 0 to show that the call overwrites it with kHugeValue.
  EXPECT_EQ(FindMinRadiusParam(line, {0.5, 0.5 + 1e-9}, kTolerance, t), QK_ERROR_empty_interval);
  EXPECT_EQ(t, kHugeValue);
  EXPECT_EQ(FindMinRadiusParam(line, {0, 1}, kTolerance, t), QK_ERROR_nothing_found);
}

// Out along the x axis to a tip at about x = 0.00667, and back to x = 0.005 within 1e-7 of the way
// out.
TEST(CureSpike, KeepsTheLegThatTheReturnRunsAlong) {
  const Tag spike = support::MakeBezierCurve(3, {0, 0, 0, 0.01, 1e-7, 0, 0.005, 0, 0});
  Tag cured = kNullTag;
  ASSERT_EQ(cure_spike(spike, {0, 1}, kTolerance, cured), QK_ERROR_none);
  Interval range;
  ASSERT_EQ(ToQKApi::Curve::AskInterval(cured, range), QK_ERROR_none);
  Vector3 start, tip;
  ASSERT_EQ(ToQKApi::Curve::Eval(cured, range.low, start), QK_ERROR_none);
  ASSERT_EQ(ToQKApi::Curve::Eval(cured, range.high, tip), QK_ERROR_none);
  EXPECT_THAT(start, IsAt({0, 0, 0}, 1e-8));
  // x(t) = 0.02t - 0.015t², which peaks at t = 2/3 with x = 0.02 / 3. The way out covers all that
  // the return to 0.005 passes over, so the kept leg must end at this peak.
  EXPECT_NEAR(tip.x, 0.02 / 3, 1e-6);
  EXPECT_EQ(CountGeomCheckFaults(cured), 0);
}

// The spike of the test above, cured while the kernel refuses one call. A refused sampling or
// distance, or an unreadable form, is a failure of the cure; a leg too short to sample is covered.
struct RefusedCall {
  const char* name;
  const char* failing;
  QK_ERROR_code_t code;
  int answer;
};

// GoogleTest finds this by argument lookup and prints the name instead of the bytes of the row.
void PrintTo(const RefusedCall& row, std::ostream* out) { *out << row.name; }

class CureSpikeRefused : public testing::TestWithParam<RefusedCall> {};

TEST_P(CureSpikeRefused, AnswersAsTheKernelLets) {
  const RefusedCall& row = GetParam();
  const Tag spike = support::MakeBezierCurve(3, {0, 0, 0, 0.01, 1e-7, 0, 0.005, 0, 0});
  Tag cured = kNullTag;
  // The fault is set only after the spike is built and lifted before the checks, so it acts on
  // cure_spike alone.
  support::FailCalls(row.failing, row.code);
  const int answer = cure_spike(spike, {0, 1}, kTolerance, cured);
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_EQ(answer, row.answer);
  // A failed cure must leave the tag null, and a successful one must set it.
  EXPECT_EQ(cured != kNullTag, row.answer == QK_ERROR_none);
}

// Two rows refuse the same sampling call and differ only in the code: QK_ERROR_failed ends the
// cure, while QK_ERROR_zero_length lets it succeed.
INSTANTIATE_TEST_SUITE_P(
    , CureSpikeRefused,
    testing::Values(
        RefusedCall{"FormOfTheSpans", "QK_BCURVE_ask", QK_ERROR_failed, kSpikeNotResolved},
        RefusedCall{"Samples", "QK_CURVE_output_vectors", QK_ERROR_failed, kSpikeNotResolved},
        RefusedCall{"Distances", "QK_GEOM_range_vector", QK_ERROR_failed, kSpikeNotResolved},
        RefusedCall{"SamplesOfALegTooShort", "QK_CURVE_output_vectors", QK_ERROR_zero_length,
                    QK_ERROR_none}));

TEST(CurveCoverageTest, APieceCoversItselfInOneRun) {
  const Tag line = MakeSegment({0, 0, 0}, {0.01, 0, 0});
  CurveCoverageTest test(line, {0.2, 0.8}, line, {0.2, 0.8}, kTolerance);
  EXPECT_EQ(test.Run(), CurveCoverageTest::Result::kWhole);
  // This has to stop the test on a mismatch, because the next lines read the first run.
  ASSERT_EQ(test.runs().size(), 1u);
  EXPECT_NEAR(test.runs()[0].low, 0.2, 1e-12);
  EXPECT_NEAR(test.runs()[0].high, 0.8, 1e-12);
}

// Uses EXPECT because the ASSERT macros need a function that returns void. The ends come in
// parameter order, low first, so callers can check the direction too.
std::array<Vector3, 2> EndsOf(Tag curve) {
  Interval range;
  EXPECT_EQ(ToQKApi::Curve::AskInterval(curve, range), QK_ERROR_none);
  std::array<Vector3, 2> ends;
  for (const int end : {0, 1}) EXPECT_EQ(ToQKApi::Curve::Eval(curve, range[end], ends[end]), 0);
  return ends;
}

TEST(JoinOverlappingCurves, JoinsPiecesWhoseEndsOverlapWithoutTheOverlap) {
  // The second runs back along the first: its end lies on the first's end.
  const Tag first = MakeSegment({0, 0, 0}, {0.006, 0, 0});
  // The pieces share x from 0.004 to 0.006, and the second has to be turned round for the result
  // to run from 0 to 0.01.
  const Tag second = MakeSegment({0.01, 0, 0}, {0.004, 0, 0});
  Tag joined = kNullTag;
  ASSERT_EQ(JoinOverlappingCurves(first, {0, 1}, second, {0, 1}, kTolerance, joined),
            QK_ERROR_none);
  const std::array<Vector3, 2> ends = EndsOf(joined);
  EXPECT_THAT(ends[0], IsAt({0, 0, 0}, 1e-8));
  EXPECT_THAT(ends[1], IsAt({0.01, 0, 0}, 1e-8));
  Interval range;
  double length = 0;
  ASSERT_EQ(ToQKApi::Curve::AskInterval(joined, range), QK_ERROR_none);
  EXPECT_EQ(ToQKApi::Curve::FindLength(joined, range, length), QK_ERROR_none);
  // Matching ends alone would not show a doubled overlap: the two lengths add up to 0.006 + 0.006
  // = 0.012, and only 0.01 remains once the shared 0.002 counts once.
  EXPECT_NEAR(length, 0.01, 1e-8);
}

TEST(JoinOverlappingCurves, GivesTheCoveringPieceOrNothing) {
  const Tag whole = MakeSegment({0, 0, 0}, {0.01, 0, 0});
  const Tag inside = MakeSegment({0.002, 0, 0}, {0.005, 0, 0});
  const Tag apart = MakeSegment({0, 0.001, 0}, {0.01, 0.001, 0});
  Tag joined = kNullTag;
  // The covering piece is passed second, so the result cannot simply be the first argument.
  ASSERT_EQ(JoinOverlappingCurves(inside, {0, 1}, whole, {0, 1}, kTolerance, joined),
            QK_ERROR_none);
  EXPECT_THAT(EndsOf(joined)[0], IsAt({0, 0, 0}, 1e-8));
  EXPECT_THAT(EndsOf(joined)[1], IsAt({0.01, 0, 0}, 1e-8));
  // The gap of 0.001 is a hundred times the tolerance. `joined` still holds the curve from the
  // call before, so the null check below proves that a failure clears it.
  EXPECT_EQ(JoinOverlappingCurves(whole, {0, 1}, apart, {0, 1}, kTolerance, joined),
            QK_ERROR_curves_dont_meet);
  EXPECT_EQ(joined, kNullTag);
}

}  // namespace
}  // namespace qmr
