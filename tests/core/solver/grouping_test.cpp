/*
 * Checks that faces on nearly coincident analytic surfaces are brought onto one common surface.
 * The grouping leaves the faces as they are and stores the chosen surface in an attribute on each
 * changed face, which Recorded reads back. Forget removes these attributes, so that a further
 * grouping of the same faces starts afresh. The last test queries the search trees for planes
 * directly.
 */
#include <gmock/gmock.h>

#include "core/kernel/face/geometry.h"
#include "core/solver/attributes/solver_attributes.h"
#include "core/solver/grouping/surface_grouping.h"
#include "core/solver/relations/relation.h"
#include "qdkernel.h"
#include "tests/support/builders.h"

namespace qmr {
namespace {

using testing::ElementsAreArray;
using testing::IsEmpty;

constexpr double kTolerance = 1e-4;

// The blocks are 1 wide, so the steps of 2 in x used below keep them apart. The last face of a
// block is its top.
Tag TopOfBlock(double x, double height) {
  return support::FacesOf(support::MakeBlock(1, 1, height, {x, 0, 0})).back();
}

Tag SurfaceOf(Tag face) {
  Tag surface = kNullTag;
  EXPECT_EQ(ToQKApi::Face::AskSurf(face, surface), 0);
  return surface;
}

// The surface recorded for the face; null for none.
Tag Recorded(Tag face, bool* same_sense = nullptr) {
  Tag surface = kNullTag;
  bool sense = true;
  ASolverFaceSimpSurfAttrib(face).Ask(surface, sense, nullptr);
  if (same_sense) *same_sense = sense;
  return surface;
}

void Forget(const std::vector<Tag>& faces) {
  for (const Tag face : faces) {
    DeleteAttribRecordAttribs(ASolverFaceSimpSurfAttrib(face));
    // The count of owners sits on the surface, not on the face, and has to be removed separately.
    ASolverSurfGroupAttrib(SurfaceOf(face)).Delete();
  }
}

TEST(SurfaceGrouping, NearlyCoplanarFacesTakeOnePlane) {
  SetSolverTolerances(kTolerance, 0);
  // The tops differ by 5e-6 in height, well within the tolerance of 1e-4.
  const std::vector<Tag> tops{TopOfBlock(0, 10), TopOfBlock(2, 10 + 5e-6)};
  for (const int version : {0, 150000}) {
    SCOPED_TRACE(version);
    std::set<Tag> changed;
    const bool grouped =
        version == 0
            ? BuildAnalyticSurfaceGroups(version, tops, {tops[0]}, changed, nullptr, false, false)
            : BuildAnalyticSurfaceGroupsLegacy(version, tops, {tops[0]}, changed, false);
    ASSERT_TRUE(grouped);
    // The fixed face keeps its surface, and the other takes it.
    EXPECT_THAT(changed, ElementsAreArray({tops[1]}));
    EXPECT_EQ(Recorded(tops[1]), SurfaceOf(tops[0]));
    EXPECT_EQ(Recorded(tops[0]), kNullTag);
    Forget(tops);
  }
  std::set<Tag> changed;
  ASSERT_TRUE(BuildAnalyticSurfaceGroups(0, tops, {}, changed, nullptr, true, false));
  EXPECT_THAT(changed, IsEmpty());
  // With both faces fixed, neither may take the other's surface. The call still succeeds and
  // reports no change.
  ASSERT_TRUE(
      BuildAnalyticSurfaceGroups(0, tops, {tops[0], tops[1]}, changed, nullptr, false, false));
  EXPECT_THAT(changed, IsEmpty());
}

TEST(SurfaceGrouping, ALargeClassIsSearchedThroughTrees) {
  SetSolverTolerances(kTolerance, 0);
  // With the far one, fifty surfaces are tested in pairs and sixty-one through the trees.
  for (const std::size_t count : {kMostPairwiseSurfaces - 1, kMostPairwiseSurfaces + 10}) {
    SCOPED_TRACE(count);
    std::vector<Tag> tops;
    // Even the sixtieth top is only 5.9e-6 above the first, so all of them fit into one group at a
    // tolerance of 1e-4.
    for (std::size_t i = 0; i < count; ++i) tops.push_back(TopOfBlock(2.0 * i, 10 + 1e-7 * i));
    // One far from the others, which stays alone.
    tops.push_back(TopOfBlock(0, 11));
    std::set<Tag> changed;
    ASSERT_TRUE(BuildAnalyticSurfaceGroups(0, tops, {}, changed, nullptr, false, true));
    // One face of the group supplies the representative and is not changed, hence one less than
    // the count.
    EXPECT_EQ(changed.size(), count - 1);
    std::set<Tag> representatives;
    int owners = 0;
    for (const Tag face : changed) {
      representatives.insert(Recorded(face));
      ASolverSurfGroupAttrib(Recorded(face)).DecrementOwners(owners, 0);
      EXPECT_EQ(owners, 1);
    }
    // Each face has a copy of the representative of its own.
    EXPECT_EQ(representatives.size(), count - 1);
    EXPECT_EQ(Recorded(tops.back()), kNullTag);
    Forget(tops);
  }
}

TEST(SurfaceGrouping, BoresOfOneAxisAreOne) {
  SetSolverTolerances(kTolerance, 0);
  const Tag bore = support::FacesOf(support::MakeDrilledBlock(20, 5)).back();
  // Radius and axis are each off by 1e-6, so the post matches the bore. The other cylinder has the
  // same radius, but its axis is 30 away.
  const Tag post =
      support::FacesOf(support::MakeCylinder(5.000001, 20, {10 + 1e-6, 10, 0})).front();
  const Tag other = support::FacesOf(support::MakeCylinder(5.000001, 20, {40, 10, 0})).front();
  std::set<Tag> changed;
  ASSERT_TRUE(
      BuildAnalyticSurfaceGroups(0, {bore, post, other}, {bore}, changed, nullptr, false, false));
  EXPECT_THAT(changed, ElementsAreArray({post}));
  bool same_sense = true;
  EXPECT_EQ(Recorded(post, &same_sense), SurfaceOf(bore));
  // The bore faces inwards and the post outwards.
  bool bore_sense = true;
  Tag surface = kNullTag;
  ASSERT_EQ(ToQKApi::Face::AskOrientedSurfSense(bore, surface, bore_sense), 0);
  // The two faces look in opposite directions, so the sense recorded for the post is the reverse
  // of the bore's.
  EXPECT_EQ(same_sense, !bore_sense);
  Forget({bore, post, other});
}

TEST(SurfaceTrees, FindCoincidentPlanesOfEitherSenseAndNoParallelOnes) {
  SetSolverTolerances(kTolerance, 0);
  constexpr int kPairs = 40;
  // Side by side at one height, every other one reversed, each with a parallel plane above it.
  std::set<Tag> planes, level;
  for (int i = 0; i < kPairs; ++i) {
    const double x = 2.0 * i;
    const Tag plane = support::MakePlane({{x, 0, 10}, {0, 0, i % 2 ? -1.0 : 1.0}, {1, 0, 0}});
    planes.insert(plane);
    level.insert(plane);
    planes.insert(support::MakePlane({{x, 0, 11}, {0, 0, 1}, {1, 0, 0}}));
  }
  SurfaceTrees trees;
  ASSERT_TRUE(BuildPlaneTrees(planes, trees));
  const Tag first = *level.begin();
  level.erase(first);
  // The plane asked about is not among its own neighbours, so 39 of the 40 level planes are
  // expected, reversed ones included and the parallel ones at height 11 left out.
  std::set<Tag> found;
  ASSERT_TRUE(QueryCommonNeighbours(first, trees, found));
  EXPECT_EQ(found, level);
}

}  // namespace
}  // namespace qmr
