/*
 * Checks the driver that removes small entities from a body and the lists of results it reports.
 * The result tests fill the run's parallel arrays by hand, without a search, to show how the
 * version decides between the caller's list and what was found. The driver tests instead build a
 * body, set the switches in the options and let RemoveSmallEntities do the work. The options have
 * to outlive the run, which reads them again after it is built.
 */
#include <gmock/gmock.h>

#include <cmath>

#include "core/features/entities/driver.h"
#include "core/features/narrow/narrow_feature.h"
#include "core/features/spikes/spike.h"
#include "core/features/tiny_feature_attrib.h"
#include "core/kernel/body.h"
#include "core/kernel/face/edits.h"
#include "core/math/model/entities.h"
#include "tests/core/features/small_models.h"
#include "tests/support/builders.h"
#include "tests/support/flat_sheets.h"
#include "tests/support/inquiries.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::Field;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;
using Options = QMR_BODY_remove_small_entity_o_t;

using Result = SmallEntityResult;
// Sizes are compared exactly, which works because the tests expect the very numbers they put into
// the run.
auto IsResult(std::vector<Tag> topols, double size, Result::Status status) {
  return testing::AllOf(Field(&Result::topols, topols), Field(&Result::size, size),
                        Field(&Result::status, status));
}

// The options point into the given vector, so it must outlive them and must not be resized while
// they are in use.
Options SliverOptions(std::vector<Tag>& given) {
  Options options = QMR_BODY_remove_small_entity_o_default();
  options.n_sliver_faces = static_cast<int>(given.size());
  options.sliver_faces = given.data();
  return options;
}

TEST(SmallEntityResults, FollowTheCallersListFromTheirRelease) {
  const Tag cube = MakeBlock(1);
  const Tags faces = FacesOf(cube);
  std::vector<Tag> given{faces[2], faces[0]};
  const Options options = SliverOptions(given);
  for (int version : {kLatestVersion, 160100, 150000}) {
    SCOPED_TRACE(version);
    SmallEntityRemover run(cube, &options, version);
    EXPECT_THAT(run.faces, SizeIs(6));
    EXPECT_EQ(run.tolerance, options.min_length);
    run.sliver_faces = {faces[0]};
    run.sliver_widths = {1e-7};
    run.sliver_removed = {true};
    // Caller's entry 1, faces[0], was found as sliver 0. Entry 0, faces[2], has no mapping, so
    // from 16.1 it is reported as not found with size 0, while older versions list just the one
    // sliver found.
    run.sliver_input_index = {{1, 0}};
    if (VersionAtLeast(version, Release(16, 1))) {
      EXPECT_THAT(run.AskSliverFaceResults(),
                  ElementsAre(IsResult({faces[2]}, 0, Result::kNotFound),
                              IsResult({faces[0]}, 1e-7, Result::kRemoved)));
    } else {
      EXPECT_THAT(run.AskSliverFaceResults(),
                  ElementsAre(IsResult({faces[0]}, 1e-7, Result::kRemoved)));
    }
  }
}

TEST(SmallEntityResults, TakeChainsAsFoundBeforeTheirRelease) {
  const Tag cube = MakeBlock(1);
  const Tags edges = EdgesOf(cube);
  QMR_BODY_edge_chain_r_t given{1, const_cast<Tag*>(&edges[3]), nullptr};
  Options options = QMR_BODY_remove_small_entity_o_default();
  options.n_edge_chains = 1;
  options.edge_chains = &given;
  // The caller gave one chain, of edges[3], and the run holds two others. Version 270000 reports
  // the two found, 270100 reports the one given, and version 0 goes with the newer rule.
  for (auto [version, results] : {std::pair(270000, 2), std::pair(270100, 1), std::pair(0, 1)}) {
    SmallEntityRemover run(cube, &options, version);
    run.edge_chains = {{edges[0]}, {edges[1]}};
    run.edge_chain_lengths = {0.1, 0.2};
    run.edge_chain_removed = {false, false};
    EXPECT_THAT(run.AskEdgeChainResults(), SizeIs(results)) << version;
  }
}

TEST(SmallEntityResults, ListTheOlderSpikesBeforeTheirRelease) {
  const Tag cube = MakeBlock(1);
  QMR_BODY_spikes_r_t given{};
  Options options = QMR_BODY_remove_small_entity_o_default();
  options.n_spikes = 1;
  options.spikes = &given;
  SmallEntityRemover run(cube, &options, 150000);
  run.legacy_spikes = {Spike{.edges = {EdgesOf(cube)[0]}, .width = 1e-5}};
  run.spike_removed = {false};
  EXPECT_THAT(run.AskSpikeResults(),
              ElementsAre(IsResult({EdgesOf(cube)[0]}, 1e-5, Result::kNotRemoved)));
}

TEST(SmallEntityResults, AreNoneWithoutOptions) {
  SmallEntityRemover run(std::vector<Tag>{}, static_cast<const Options*>(nullptr), 0);
  EXPECT_EQ(run.body, kNullTag);
  // Even with a sliver in the run, no options means no results.
  run.sliver_faces = {1};
  EXPECT_THAT(run.AskSliverFaceResults(), IsEmpty());
  EXPECT_THAT(run.AskGashResults(), IsEmpty());
  EXPECT_EQ(RemoveSmallEntities(run), 1);
}

TEST(SmallEntityDriver, AsksForARemovalByItsSwitches) {
  Options options = QMR_BODY_remove_small_entity_o_default();
  options.remove_small_edges = options.remove_small_faces = options.remove_sliver_faces =
      options.remove_spikes = QK_LOGICAL_false;
  const SmallEntityRemover run(std::vector<Tag>{}, &options, 0);
  EXPECT_FALSE(AnyRemovalRequested(run));
  // The run is const and already built, yet the answer changes, because it looks at the caller's
  // options and not at a copy.
  options.remove_gashes = QK_LOGICAL_true;
  EXPECT_TRUE(AnyRemovalRequested(run));
}

