/*
 * Runs the blend merge on a filleted block whose round lies on a B-surface. AnalyseFaces sorts the
 * faces into a FaceDivision and leaves records in a BlendMergeSet; a merge driver then takes that
 * same set, puts the recorded faces on exact surfaces and reports them through two tag sets. Other
 * tests build records by hand to see which edges FindMergeableEdges picks, run the merge over
 * stored spline models, and call the optimisation through QMR_TOPOL_optimise. Outcomes are judged
 * by surface class, faults of the body and relative change of volume.
 */
#include "core/optimise/blend/merge_drivers.h"

#include "core/frame/feature_groups.h"
#include "core/frame/version.h"
#include "core/optimise/analysis/face_analysis.h"
#include "qmr.h"
#include "tests/core/optimise/blend/blend_models.h"
#include "tests/support/face_splits.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"

namespace qmr::blend_test {
namespace {

using support::ClassOf;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

// The surface error is a tenth of the tolerance: a B-surface of radius 0.005001 still has to be
// found as a round of radius 0.005.
constexpr double kSize = 0.02, kRadius = 0.005, kError = 1e-6, kTolerance = 1e-5;

// One tolerance serves for all three settings. The tests give the same version here as to their
// BlendMergeSet, so that analysis and merge follow the same release.
FaceAnalysisSettings Settings(int blend_mode, int version = kLatestVersion) {
  return {blend_mode, kTolerance, kTolerance, kTolerance, false, version};
}

QK_CLASS_t SurfClassOf(Tag face) {
  Tag surf = kNullTag;
  EXPECT_OK(ToQKApi::Face::AskSurf(face, surf));
  return ClassOf(surf);
}

// The driver that each behaviour runs.
int MergeForVersion(BlendMergeSet& set, int blend_mode, BlendMergeResults results) {
  // The bounds are tried from the newest down, so their order matters: 15.0.0 fails this one and
  // passes the next, 14.0.0 fails both and falls through to the last driver.
  if (VersionAtLeast(set.version, Release(15, 1)))
    return MergeBlendGroups(set, blend_mode, results);
  if (VersionAtLeast(set.version, Release(15, 0)))
    return MergeBlendGroupsWithoutEdgeCheck(set, blend_mode, results);
  return MergeBlendGroupsBefore150(set, blend_mode, results);
}

// The members are built in the order of their declaration, each from those above it, so operation_
// has to stay first: it exists before the block is made and outlives the other members. The
// default version lets the TEST_F cases, which have no parameter, use the fixture without calling
// GetParam().
class SplineFillet : public testing::TestWithParam<int> {
 protected:
  explicit SplineFillet(int version = kLatestVersion) : operation_(version) {
    // The body runs after the members are initialised, so the making of the block is over by the
    // time the flags are set.
    CurrentFeatureGroupCollector().SetFlags(FeatureGroupCollector::kTopologyChanges);
  }

