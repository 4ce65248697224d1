#include <gmock/gmock.h>

#include "core/features/protected_removal.h"
#include "core/features/spikes/spike.h"
#include "core/features/tiny_feature_attrib.h"
#include "core/kernel/edge.h"
#include "core/kernel/vertex.h"
#include "tests/core/features/small_models.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/flat_sheets.h"
#include "tests/support/inquiries.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;

constexpr double kTolerance = 1e-3, kMouth = 1e-4;
constexpr int kLoopSpikes = 150000;

Outline NeedleOutline(double step = 0) { return NeedleSquare(kMouth, step); }

Tag MakeNeedleSheet() { return MakeFlatSheet({NeedleOutline()}); }

Tag MakeNeedleBlock(double step = 0) { return MakeNeedlePrism(kMouth, step); }

std::vector<Spike> IdentifySpikes(Tag body) {
  std::vector<Spike> spikes;
  std::vector<double> widths;
  std::vector<bool> removed;
  SpikeRemover remover(body, kTolerance, spikes, widths, removed, kLoopSpikes);
  remover.IdentifySpikes();
  EXPECT_EQ(widths.size(), spikes.size());
  return spikes;
}

TEST(SpikeSearch, FindsANeedleAndMarksIt) {
  const ScopedOperation operation(kLoopSpikes);
  const Tag sheet = MakeNeedleSheet();
  const std::vector<Spike> spikes = IdentifySpikes(sheet);
  ASSERT_THAT(spikes, ElementsAre(testing::Field(&Spike::edges, SizeIs(2))));
  EXPECT_EQ(spikes[0].tip, VertexNear(sheet, {0.5, 1.3, 0}));
  EXPECT_NEAR(spikes[0].width, kMouth, kMouth / 10);
  EXPECT_THAT(TinyFeatureVertexAttrib(spikes[0].tip).AskSpikes(), ElementsAre(0));
}

// The open ends are measured at the points of the side curves nearest to their vertices, so a
// tolerant vertex that stands off its curves keeps the needle a spike.
TEST(SpikeSearch, FindsANeedleWhoseMouthVertexIsTolerant) {
  const ScopedOperation operation(kLoopSpikes);
  const Tag sheet = MakeNeedleSheet();
  const Tag mouth = VertexNear(sheet, {0.5 + kMouth / 2, 1, 0});
  ASSERT_EQ(ToQKApi::Vertex::SetPrecision(mouth, {0.5 + kMouth / 2, 1, 1e-6}, 1e-5), 0);
  EXPECT_THAT(IdentifySpikes(sheet), ElementsAre(testing::Field(&Spike::edges, SizeIs(2))));
}

TEST(SpikeSearch, FindsNoneInLoopsOfThreeNorBetweenTheFinsOfOneEdge) {
  const ScopedOperation operation(kLoopSpikes);
  EXPECT_THAT(IdentifySpikes(MakeFlatSheet({{{0, 0}, {1, 0}, {0.5, 1e-4}}})), IsEmpty());
  const Tag cube = MakeBlock(1);
  const Tags fins = FinsOf(EdgesOf(cube)[0]);
  bool is_spike = true;
  double width = 0;
  EXPECT_EQ(IsSpikeBetweenFins(fins[0], fins[1], kTolerance, is_spike, width), 0);
  EXPECT_FALSE(is_spike);
}

TEST(CallersSpikes, MustLieInOneLoop) {
  const ScopedOperation operation(kLoopSpikes);
  const Tag block = MakeNeedleBlock();
  const Tag side_1 = EdgeNear(block, {0.50003, 1.15, 1}),
            side_2 = EdgeNear(block, {0.49997, 1.15, 1});
  Spike spike;
  EXPECT_EQ(ValidateInputSpike(std::vector{side_1}, spike), kLeftAlone);
  EXPECT_EQ(ValidateInputSpike(std::vector{side_1, EdgeNear(block, {0, 0.5, 0})}, spike),
            kLeftAlone);
  EXPECT_EQ(ValidateInputSpike(std::vector{side_1, side_2}, spike), 0);
  EXPECT_THAT(spike.fins, SizeIs(2));
  EXPECT_EQ(spike.tip, VertexNear(block, {0.5, 1.3, 1}));
}