// Two faces with a V cut between them, and a third face apart from them.
Tag MakeCutSheetWithIsland() {
  // The first two faces share the edge from x = -0.5 to 0. From there the cut opens to 1e-4 at x =
  // 0.5, a tenth of the gash width bound used below.
  return MakeFlatSheet({{{0, 0}, {-0.5, 0}, {-0.5, -1}, {0.5, -1}, {0.5, 0}},
                        {{0.5, 1}, {-0.5, 1}, {-0.5, 0}, {0, 0}, {0.5, 1e-4}},
                        {{2, 0}, {3, 0}, {3, 1}, {2, 1}}});
}

TEST(SmallEntityDriver, PassesOverFacesThatAreGone) {
  const Tag sheet = MakeCutSheetWithIsland();
  const ScopedOperation operation;
  Options options = QMR_BODY_remove_small_entity_o_default();
  options.remove_small_edges = options.remove_small_faces = options.remove_sliver_faces =
      options.remove_spikes = QK_LOGICAL_false;
  options.remove_gashes = QK_LOGICAL_true;
  options.gash_width_bound = 1e-3;
  SmallEntityRemover run(sheet, &options, kLatestVersion);
  const Tag island = FaceAt(sheet, {2.5, 0.5, 0});
  // The run took its list of faces when it was built, so it still holds the island's dead tag
  // until the driver drops it.
  ASSERT_OK(ToQKApi::Face::DeleteFromSheet(island, false, false));
  EXPECT_EQ(RemoveSmallEntities(run), 0);
  EXPECT_THAT(run.faces, Not(testing::Contains(island)));
  ASSERT_THAT(run.gashes, SizeIs(1));
  EXPECT_TRUE(run.gashes[0].IsRemoved());
  EXPECT_THAT(run.AskGashResults(), ElementsAre(Field(&Result::status, Result::kRemoved)));
}

// A count without an array is a list of nothing, in the run that finds slivers and spikes together
// and in the older driver alike: nothing is searched for and nothing changes.
TEST(SmallEntityDriver, TakesACountWithoutAnArrayAsAnEmptyList) {
  for (int version : {kLatestVersion, 150000}) {
    SCOPED_TRACE(version);
    const ScopedOperation operation(version);
    const Tag cube = MakeCubeWithCutCorner(1e-4);
    Options options = QMR_BODY_remove_small_entity_o_default();
    options.remove_small_edges = options.remove_small_faces = QK_LOGICAL_false;
    options.remove_gashes = QK_LOGICAL_true;
    options.sliver_tolerance = options.spike_tolerance = options.gash_width_bound = 1e-3;
    // The arrays stay null, so trusting these counts would mean reading through a null pointer.
    options.n_sliver_faces = options.n_spikes = options.n_gashes = 2;
    const Counts before = CountsOf(cube);
    SmallEntityRemover run(cube, &options, version);
    EXPECT_EQ(RemoveSmallEntities(run), 0);
    EXPECT_EQ(CountsOf(cube), before);
    EXPECT_THAT(run.AskSliverFaceResults(), IsEmpty());
    EXPECT_THAT(run.AskSpikeResults(), IsEmpty());
  }
}

// The older driver finds the sliver with the finder of its release, removes it at the finder's
// tolerance, and takes the tiny-feature attributes off the body when it ends: the faces beside
// the sliver were marked as its neighbours.
TEST(SmallEntityDriver, OfOlderReleasesRemovesASliverAndLeavesNoMarks) {
  constexpr int kVersion = 150000;
  const ScopedOperation operation(kVersion);
  constexpr double kWidth = 1e-4;
  // The chamfer is the hypotenuse of a right triangle with equal legs, so legs of about 7.07e-5
  // make it 1e-4 wide, under the sliver tolerance of 1e-3.
  const double leg = kWidth / std::sqrt(2.0);
  const Tag cube = MakePrism({{0, 0}, {1, 0}, {1, 1 - leg}, {1 - leg, 1}, {0, 1}}, 1);
  const Tag chamfer = FaceAt(cube, {1 - leg / 2, 1 - leg / 2, 0.5});
  Options options = QMR_BODY_remove_small_entity_o_default();
  options.remove_small_edges = options.remove_small_faces = options.remove_spikes =
      QK_LOGICAL_false;
  options.sliver_tolerance = 1e-3;
  SmallEntityRemover run(cube, &options, kVersion);
  EXPECT_EQ(RemoveSmallEntities(run), 0);
  EXPECT_THAT(run.sliver_faces, ElementsAre(chamfer));
  // The recorded width is exactly 0 although the chamfer is 1e-4 wide, so in this version it
  // cannot be read as a measurement.
  EXPECT_THAT(run.sliver_widths, ElementsAre(0.0));
  EXPECT_THAT(run.sliver_removed, ElementsAre(true));
  // The prism over five points had 7 faces, 15 edges and 10 vertices. Without the chamfer its two
  // long edges become one, which leaves a plain cube.
  EXPECT_EQ(CountsOf(cube), (Counts{6, 12, 8}));
  EXPECT_THAT(FaultsOf(cube), IsEmpty());
  std::vector<Tag> faces;
  ASSERT_OK(ToQKApi::Body::AskFaces(cube, faces));
  for (Tag face : faces)
    EXPECT_THAT(TinyFeatureFaceAttrib(face).AskSliverFaceNeighbours(), IsEmpty());
}

}  // namespace
}  // namespace qmr
