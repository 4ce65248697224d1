/*
 * Checks how a spike and a short edge that touch are grouped into one cluster and removed together
 * or not at all. The fixture first runs the spike pass by hand, which leaves the spike in place,
 * and hands the result to the run. IdentifyClusters then reads the notes on the edges to build the
 * clusters, and RemoveSmallEntityCluster acts on one of them and updates the run's flags.
 */
#include <gmock/gmock.h>

#include "core/features/entities/clusters.h"
#include "core/features/protected_removal.h"
#include "core/features/spikes/spike.h"
#include "core/features/tiny_feature_attrib.h"
#include "tests/core/features/small_models.h"
#include "tests/support/failing_calls.h"
#include "tests/support/inquiries.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

constexpr double kTolerance = 1e-3, kMouth = 1e-4, kStep = 5e-4;
constexpr int kVersion = 150000;
constexpr ClusterTolerances kClusterTolerances{.face_size = kTolerance, .min_length = kTolerance};

// A block whose top face has a needle with an edge shorter than the tolerance beside its mouth. The
// spike pass has left the needle for that edge, and noted the edge on the needle's tip.
class SpikeBesideAShortEdge : public testing::Test {
 protected:
  SpikeBesideAShortEdge() {
    Spike spike{.tolerance = kTolerance, .version = kVersion};
    EXPECT_EQ(ValidateInputSpike(std::vector{EdgeNear(block_, {0.50003, 1.15, 1}),
                                             EdgeNear(block_, {0.49997, 1.15, 1})},
                                 spike),
              0);
    EXPECT_EQ(RemoveSpike(spike), kLeftAlone);
    // The two lists run in parallel: entry 0 of spike_removed tells whether entry 0 of
    // legacy_spikes has gone.
    run_.legacy_spikes = {spike};
    run_.spike_removed = {false};
  }

  ScopedOperation operation_{kVersion};
  Tag block_ = MakeNeedlePrism(kMouth, kStep);
  // The mouth ends at x = 0.50005 and the edge at 0.50055, so its middle is at 0.5003. The run
  // below is built from block_, so block_ must be declared before it.
  Tag short_edge_ = EdgeNear(block_, {0.5 + kMouth / 2 + kStep / 2, 1, 1});
  SmallEntityRemover run_{block_, static_cast<const SmallEntityRemover::RemoveOptions*>(nullptr),
                          kTolerance, kVersion};
};

TEST_F(SpikeBesideAShortEdge, JoinsTheEdgeInOneClusterThatIsRemovedWhole) {
  const double volume = VolumeOf(block_);
  IdentifyClusters(run_);
  ASSERT_THAT(run_.clusters, SizeIs(1));
  const SmallEntityCluster& cluster = run_.clusters[0];
  // Spikes are listed by their index in legacy_spikes, but edges by tag.
  EXPECT_THAT(cluster.cluster_spikes, ElementsAre(0));
  EXPECT_THAT(cluster.cluster_small_edges, ElementsAre(short_edge_));
  EXPECT_EQ(RemoveSmallEntityCluster(run_, cluster, kClusterTolerances), 0);
  EXPECT_THAT(run_.spike_removed, ElementsAre(true));
  EXPECT_FALSE(IsAlive(short_edge_));
  EXPECT_THAT(FaultsOf(block_), IsEmpty());
  EXPECT_NEAR(VolumeOf(block_), volume, 1e-4);
}

TEST_F(SpikeBesideAShortEdge, ComesBackWholeWhenAMemberFails) {
  IdentifyClusters(run_);
  ASSERT_THAT(run_.clusters, SizeIs(1));
  const Counts before = CountsOf(block_);
  // The fault stays in force until it is cleared below, before the body is inspected.
  FailCalls("QK_FACE_euler_unslit");
  EXPECT_EQ(RemoveSmallEntityCluster(run_, run_.clusters[0], kClusterTolerances),
            QMR_ERROR_kernel_rte);
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_THAT(run_.spike_removed, ElementsAre(false));
  EXPECT_TRUE(IsAlive(short_edge_));
  EXPECT_EQ(CountsOf(block_), before);
  EXPECT_THAT(FaultsOf(block_), IsEmpty());
}

// The attributes outlive a run, and an earlier one noted beside the edge a spike that this run
// does not have.
TEST_F(SpikeBesideAShortEdge, PassesOverTheSpikesOfAnEarlierRun) {
  // The index lies far past the single entry of legacy_spikes, so using it unchecked would read
  // beyond the end.
  ASSERT_OK(TinyFeatureEdgeAttrib(short_edge_).AddSpikeNeighbour(100000000));
  IdentifyClusters(run_);
  ASSERT_THAT(run_.clusters, SizeIs(1));
  EXPECT_THAT(run_.clusters[0].cluster_spikes, ElementsAre(0));
  EXPECT_THAT(run_.clusters[0].cluster_small_edges, ElementsAre(short_edge_));
}

TEST_F(SpikeBesideAShortEdge, IsLeftWhenTooDense) {
  SmallEntityCluster cluster{.cluster_small_edges = EdgesOf(block_), .version = kVersion};
  // With more than ten edges the resize can only shorten the list, never pad it with null tags.
  ASSERT_GT(cluster.cluster_small_edges.size(), 10u);
  cluster.cluster_small_edges.resize(11);
  const Counts before = CountsOf(block_);
  EXPECT_EQ(RemoveSmallEntityCluster(run_, cluster, kClusterTolerances), kLeftAlone);
  EXPECT_EQ(CountsOf(block_), before);
}

}  // namespace
}  // namespace qmr