  support::ScopedOperation operation_;
  const Tag block_ = MakeSplineFilletedBlock(kSize, kRadius, kError);
  const Tags faces_ = FacesOf(block_);
  const Tag round_ = faces_[kRound];
  // Measured before the merge, as the reference for the volume afterwards.
  const double volume_ = support::VolumeOf(block_);
  std::set<Tag> optimised_, changed_;
};

class SplineFilletByVersion : public SplineFillet {
 protected:
  // The parameter can be read here already, because GoogleTest sets it before it constructs the
  // fixture.
  SplineFilletByVersion() : SplineFillet(GetParam()) {}
};

TEST_P(SplineFilletByVersion, BecomesAnExactBlend) {
  const int version = GetParam();
  BlendMergeSet set(version);
  FaceDivision division;
  ASSERT_EQ(AnalyseFaces(Settings(kBlendModeMerge, version), faces_, set, division), 0);
  EXPECT_THAT(division.blend_faces, ElementsAre(round_));
  // Its neighbours: the faces it rests on, or before 16.0.0 every face across its edges.
  std::set<Tag> neighbours = {faces_[kSide], faces_[kOtherSide]};
  if (!VersionAtLeast(version, Release(16, 0))) {
    for (const Tag edge : support::EdgesOf(round_)) {
      for (const Tag face : FacesOf(edge)) neighbours.insert(face);
    }
    // The round lies on one side of each of its own edges, so the loop has put it in the set as
    // well.
    neighbours.erase(round_);
  }
  EXPECT_EQ(division.blend_neighbours, neighbours);
  // A round on a B-surface is no sound blend yet, so its neighbours stay out of the region.
  EXPECT_THAT(division.blend_region_faces, ElementsAre(round_));
  EXPECT_EQ(division.working_faces.size(), faces_.size() - 1);
  ASSERT_EQ(set.records.size(), 1u);
  EXPECT_NEAR(set.records[0].radius, kRadius, kTolerance);

  // The results refer to the fixture's two sets, which is why these can be read once the call is
  // over.
  EXPECT_EQ(MergeForVersion(set, kBlendModeMerge, {optimised_, changed_}), 0);
  // The driver itself turns this on, from 15.1.0; the two older drivers leave it off.
  EXPECT_EQ(set.check_edges, VersionAtLeast(version, Release(15, 1)));
  EXPECT_THAT(optimised_, ElementsAre(round_));
  EXPECT_THAT(changed_, ElementsAre(round_));
  EXPECT_EQ(SurfClassOf(round_), QK_CLASS_cyl);
  EXPECT_THAT(support::FaultsOf(block_), IsEmpty());
  // The ratio makes the bound relative: one part in ten thousand, whatever the size of the block.
  EXPECT_NEAR(support::VolumeOf(block_) / volume_, 1, 1e-4);
}

// Together these reach the three drivers and both rules for neighbours: the latest version and
// 16.0.0 share the first driver and the newer rule, while 15.0.0 and 14.0.0 take one older driver
// each and the older rule.
INSTANTIATE_TEST_SUITE_P(Versions, SplineFilletByVersion,
                         testing::Values(kLatestVersion, Release(16, 0), Release(15, 0),
                                         Release(14, 0)));

TEST_F(SplineFillet, StaysWhenBlendsAreKept) {
  BlendMergeSet set(kLatestVersion);
  FaceDivision division;
  ASSERT_EQ(AnalyseFaces(Settings(kBlendModeKeep), faces_, set, division), 0);
  // Not yet on a blend surface, it is no sound blend: it is left out of everything.
  EXPECT_THAT(division.working_faces, testing::Not(testing::Contains(round_)));
  EXPECT_EQ(division.working_faces.size(), faces_.size() - 1);
  EXPECT_THAT(division.blend_faces, IsEmpty());
  EXPECT_THAT(set.records, IsEmpty());

  // Without records the driver still succeeds. It changes no face and does not turn on the check
  // of edges.
  EXPECT_EQ(MergeBlendGroups(set, kBlendModeKeep, {optimised_, changed_}), 0);
  EXPECT_THAT(optimised_, IsEmpty());
  EXPECT_FALSE(set.check_edges);
  EXPECT_EQ(SurfClassOf(round_), QK_CLASS_bsurf);
}

TEST_F(SplineFillet, IsAFaceLikeAnyOtherWhenBlendsAreIgnored) {
  BlendMergeSet set(kLatestVersion);
  FaceDivision division;
  ASSERT_EQ(AnalyseFaces(Settings(kBlendModeIgnore), faces_, set, division), 0);
  // The whole lists are compared, so the order of the faces has to survive too.
  EXPECT_EQ(division.working_faces, faces_);
  EXPECT_THAT(division.blend_region_faces, IsEmpty());
  EXPECT_THAT(set.records, IsEmpty());
  EXPECT_EQ(MergeBlendGroups(set, kBlendModeIgnore, {optimised_, changed_}), 0);
  EXPECT_EQ(SurfClassOf(round_), QK_CLASS_bsurf);
}

TEST_F(SplineFillet, IsOnlyLeftOutWhenBlendsAreKeptBefore331) {
  BlendMergeSet set(Release(33, 0));
  FaceDivision division;
  // The round goes missing from the working faces and is not reported as a blend face, nor are its
  // neighbours listed.
  ASSERT_EQ(AnalyseFaces(Settings(kBlendModeKeep, Release(33, 0)), faces_, set, division), 0);
  EXPECT_EQ(division.working_faces.size(), faces_.size() - 1);
  EXPECT_THAT(division.blend_faces, IsEmpty());
  EXPECT_THAT(division.blend_neighbours, IsEmpty());
}

// Two records that meet at a support edge of both.
TEST(MergeableEdges, JoinBlendsOfOneKindAndRadius) {
  support::ScopedOperation operation;
  const Tag block = support::MakeBlock(0.01);
  const Tag edge = support::EdgesOf(block).front();
  const Tags sides = support::FacesOf(edge);
  struct Case {
    int kind;
    double radius;
    bool mergeable;
  };
  // With an edge tolerance of 1e-5, radii that differ by 1.5e-5 still join and radii that differ
  // by 2e-5 do not, so the accepted difference is larger than the tolerance itself. The concave
  // case has equal radii and fails by its kind alone.
  for (const Case& c :
       {Case{QK_convexity_convex, 0.002 + 1.5e-5, true}, Case{QK_convexity_concave, 0.002, false},
        Case{QK_convexity_convex, 0.002 + 2e-5, false}}) {
    BlendMergeSet set(kLatestVersion);
    set.edge_tolerance = 1e-5;
    for (const auto& [face, kind, radius] :
         {std::tuple{sides[0], QK_convexity_convex, 0.002}, {sides[1], c.kind, c.radius}}) {
      BlendRecord record({face}, radius, kind, 1e-5, kLatestVersion);
      // Both records claim the same edge, each from its own side, which makes it a candidate for
      // merging.
      record.support_edges = {edge};
      set.AddRecord(record);
    }
    // True says that the search ran, not that it found an edge: the cases without a mergeable edge
    // expect it too.
    EXPECT_TRUE(FindMergeableEdges(set));
    if (c.mergeable) {
      EXPECT_THAT(set.mergeable_edges, UnorderedElementsAre(std::pair{sides[0], std::set{edge}},
                                                            std::pair{sides[1], std::set{edge}}));
    } else {
      EXPECT_THAT(set.mergeable_edges, IsEmpty());
    }
  }
}

// A round cut along its length: one half is a blend record, the other a cylinder that goes on.
TEST(MergeableEdges, JoinABlendToTheCylinderThatContinuesIt) {
  support::ScopedOperation operation;
  const Tag block = support::MakeFilletedBlock(kSize, kRadius);
  const Tag round = FacesOf(block)[kRound];
  UVBox box;
  ASSERT_OK(ToQKApi::Face::FindUvBox(round, box));
  // Cutting at the middle of the u range halves the arc of the round, not its length. One half
  // keeps the old tag and the other comes back as the new face.
  const Tags made = support::SplitFace(round, QK_direction_u, (box.low.u + box.high.u) / 2);
  ASSERT_EQ(made.size(), 1u);
  const Tag halves[] = {round, made[0]};
  Tag between = kNullTag;
  for (const Tag edge : support::EdgesOf(halves[0])) {
    if (std::ranges::count(FacesOf(edge), halves[1])) between = edge;
  }
  ASSERT_NE(between, kNullTag);
  struct Case {
    const char* name;
    int kind;
    double radius;
    int version;
    bool mergeable;
  };
  // Each refused case differs from the first in one value: the kind, the radius by 2e-5, or the
  // version.
  for (const Case& c :
       {Case{"continued", QK_convexity_convex, kRadius, kLatestVersion, true},
        Case{"on the other side", QK_convexity_concave, kRadius, kLatestVersion, false},
        Case{"of another radius", QK_convexity_convex, kRadius + 2e-5, kLatestVersion, false},
        Case{"before 16.0.0", QK_convexity_convex, kRadius, Release(15, 1), false}}) {
    BlendMergeSet set(c.version);
    set.edge_tolerance = kTolerance;
    BlendRecord record({halves[0]}, c.radius, c.kind, kTolerance, c.version);
    // Just the first half is in the record, so the second can be reached only across this edge.
    record.support_edges = {between};
    record.under_face_sets[halves[0]] = {};
    set.AddRecord(record);
    EXPECT_TRUE(FindMergeableEdges(set));
    // Two entries, because the edge is listed under both halves, even the one that has no record.
    // The size is checked before the lookup below, since operator[] would add an entry for a
    // missing face.
    EXPECT_EQ(set.mergeable_edges.size(), c.mergeable ? 2u : 0u) << c.name;
    if (c.mergeable) {
      EXPECT_THAT(set.mergeable_edges[halves[1]], ElementsAre(between));
    }
  }
}

// The models are closed faces in halves, all on B-surfaces; their blends become exact.
TEST(RealBlends, BecomeExactWithoutNewFaults) {
  SKIP_UNLESS_MODELS_IN("splines");
  int changed_models = 0;
  for (const std::string& model : support::ModelsIn("splines")) {
    support::ScopedOperation operation;
    CurrentFeatureGroupCollector().SetFlags(FeatureGroupCollector::kTopologyChanges);
    const Tag body = support::ReceiveModel(model);
    // The models may have faults to begin with, so the merge is measured against this list.
    const std::vector<int> faults = support::FaultsOf(body);
    const double volume = support::VolumeOf(body);
    BlendMergeSet set(kLatestVersion);
    FaceDivision division;
    ASSERT_EQ(AnalyseFaces(Settings(kBlendModeMerge), FacesOf(body), set, division), 0) << model;
    std::set<Tag> optimised, changed;
    MergeBlendGroups(set, kBlendModeMerge, {optimised, changed});
    // Faults may disappear but not appear. IsSubsetOf pairs the elements off one to one, so a
    // second fault of a kind that was there once fails as well.
    EXPECT_THAT(support::FaultsOf(body), testing::IsSubsetOf(faults)) << model;
    EXPECT_NEAR(support::VolumeOf(body) / volume, 1, 1e-4) << model;
    for (const Tag face : changed) EXPECT_NE(SurfClassOf(face), QK_CLASS_bsurf) << model;
    changed_models += !changed.empty();
  }
  // Without this count, a merge that changed nothing would pass the checks in the loop.
  EXPECT_GE(changed_models, 9);
}

}  // namespace
}  // namespace qmr::blend_test