// The needle of the top and of the bottom face of the block is cut off them, and the sides of each
// are zipped into one edge, which closes the thin wall that stands out of the block.
TEST(SpikeRemoval, CutsOffANeedleAndZipsItsSides) {
  const ScopedOperation operation(kLoopSpikes);
  const Tag block = MakeNeedleBlock();
  const double volume = VolumeOf(block);
  std::vector<Spike> spikes;
  std::vector<double> widths;
  std::vector<bool> removed;
  SpikeRemover remover(block, kTolerance, spikes, widths, removed, kLoopSpikes);
  remover.IdentifySpikes();
  ASSERT_THAT(spikes, SizeIs(2));
  EXPECT_EQ(remover.RemoveSpikes(), 0);
  EXPECT_THAT(removed, ElementsAre(true, true));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_NEAR(AreaOf(FaceAt(block, {0.5, 0.5, 1})), 1, 1e-4);
  EXPECT_NEAR(VolumeOf(block), volume, 1e-4);
}

// Both ends of the mouth lie farther from the other side than twice the tolerance.
TEST(SpikeRemoval, LeavesASpikeWithAWideMouth) {
  const ScopedOperation operation(kLoopSpikes);
  const Tag block =
      MakePrism({{0, 0}, {1, 0}, {1, 1}, {0.505, 1}, {0.5, 1.3}, {0.495, 1}, {0, 1}}, 1);
  Spike spike{.tolerance = kTolerance, .version = kLoopSpikes};
  ASSERT_EQ(ValidateInputSpike(
                std::vector{EdgeNear(block, {0.5025, 1.15, 1}), EdgeNear(block, {0.4975, 1.15, 1})},
                spike),
            0);
  const Counts before = CountsOf(block);
  EXPECT_EQ(RemoveSpike(spike), kLeftAlone);
  EXPECT_EQ(CountsOf(block), before);
}

TEST(SpikeRemoval, LeavesASpikeWithAShortEdgeAtItsMouth) {
  const ScopedOperation operation(kLoopSpikes);
  const Tag sheet = MakeNeedleBlock(5e-4);
  const Tag side_1 = EdgeNear(sheet, {0.50003, 1.15, 1}),
            side_2 = EdgeNear(sheet, {0.49997, 1.15, 1});
  Spike spike{.tolerance = kTolerance, .version = kLoopSpikes};
  ASSERT_EQ(ValidateInputSpike(std::vector{side_1, side_2}, spike), 0);
  const Counts before = CountsOf(sheet);
  EXPECT_EQ(RemoveSpike(spike), kLeftAlone);
  EXPECT_EQ(CountsOf(sheet), before);
  EXPECT_FALSE(spike.hinged);
  EXPECT_THAT(TinyFeatureVertexAttrib(spike.tip).AskSmallEdgeNeighbours(), SizeIs(1));
}

// The short side ends at a square corner, so the point of the long side nearest to its open end is
// the corner itself, which cannot be imprinted: the spike is left as it was.
TEST(SpikeRemoval, LeavesASpikeWhoseMouthCannotBeImprinted) {
  const ScopedOperation operation(kLoopSpikes);
  const Tag block = MakePrism({{0, 0}, {1, 0}, {1, 1}, {5e-4, 1}, {0, 1}}, 1);
  Spike spike{.tolerance = kTolerance, .version = kLoopSpikes};
  ASSERT_EQ(ValidateInputSpike(
                std::vector{EdgeNear(block, {2.5e-4, 1, 1}), EdgeNear(block, {0, 0.5, 1})}, spike),
            0);
  ASSERT_EQ(spike.tip, VertexNear(block, {0, 1, 1}));
  const Counts before = CountsOf(block);
  EXPECT_EQ(RemoveSpike(spike), kLeftAlone);
  EXPECT_EQ(CountsOf(block), before);
  EXPECT_FALSE(spike.hinged);
}

// The needle of the square stands in a notch of a second face above it.
Tag MakeNotchedNeedleSheet() {
  const double right = 0.5 + kMouth / 2, left = 0.5 - kMouth / 2;
  return MakeFlatSheet(
      {NeedleOutline(), {{0, 1}, {left, 1}, {0.5, 1.3}, {right, 1}, {1, 1}, {1, 2}, {0, 2}}});
}

