#include <gmock/gmock.h>

#include <cmath>

#include "core/features/protected_removal.h"
#include "core/features/slivers/sliver_face_finder.h"
#include "core/features/slivers/sliver_removal.h"
#include "qk/topology_edit.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/inquiries.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;
using testing::SizeIs;

constexpr double kTolerance = 1e-3;

// A unit cube whose edge along z at (1, 1) is cut off by a face `width` across.
Tag MakeChamferedCube(double width) {
  const double leg = width / std::sqrt(2.0);
  return MakePrism({{0, 0}, {1, 0}, {1, 1 - leg}, {1 - leg, 1}, {0, 1}}, 1);
}

Tag ChamferOf(Tag cube, double width) {
  const double inset = width / std::sqrt(2.0) / 2;
  return FaceAt(cube, {1 - inset, 1 - inset, 0.5});
}

SliverFaceRecord AnalysedRecord(Tag face) {
  SliverFaceRecord record(face, kTolerance, kLatestVersion, {.try_chain_collapse = false});
  EXPECT_EQ(record.BuildChains(), 0);
  record.JoinFirstAndLastChains();
  record.ClassifyChains();
  return record;
}

TEST(SliverChains, AreTheLongSidesAndTheShortEnds) {
  const ScopedOperation operation;
  const Tag cube = MakeChamferedCube(1e-4);
  const SliverFaceRecord record = AnalysedRecord(ChamferOf(cube, 1e-4));
  ASSERT_THAT(record.chains, SizeIs(4));
  ASSERT_THAT(record.lengthwise, SizeIs(2));
  ASSERT_THAT(record.widthwise, SizeIs(2));
  EXPECT_NEAR(record.Side(0).length, 1, 1e-9);
  EXPECT_NEAR(record.Side(1).length, 1, 1e-9);
  EXPECT_NEAR(record.chains[record.widthwise[0]].length, 1e-4, 1e-9);
}

TEST(SliverChains, NeedAFaceOfOneLoop) {
  const ScopedOperation operation;
  const Tag block = MakeDrilledBlock(1, 0.2);
  const Tag top = FaceAt(block, {0.1, 0.1, 1});
  SliverFaceRecord record(top, kTolerance, kLatestVersion, {});
  EXPECT_EQ(record.BuildChains(), kFailed);
  EXPECT_TRUE(record.chains.empty());
  SliverFaceFinder finder(block, kTolerance, kLatestVersion);
  EXPECT_EQ(finder.RemoveSliverFace(top, kTolerance), kLeftAlone);
}

// Without a tolerance the finder measures the face across and takes the width it finds.
TEST(SliverRemoval, MeasuresTheWidthWhenGivenNone) {
  const ScopedOperation operation;
  const Tag cube = MakeChamferedCube(1e-4);
  SliverFaceFinder finder(cube, kTolerance, kLatestVersion);
  EXPECT_EQ(finder.RemoveSliverFace(ChamferOf(cube, 1e-4), 0), 0);
  EXPECT_EQ(CountsOf(cube), (Counts{6, 12, 8}));
  EXPECT_THAT(FaultsOf(cube), testing::IsEmpty());
}

// A long side of two edges: the face is cut across at the vertex between them, and both halves
// go as slivers of their own, so that the corner comes back as two edges meeting at that vertex.
TEST(SliverRemoval, SplitsAFaceWhoseSideHasTwoEdges) {
  const ScopedOperation operation;
  const double width = 1e-4, leg = width / std::sqrt(2.0);
  const Tag cube = MakeChamferedCube(width);
  Tag vertex = kNullTag, rest = kNullTag;
  ASSERT_OK(QK_EDGE_imprint_point(EdgeNear(cube, {1, 1 - leg, 0.5}), MakePoint({1, 1 - leg, 0.3}),
                                  &vertex, &rest));
  ASSERT_EQ(CountsOf(cube), (Counts{7, 16, 11}));
  SliverFaceRecord record(ChamferOf(cube, width), kTolerance, kLatestVersion,
                          {.try_chain_collapse = false});
  std::vector<Tag> touched_edges;
  EXPECT_EQ(RemoveSliver(record, touched_edges), 0);
  EXPECT_EQ(CountsOf(cube), (Counts{6, 13, 9}));
  EXPECT_THAT(FaultsOf(cube), testing::IsEmpty());
  EXPECT_NEAR(VolumeOf(cube), 1, 1e-6);
}

TEST(SliverRemoval, RefusesAFaceWithLongEnds) {
  const ScopedOperation operation;
  const Tag cube = MakeChamferedCube(3e-3);
  const Counts before = CountsOf(cube);
  SliverFaceRecord record(ChamferOf(cube, 3e-3), kTolerance, kLatestVersion,
                          {.try_chain_collapse = false});
  std::vector<Tag> touched_edges;
  EXPECT_EQ(RemoveSliver(record, touched_edges), kLeftAlone);
  EXPECT_EQ(CountsOf(cube), before);
}

// The ends are collapsed before the sides are unslit, so a failing unslit leaves a changed model:
// the removal answers a failure, and the caller's mark takes the model back.
TEST(SliverRemoval, FailsWhenTheUnslitFailsAfterTheEndsHaveGone) {
  const ScopedOperation operation;
  const Tag cube = MakeChamferedCube(1e-4);
  const Counts before = CountsOf(cube);
  SliverFaceRecord record(ChamferOf(cube, 1e-4), kTolerance, kLatestVersion,
                          {.try_chain_collapse = false});
  std::vector<Tag> touched_edges;
  FailCalls("QK_FACE_euler_unslit");
  EXPECT_EQ(ProtectedRemoval([&] {
              const int code = RemoveSliver(record, touched_edges);
              EXPECT_EQ(code, kFailed);
              return code;
            }),
            QMR_ERROR_kernel_rte);
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_EQ(CountsOf(cube), before);
  EXPECT_THAT(FaultsOf(cube), testing::IsEmpty());
}

// Past the unslit a failing query is as much a failure as a failing unslit.
TEST(SliverRemoval, FailsWhenAQueryAfterTheUnslitFails) {
  const ScopedOperation operation;
  const Tag cube = MakeChamferedCube(1e-4);
  const Counts before = CountsOf(cube);
  SliverFaceRecord record(ChamferOf(cube, 1e-4), kTolerance, kLatestVersion,
                          {.retrim_edges = false, .try_chain_collapse = false});
  std::vector<Tag> touched_edges;
  FailCallsOnceCalled("QK_FACE_euler_unslit", "QK_EDGE_ask_faces");
  int code = 0;
  ProtectedRemoval([&] { return code = RemoveSliver(record, touched_edges); });
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_EQ(code, kFailed);
  EXPECT_EQ(CountsOf(cube), before);
  EXPECT_THAT(FaultsOf(cube), testing::IsEmpty());
}

}  // namespace
}  // namespace qmr
