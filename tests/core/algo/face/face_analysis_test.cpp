// Face clusters, region layers, narrowness and the guarded face repair.
#include <algorithm>
#include <cmath>

#include "core/algo/face/clusters.h"
#include "core/algo/face/guarded_repair.h"
#include "core/algo/face/narrowness.h"
#include "core/kernel/surf.h"
#include "core/math/containers/tag_graph.h"
#include "qk/surf_forms.h"
#include "tests/support/builders.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/surfaces.h"

namespace qmr {
namespace {

using namespace support;
using testing::IsEmpty;
using testing::UnorderedElementsAreArray;

// The version passed to get the older clustering, where lone faces are reported singly instead of
// being pooled.
constexpr int kBeforePooling = Release(25, 0);

// Puts clusters and single faces into one list and keeps duplicates. Compared with the input in
// any order, it shows both a face that was lost and one that was put in two clusters.
std::vector<Tag> Flatten(const FaceClusters& clusters, const std::vector<Tag>& singles = {}) {
  std::vector<Tag> all = singles;
  for (const std::vector<Tag>& cluster : clusters)
    all.insert(all.end(), cluster.begin(), cluster.end());
  return all;
}

// Gives 0 when there are no clusters.
size_t LargestCluster(const FaceClusters& clusters) {
  size_t largest = 0;
  for (const std::vector<Tag>& cluster : clusters) largest = std::max(largest, cluster.size());
  return largest;
}

TEST(FaceClusters, ASetThatFitsIsOneClusterFromPooling) {
  // 10 * 8 = 80 faces, which is under the limit of 100 used below.
  const Tags faces = FacesOf(MakeGridSheet(10, 8, 1.0));
  FaceClusters clusters;
  ASSERT_TRUE(SplitFacesIntoClusters(faces, 100, clusters, kLatestVersion));
  ASSERT_EQ(clusters.size(), 1);
  EXPECT_THAT(clusters.front(), UnorderedElementsAreArray(faces));

  // Before, the connected component becomes the cluster, as it is no larger than the limit.
  ASSERT_TRUE(SplitFacesIntoClusters(faces, 100, clusters, kBeforePooling));
  // `clusters` still held the result of the first call, so a size of 1 also shows that the
  // function replaces its output and does not append to it.
  ASSERT_EQ(clusters.size(), 1);
  EXPECT_THAT(clusters.front(), UnorderedElementsAreArray(faces));
}

TEST(FaceClusters, SeparateBodiesAreSeparateClusters) {
  Tags faces = FacesOf(MakeBlock(1));
  const Tags other = FacesOf(MakeBlock(1, {5, 0, 0}));
  faces.insert(faces.end(), other.begin(), other.end());
  FaceClusters clusters;
  for (const int version : {kLatestVersion, kBeforePooling}) {
    // The 12 faces together are over the limit of 10, but the 6 of either block fit, so the cut
    // has to fall between the blocks.
    ASSERT_TRUE(SplitFacesIntoClusters(faces, 10, clusters, version));
    ASSERT_EQ(clusters.size(), 2);
    EXPECT_EQ(clusters[0].size(), 6);
    EXPECT_THAT(Flatten(clusters), UnorderedElementsAreArray(faces));
  }
}

TEST(FaceClusters, ALargePatchIsCutBySpaceAndEveryFaceKept) {
  const Tags faces = FacesOf(MakeGridSheet(20, 20, 1.0));
  for (const int version : {kLatestVersion, kBeforePooling}) {
    SCOPED_TRACE(version);
    FaceClusters clusters;
    std::vector<Tag> singles;
    ASSERT_TRUE(SplitFacesIntoClusters(faces, 12, clusters, version, &singles));
    // 400 / 12 is 33 in whole numbers, so at least 34 clusters are needed.
    EXPECT_GT(clusters.size(), 400 / 12);
    EXPECT_THAT(Flatten(clusters, singles), UnorderedElementsAreArray(faces));
    // The bound is 100 faces and not 12: cutting by space may leave a cluster above the limit, but
    // no cluster may hold a quarter of the sheet.
    EXPECT_LT(LargestCluster(clusters), 400 / 4);
  }
}

TEST(FaceClusters, SmallComponentsArePooledAndSingleFacesReported) {
  // Twelve separate squares: one face each, below the small limit of 12 / 5 = 2.
  Tags faces;
  // Unit squares at steps of 3 leave gaps of 2, so no two share an edge and each is a component of
  // its own.
  for (int i = 0; i < 12; ++i)
    faces.push_back(FacesOf(MakeRectangle(1, 1, {3.0 * i, 0, 0})).front());
  FaceClusters clusters;
  std::vector<Tag> singles;
  ASSERT_TRUE(SplitFacesIntoClusters(faces, 12 - 1, clusters, kLatestVersion, &singles));
  // The pool is grouped again by space, and what comes of it whole may be a cluster.
  EXPECT_THAT(Flatten(clusters, singles), UnorderedElementsAreArray(faces));
  // Without pooling there would be no cluster at all, as the older version shows below.
  EXPECT_FALSE(clusters.empty());

  // Before pooling, each lone face goes to the single faces.
  ASSERT_TRUE(SplitFacesIntoClusters(faces, 11, clusters, kBeforePooling, &singles));
  EXPECT_THAT(clusters, IsEmpty());
  EXPECT_THAT(singles, UnorderedElementsAreArray(faces));
}

TEST(FaceClusters, ComponentsFollowSharedEdges) {
  // Three faces joined in a row and one far away: two components if single faces are kept, and
  // just the row of three if they are not.
  Tags faces = FacesOf(MakeGridSheet(3, 1, 1.0));
  faces.push_back(FacesOf(MakeRectangle(1, 1, {10, 0, 0})).front());
  FaceClusters components;
  ASSERT_TRUE(FaceComponents(faces, components, /*keep_single_faces=*/true));
  EXPECT_EQ(components.size(), 2);
  ASSERT_TRUE(FaceComponents(faces, components, /*keep_single_faces=*/false));
  ASSERT_EQ(components.size(), 1);
  EXPECT_EQ(components.front().size(), 3);
}

TEST(RegionLayers, LeadFromTheFirstRegionOutwards) {
  const Tag block = MakeBlock(1);
  TagGraph graph;
  ASSERT_TRUE(BuildRegionLayerGraph(block, graph));
  // A block parts space into the outside and its interior, and the one edge leads from the first
  // to the second.
  EXPECT_EQ(graph.NodeCount(), 2);
  EXPECT_EQ(graph.EdgeCount(), 1);
  EXPECT_FALSE(BuildRegionLayerGraph(kNullTag, graph));
}

// A band of the unit sphere along its equator, `width` across and one unit long.
Tag SphereBand(double width) {
  Tag sphere = kNullTag;
  const QK_SPHERE_sf_t form{FrameAt({}), 1};
  EXPECT_OK(QK_SPHERE_create(&form, &sphere));
  // The width is the straight distance between the two long sides, not the arc. For 0.2, `half` is
  // asin(0.1), about 0.1002 radians, and 2 * sin(half) gives 0.2 again. On a unit sphere the
  // parameter range from 0 to 1 along the equator is one unit long.
  const double half = std::asin(width / 2);
  return FacesOf(SheetOn(sphere, {0, -half, 1, half})).front();
}

struct NarrownessCase {
  const char* name;
  // The tolerance is weighed against the distance from the middle of the band to its sides, which
  // is half the width. At a width of 0.2 that is 0.1, so 0.15 gives a narrow face although it is
  // less than the width, and 0.05 does not.
  double width, tolerance;
  int version;
  int expected;
};

// The parameterised tests are registered as `Bands/Narrowness`, so they do not clash with the
// plain `TEST` of the suite `Narrowness` further down, which has another fixture class.
class Narrowness : public testing::TestWithParam<NarrownessCase> {};

TEST_P(Narrowness, FollowsTheWidthOfTheFace) {
  const NarrownessCase& c = GetParam();
  // The same version goes to the operation and to the classifier, so that both follow one
  // behaviour.
  ScopedOperation operation(c.version);
  int result = 0;
  ASSERT_TRUE(ClassifyFaceNarrowness(SphereBand(c.width), c.tolerance, result, c.version));
  EXPECT_EQ(result, c.expected);
}

// The newest behaviour measures the many inside samples against a polyline of the boundary, the
// older one against the edges.
INSTANTIATE_TEST_SUITE_P(
    Bands, Narrowness,
    testing::Values(NarrownessCase{"thin_box", 0.2, 0.3, kLatestVersion, kFaceNarrow},
                    NarrownessCase{"polyline_wide", 0.2, 0.05, kLatestVersion, kFaceNotNarrow},
                    NarrownessCase{"polyline_near", 0.2, 0.15, kLatestVersion, kFaceNarrow},
                    NarrownessCase{"edges_wide", 0.2, 0.05, Release(31, 0, 4), kFaceNotNarrow},
                    NarrownessCase{"edges_near", 0.2, 0.15, Release(31, 0, 4), kFaceNarrow},
                    NarrownessCase{"grid_wide", 0.2, 0.05, Release(16, 0), kFaceNotNarrow}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Narrowness, AFacetedPlaneHasOnlyBoundarySamples) {
  ScopedOperation operation;
  const Tag face = FacesOf(MakeRectangle(1, 1)).front();
  std::vector<Vector3> points;
  std::set<int> on_boundary;
  ASSERT_TRUE(SampleFacePoints(face, 0.01, points, on_boundary, kLatestVersion));
  // A set holds no index twice, so equal sizes mean that every sample is marked as lying on the
  // boundary.
  EXPECT_EQ(on_boundary.size(), points.size());
  int result = 0;
  ASSERT_TRUE(ClassifyFaceNarrowness(face, 0.01, result, kLatestVersion));
  // The face is 1 by 1, far wider than the tolerance of 0.01, yet it counts as narrow: there is no
  // inside sample that could lie away from the boundary.
  EXPECT_EQ(result, kFaceNarrow);

  // A grid over the parameter box keeps only the points inside the face, and marks none.
  ASSERT_TRUE(SampleFacePoints(face, 0.01, points, on_boundary, Release(16, 0)));
  // The set was full after the call before, so it has to be emptied by this one.
  EXPECT_THAT(on_boundary, IsEmpty());
  EXPECT_FALSE(points.empty());
  for (const Vector3& p : points)
    EXPECT_TRUE(p.x >= -1e-9 && p.x <= 1 + 1e-9 && p.y >= -1e-9 && p.y <= 1 + 1e-9);
}

TEST(GuardedFaceRepair, AnalyticFacesAlwaysQualify) {
  ScopedOperation operation;
  for (Tag face : FacesOf(MakeDrilledBlock(1, 0.2))) EXPECT_TRUE(FaceQualifiesForRepair(face));
  // Two by two control points with one corner raised by 0.2, which makes a twisted patch and not a
  // plane.
  const Tag spline = MakeSplineSurface({{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0.2}}});
  EXPECT_TRUE(FaceQualifiesForRepair(FacesOf(SheetOn(spline)).front()));
}

// A band round a B-surface that closes up with no period, between its two end circles. Its middle
// iso-line runs from one loop to the other, but the face goes right round.
Tag BandOnClosedBSurf() {
  Tag cylinder = kNullTag, bsurf = kNullTag;
  const QK_CYL_sf_t form{FrameAt({}), 1};
  EXPECT_OK(QK_CYL_create(&form, &cylinder));
  // The box covers the full turn, 0 to 2 * pi, and the heights 0 to 1, so the ends of the
  // B-surface meet in a seam and its upper and lower limits lie at the two circles.
  EXPECT_OK(ToQKApi::Surf::MakeBSurf(cylinder, {0, 0, 2 * kPi, 1}, 1e-8, bsurf));
  BodyBuilder builder;
  const int bottom =
      builder.AddEdge(QK_BODY_no_vertex, QK_BODY_no_vertex, MakeCircle(FrameAt({}), 1));
  const int top =
      builder.AddEdge(QK_BODY_no_vertex, QK_BODY_no_vertex, MakeCircle(FrameAt({0, 0, 1}), 1));
  // Both circles run the same way round the axis, so they must be used in opposite senses to have
  // the face on the same side of each loop: above the bottom one and below the top one.
  builder.AddFace(bsurf, true, {{BodyBuilder::Use(bottom, true)}, {BodyBuilder::Use(top, false)}});
  return FacesOf(builder.Build(false)).front();
}

TEST(GuardedFaceRepair, AFaceRoundItsBSurfaceQualifiesWithoutTheIsoLineTest) {
  ScopedOperation operation;
  const Tag face = BandOnClosedBSurf();
  // Faults in the face as built would make the check of the repaired faces meaningless, so the
  // test stops here.
  ASSERT_THAT(FaultsOf(face), IsEmpty());
  EXPECT_TRUE(FaceQualifiesForRepair(face));
  std::vector<Tag> faces;
  EXPECT_TRUE(RepairFaceIfG1DiscontinuousDefault(face, faces));
  for (Tag repaired : faces) EXPECT_THAT(FaultsOf(repaired), IsEmpty());
}

TEST(GuardedFaceRepair, LeavesRealSolidsValid) {
  const std::vector<std::string> models = ModelsIn("splines");
  // Has to stay ahead of `front()` and `back()`, which are undefined on an empty vector.
  SKIP_UNLESS_MODELS_IN("splines");
  for (const std::string& model : {models.front(), models.back()}) {
    SCOPED_TRACE(model);
    ScopedOperation operation;
    const Tag body = ReceiveModel(model);
    ASSERT_THAT(FaultsOf(body), IsEmpty());
    const size_t faces_before = FacesOf(body).size();
    int repaired = 0;
    // The list of faces is taken once, before the first repair, so faces that a repair adds are
    // not visited themselves.
    for (Tag face : FacesOf(body)) {
      std::vector<Tag> faces;
      if (RepairFaceIfG1DiscontinuousDefault(face, faces)) ++repaired;
    }
    EXPECT_THAT(FaultsOf(body), IsEmpty());
    // A repair may split a face, so the count can grow but must not shrink.
    EXPECT_GE(FacesOf(body).size(), faces_before);
    // Not every face has to be repaired, but a model where none is would show nothing about the
    // repair.
    EXPECT_GT(repaired, 0);
  }
}

}  // namespace
}  // namespace qmr