namespace qmr::blend_test {
namespace {

// The whole optimisation, as an application calls it.
TEST(OptimiseSplineFillet, MakesItExactUnlessBlendsAreKept) {
  // A new block for each treatment, since the first one changes its block for good.
  for (const int treatment : {QMR_optimise_blend_rebuild, QMR_optimise_blend_preserve}) {
    const Tag block = MakeSplineFilletedBlock(kSize, kRadius, kError);
    const Tag round = FacesOf(block)[kRound];
    const double volume = support::VolumeOf(block);
    QMR_TOPOL_optimise_o_t options = QMR_TOPOL_optimise_o_default();
    options.blend_treatment = treatment;
    QMR_TOPOL_optimise_r_t results{};
    ASSERT_EQ(QMR_TOPOL_optimise(1, &block, &options, &results), QMR_ERROR_no_errors);
    // Copied out before the results are freed, as the array belongs to them.
    const std::vector<Tag> optimised(results.optimised_entities,
                                     results.optimised_entities + results.n_optimised_entities);
    EXPECT_EQ(QMR_TOPOL_optimise_r_f(&results), QMR_ERROR_no_errors);
    if (treatment == QMR_optimise_blend_rebuild) {
      EXPECT_EQ(SurfClassOf(round), QK_CLASS_cyl);
      EXPECT_THAT(optimised, testing::Contains(round));
    } else {
      EXPECT_EQ(SurfClassOf(round), QK_CLASS_bsurf);
      EXPECT_THAT(optimised, testing::Not(testing::Contains(round)));
    }
    // Both treatments have to leave a body without faults, whether or not the round was rebuilt.
    EXPECT_THAT(support::FaultsOf(block), IsEmpty());
    EXPECT_NEAR(support::VolumeOf(block) / volume, 1, 1e-4);
  }
}

}  // namespace
}  // namespace qmr::blend_test
