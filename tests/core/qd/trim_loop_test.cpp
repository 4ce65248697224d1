// The repairs of one trimming loop, pair by pair.
#include "core/qd/trim/trim_loop.h"
#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/inquiries.h"
#include "tests/support/spline_forms.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

using support::FrameAt;
using support::MakeBezierCurve;
using support::MakePlane;

// The plane's u and v are x and y.
Tag MakeSegment(Tag plane, QK_UV_t from, QK_UV_t to) {
  QK_SPCURVE_sf_t form{plane, MakeBezierCurve(2, {from.u, from.v, to.u, to.v})};
  Tag spcurve = QK_ENTITY_null;
  EXPECT_EQ(QK_SPCURVE_create(&form, &spcurve), QK_ERROR_none);
  return spcurve;
}

// The first runs out to a tip, and the second comes back past where the first started, so the
// spike comes off by cutting the second where the first began.
struct LongerReturn {
  static constexpr double kTolerance = 1e-5;
  Tag plane = MakePlane(FrameAt({0, 0, 0}));
  Tag out = MakeSegment(plane, {0, 0}, {0.003, 0.003});
  Tag back = MakeSegment(plane, {0.003, 0.003}, {-0.001, -0.001});
  QIM_TrimLoop loop;

  LongerReturn() {
    loop.Append(out, {0, 1});
    loop.Append(back, {0, 1});
  }
  QIM_TrimLoop::Spike RemoveSpike() {
    return loop.RemoveSpike(*loop.curves()[0], *loop.curves()[1], kTolerance);
  }
};

TEST(RemoveSpike, CutsTheLongerLegWhereTheShorterBegan) {
  LongerReturn spike;
  EXPECT_EQ(spike.RemoveSpike(), QIM_TrimLoop::Spike::kFirstRemoved);
  ASSERT_EQ(spike.loop.curves().size(), 1u);
  const QIM_TrimDataSPCurve& kept = *spike.loop.curves()[0];
  EXPECT_THAT(kept.Start(), IsAt({0, 0, 0}, 1e-6));
  EXPECT_THAT(kept.End(), IsAt({-0.001, -0.001, 0}, 1e-8));
  EXPECT_FALSE(support::IsAlive(spike.out));
}

// Removing the shorter leg while the longer one still runs out to the tip would open the loop.
TEST(RemoveSpike, RemovesNothingWhenTheCutFails) {
  LongerReturn spike;
  support::FailCalls("QK_SPCURVE_create");
  EXPECT_EQ(spike.RemoveSpike(), QIM_TrimLoop::Spike::kFailed);
  ASSERT_EQ(spike.loop.curves().size(), 2u);
  EXPECT_EQ(spike.loop.curves()[0]->working_tag(), spike.out);
  EXPECT_EQ(spike.loop.curves()[1]->working_tag(), spike.back);
  EXPECT_TRUE(support::IsAlive(spike.out));
}

// Two SP-curves along the same line from the origin: the shorter goes when it is shorter by the
// tolerance or more, and one of the two always stays.
struct CoincidentCase {
  double second_length;
  double tolerance;
  std::vector<double> kept_lengths;
};

class RemoveCoincidentSPCurves : public testing::TestWithParam<CoincidentCase> {};

TEST_P(RemoveCoincidentSPCurves, RemovesTheShorterOfTwoNeighboursThatCoincide) {
  const Tag plane = MakePlane(FrameAt({0, 0, 0}));
  QIM_TrimLoop loop;
  loop.Append(MakeSegment(plane, {0, 0}, {0.01, 0}), {0, 1});
  loop.Append(MakeSegment(plane, {0, 0}, {GetParam().second_length, 0}), {0, 1});
  EXPECT_TRUE(loop.RemoveCoincidentSPCurves(GetParam().tolerance));
  std::vector<double> kept;
  for (const auto& curve : loop.curves()) kept.push_back(curve->Length());
  EXPECT_THAT(kept, testing::Pointwise(testing::DoubleNear(1e-12), GetParam().kept_lengths));
}

INSTANTIATE_TEST_SUITE_P(, RemoveCoincidentSPCurves,
                         testing::Values(CoincidentCase{0.01, 1e-3, {0.01, 0.01}},
                                         CoincidentCase{0.015, 1e-3, {0.015}},
                                         CoincidentCase{0.01, 0, {0.01}}));

// Turning a loop round keeps each SP-curve to the stretch that the loop uses of it.
TEST(ReverseLoop, RunsEachStretchTheOtherWay) {
  const Tag plane = MakePlane(FrameAt({0, 0, 0}));
  QIM_TrimLoop loop;
  loop.Append(MakeSegment(plane, {0, 0}, {0.004, 0}), {0.25, 1});
  loop.Append(MakeSegment(plane, {0.004, 0}, {0.001, 0.003}), {0, 1});
  ASSERT_TRUE(loop.Reverse());
  ASSERT_EQ(loop.curves().size(), 2u);
  EXPECT_THAT(loop.curves()[0]->Start(), IsAt({0.001, 0.003, 0}, 1e-9));
  EXPECT_THAT(loop.curves()[0]->End(), IsAt({0.004, 0, 0}, 1e-9));
  EXPECT_THAT(loop.curves()[1]->Start(), IsAt({0.004, 0, 0}, 1e-9));
  EXPECT_THAT(loop.curves()[1]->End(), IsAt({0.001, 0, 0}, 1e-9));
}

}  // namespace
}  // namespace qmr
