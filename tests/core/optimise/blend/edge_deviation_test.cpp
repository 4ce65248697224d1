/*
 * Checks which edges count as deviating when samples from before a change are compared with the
 * edges as they are now. The block itself is not altered: Before samples an edge and distorts the
 * points, and Deviating hands these to FindDeviatingEdges as the earlier state. Each distortion
 * therefore reads backwards, so that shrinking the samples stands for an edge that has grown. The
 * tolerance and the version travel in the shared set_.
 */
#include "core/optimise/blend/edge_deviation.h"

#include "core/algo/vertex/common_vertex.h"
#include "core/frame/version.h"
#include "tests/support/builders.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr double kSize = 0.01, kTolerance = 1e-5;
// Meant to name no entity of the block, so that it stands for an edge that has vanished.
constexpr Tag kGone = 999999;

class EdgeDeviation : public testing::Test {
 protected:
  // The samples as they are now, but taken through `change`.
  EdgeSamples Before(Tag edge, const std::function<void(std::vector<Vector3>&)>& change) {
    EdgeSamples samples = SampleCheckEdges(set_, {edge}).at(edge);
    change(samples.points);
    // One deviation for each stretch between two points. This comes after the change, which may
    // have added a point.
    samples.deviations.assign(samples.points.size() - 1, 0.0);
    return samples;
  }
  std::set<Tag> Deviating(const EdgeSampleMap& samples, int version = kLatestVersion) {
    set_.version = version;
    // Starts with a stray tag, so that a search that adds to the set instead of replacing it is
    // noticed.
    std::set<Tag> deviating = {kNullTag};
    EXPECT_TRUE(FindDeviatingEdges(set_, samples, deviating));
    return deviating;
  }
  // A straight polyline of the given length along x.
  static EdgeSamples Line(double length) { return {{{0, 0, 0}, {length, 0, 0}}, {0.0}}; }

  support::ScopedOperation operation_;
  BlendMergeSet set_{kLatestVersion};
  const Tag block_ = support::MakeBlock(kSize);
  const support::Tags edges_ = support::EdgesOf(block_);
  const Tag edge_ = edges_.front();

  void SetUp() override { set_.edge_tolerance = kTolerance; }
};

TEST_F(EdgeDeviation, FindsAnEdgeThatMovedOrChangedItsLength) {
  // Shifting along all three axes moves an edge sideways whichever way it runs: for one parallel
  // to an axis by 3 * sqrt(2), about 4.2 tolerances.
  const auto shift = [](std::vector<Vector3>& points) {
    for (Vector3& point : points)
      point = point + Vector3{3 * kTolerance, 3 * kTolerance, 3 * kTolerance};
  };
  // For an edge 0.01 long now, a factor of 1 / 1.8 gives an earlier length of 0.0056 and a factor
  // of 2 one of 0.02. The start stays where it is, so only the other end moves.
  const auto scale = [](double factor) {
    return [factor](std::vector<Vector3>& points) {
      const Vector3 start = points.front();
      for (Vector3& point : points) point = start + (point - start) * factor;
    };
  };
  struct Case {
    const char* name;
    std::function<void(std::vector<Vector3>&)> change;
    int version;
    bool deviates;
  };
  for (const Case& c : {
           Case{"unchanged", [](std::vector<Vector3>&) {}, kLatestVersion, false},
           Case{"moved", shift, kLatestVersion, true},
           // Now 1.8 times as long: too long from 16.0.0; before, a change of 0.44 passes and
           // the new end may move along the edge.
           Case{"grown", scale(1 / 1.8), kLatestVersion, true},
           Case{"grown, old", scale(1 / 1.8), Release(15, 1), false},
           Case{"halved", scale(2), kLatestVersion, true},
           Case{"halved, old", scale(2), Release(15, 1), true},
       }) {
    const std::set<Tag> deviating = Deviating({{edge_, Before(edge_, c.change)}}, c.version);
    EXPECT_EQ(deviating.contains(edge_), c.deviates) << c.name;
  }
  EXPECT_THAT(Deviating({}), IsEmpty());
}

TEST_F(EdgeDeviation, MissesAVanishedEdgeOnlyWhenItWasLong) {
  // 40 * 1e-5 = 4e-4. The bound is inclusive: a vanished edge of just this length passes, and one
  // 1e-7 longer is reported, though not in 15.1.0.
  const double longest = 40 * kTolerance;
  EXPECT_THAT(Deviating({{kGone, Line(longest)}}), IsEmpty());
  EXPECT_THAT(Deviating({{kGone, Line(longest + 1e-7)}}), ElementsAre(kGone));
  EXPECT_THAT(Deviating({{kGone, Line(longest + 1e-7)}}, Release(15, 1)), IsEmpty());
}

TEST_F(EdgeDeviation, LetsAnEndMoveAlongTheEdgeUnlessItsNeighbourDeviates) {
  // Before, the edge ran on past its start.
  const auto extend = [](std::vector<Vector3>& points) {
    // The new first point lies a tenth of the first stretch beyond the old start, in line with it.
    points.insert(points.begin(), points.front() + (points.front() - points[1]) * 0.1);
  };
  const Tag moved = edge_;
  // Finds another edge that does, or does not, share a vertex with the moved one; null if there is
  // none.
  const auto next_to = [&](bool adjacent) {
    for (const Tag other : edges_) {
      Tag vertex = kNullTag;
      const bool shares = FindCommonVertex(moved, other, vertex);
      if (other != moved && shares == adjacent) return other;
    }
    return kNullTag;
  };
  const auto shift = [](std::vector<Vector3>& points) {
    for (Vector3& point : points)
      point = point + Vector3{5 * kTolerance, 5 * kTolerance, 5 * kTolerance};
  };
  EXPECT_THAT(Deviating({{moved, Before(moved, extend)}}), IsEmpty());
  for (const bool adjacent : {true, false}) {
    const Tag astray = next_to(adjacent);
    ASSERT_NE(astray, kNullTag);
    const std::set<Tag> deviating =
        Deviating({{moved, Before(moved, extend)}, {astray, Before(astray, shift)}});
    EXPECT_TRUE(deviating.contains(astray));
    // A deviating edge at a shared vertex takes away the allowance for the moved end, so both are
    // reported. One elsewhere on the block leaves the moved edge accepted.
    EXPECT_EQ(deviating.contains(moved), adjacent);
  }
}

}  // namespace
}  // namespace qmr