TEST(SpikeRemoval, LeavesASpikeWhoseCutWouldPinchAFace) {
  const ScopedOperation operation(kLoopSpikes);
  const Tag sheet = MakeNotchedNeedleSheet();
  std::vector<Spike> spikes = IdentifySpikes(sheet);
  ASSERT_THAT(spikes, Not(IsEmpty()));
  const Counts before = CountsOf(sheet);
  EXPECT_EQ(RemoveSpike(spikes[0]), kLeftAlone);
  EXPECT_TRUE(spikes[0].hinged);
  EXPECT_EQ(CountsOf(sheet), before);
}

TEST(SpikeRemoval, DropsFinsThatHaveDied) {
  const ScopedOperation operation(kLoopSpikes);
  const Tag sheet = MakeNeedleSheet();
  const Tags fins = FinsOf(FacesOf(sheet)[0]);
  constexpr Tag kDead = 1 << 30;
  Spike spike{.fins = {fins[3], kDead}};
  EXPECT_EQ(ValidateSpikeFins(spike), SpikeState::kBroken);
  spike.fins = {kDead};
  EXPECT_EQ(ValidateSpikeFins(spike), SpikeState::kGone);
  spike.fins = {fins[3], fins[4]};
  EXPECT_EQ(ValidateSpikeFins(spike), SpikeState::kUsable);
}

// Runs the removal as a removal pass does, and expects it to fail after changing the model, and the
// pass's mark to take the model back. `fault` is armed just before.
void ExpectRolledBackFailure(Tag body, Spike& spike, void (*fault)() = nullptr) {
  const Counts before = CountsOf(body);
  if (fault) fault();
  int code = 0;
  const int result = ProtectedRemoval([&] { return code = RemoveSpike(spike); });
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_EQ(code, kFailed);
  EXPECT_EQ(result, QMR_ERROR_kernel_rte);
  EXPECT_EQ(CountsOf(body), before);
  EXPECT_THAT(FaultsOf(body), IsEmpty());
}

// Once the spike is cut off, a failure to take away the face that it leaves is a failure of the
// removal, which the caller's mark takes back.
TEST(SpikeRemoval, FailsWhenTheCutOffFaceCannotBeRemoved) {
  const ScopedOperation operation(kLoopSpikes);
  const Tag sheet = MakeNeedleSheet();
  std::vector<Spike> spikes = IdentifySpikes(sheet);
  ASSERT_THAT(spikes, Not(IsEmpty()));
  ExpectRolledBackFailure(sheet, spikes[0], [] { FailCalls("QK_FACE_euler_unslit"); });
}

// A removal of the cut-off face that answers anything but success fails the whole removal.
TEST(SpikeRemoval, FailsWhenTheCutOffFaceIsLeft) {
  const ScopedOperation operation(kLoopSpikes);
  const Tag sheet = MakeNeedleSheet();
  std::vector<Spike> spikes = IdentifySpikes(sheet);
  ASSERT_THAT(spikes, Not(IsEmpty()));
  // The face of the spike is known once the cut is made; past that no entity can be asked after.
  ExpectRolledBackFailure(sheet, spikes[0],
                          [] { FailCallsOnceCalled("QK_VERTEX_ask_faces", "QK_ENTITY_is"); });
}

// The face cut off a spike that is wider than the tolerance is removed as a sliver of up to three
// times it; a refusal of that removal leaves the cut in the model, so it is a failure too.
TEST(SpikeRemoval, FailsWhenAWideSliverCutOffItIsRefused) {
  const ScopedOperation operation(kLoopSpikes);
  // The mouth is 1.5 tolerances wide, and the blunt tip, 2.5 wide, is too long an end for a sliver.
  const double mouth = 0.75e-3, tip = 1.25e-3;
  const Tag block = MakePrism({{0, 0},
                               {1, 0},
                               {1, 1},
                               {0.5 + mouth, 1},
                               {0.5 + tip, 1.3},
                               {0.5 - tip, 1.3},
                               {0.5 - mouth, 1},
                               {0, 1}},
                              1);
  Spike spike{.tolerance = kTolerance, .check_neighbours = false, .version = kLoopSpikes};
  ASSERT_EQ(ValidateInputSpike(
                std::vector{EdgeNear(block, {0.5 + 1e-3, 1.15, 1}), EdgeNear(block, {0.5, 1.3, 1}),
                            EdgeNear(block, {0.5 - 1e-3, 1.15, 1})},
                spike),
            0);
  ExpectRolledBackFailure(block, spike);
}

}  // namespace
}  // namespace qmr
