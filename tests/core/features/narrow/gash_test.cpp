#include "core/features/narrow/gash_manager.h"
#include "core/kernel/body.h"
#include "core/kernel/face.h"
#include "core/kernel/topol.h"
#include "tests/core/features/small_models.h"
#include "tests/support/face_splits.h"
#include "tests/support/failing_calls.h"
#include "tests/support/flat_sheets.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

constexpr double kBound = 1e-3, kAspect = 0.1, kWidth = 1e-4;

// Two faces that meet along y = 0 for x < 0. Beyond that they follow their own lips out to x = 1.
Tag MakeCutSheet(const Outline& lower_lip, const Outline& upper_lip) {
  Outline lower{{0, 0}, {-1, 0}, {-1, -1}, {1, -1}}, upper{{1, 1}, {-1, 1}, {-1, 0}, {0, 0}};
  lower.insert(lower.end(), lower_lip.rbegin(), lower_lip.rend());
  upper.insert(upper.end(), upper_lip.begin(), upper_lip.end());
  return MakeFlatSheet({lower, upper});
}

Tag MakeVCut() { return MakeCutSheet({{1, 0}}, {{1, kWidth}}); }

Tag MakeFacetedVCut() {
  const Tag sheet = MakeVCut();
  EXPECT_OK(
      ToQKApi::Topol::MakeFacetTopol({&sheet, 1}, 1e-5, false, 0, true, 0.3, true, 0.3, false));
  return sheet;
}

// A ball with a band missing from its equator up, but for one bridge.
Tag MakeSlitBall() {
  const Tag ball = MakeSphere(1);
  SplitFace(FacesOf(ball)[0], QK_direction_v, 0);
  SplitFace(FaceAt(ball, {0, 0, 1}), QK_direction_v, kWidth);
  const auto band_at = [&](double u) {
    return FaceAt(ball, {std::cos(u) * std::cos(kWidth / 2), std::sin(u) * std::cos(kWidth / 2),
                         std::sin(kWidth / 2)});
  };
  SplitFace(band_at(1), QK_direction_u, 0.5);
  SplitFace(band_at(1), QK_direction_u, 2.5);
  EXPECT_OK(ToQKApi::Face::Delete(band_at(1)));
  return ball;
}

size_t CountLaminarEdges(Tag body) {
  Tags edges;
  EXPECT_OK(ToQKApi::Body::AskLaminarEdges(body, edges));
  return edges.size();
}

struct Gash {
  const char* name;
  Tag (*make)();
  std::array<size_t, 3> parts;  // Edges across the tip, along both sides, and across the tail.
  size_t laminar_edges_left;
  int oldest_version = 150000;
};

const Gash kGashes[] = {
    {"Pointed", MakeVCut, {0, 2, 0}, 6},
    {"Blunt",
     [] {
       return MakeCutSheet({{1, 0}}, {{0, kWidth}, {1, kWidth}});
     },
     {1, 2, 0},
     6},
    {"UnevenSides",
     [] {
       return MakeCutSheet({{0.3, 0}, {0.5, 0}, {1, 0}},
                           {{0.4, kWidth}, {0.5, kWidth}, {0.8, kWidth}, {1, kWidth}});
     },
     {0, 7, 0},
     6},
    {"ShortEdgeInASide",
     [] {
       return MakeCutSheet({{0.5, 0}, {0.5 + kWidth / 2, 0}, {1, 0}}, {{0.5, kWidth}, {1, kWidth}});
     },
     {0, 5, 0},
     6},
    {"OpensOut",
     [] {
       return MakeCutSheet({{1, 0}}, {{0.5, kWidth}, {1, 0.2}});
     },
     {0, 2, 0},
     8},
    {"OpensSteeply",
     [] {
       return MakeCutSheet({{1, 0}}, {{0.5, kWidth}, {0.7, 0.5}, {1, 0.5}});
     },
     {0, 3, 0},
     9,
     160100},
    {"Lens",
     [] {
       return MakeCutSheet({{0.6, 0}, {1, 0}}, {{0.3, kWidth}, {0.6, 0}, {1, 0}});
     },
     {0, 3, 0},
     6},
    {"Curved", MakeSlitBall, {1, 2, 1}, 0},
    {"Faceted", MakeFacetedVCut, {0, 2, 0}, 6, 330000},
};

TEST(Gashes, AreFoundWithTheirPartsAndClosedUp) {
  for (int version : {kLatestVersion, 300000, 270000, 160100}) {
    for (const Gash& gash : kGashes) {
      if (!VersionAtLeast(version, gash.oldest_version)) continue;
      SCOPED_TRACE(std::string(gash.name) + " at " + std::to_string(version));
      const Tag sheet = gash.make();
      const double area = AreaOf(sheet);
      const ScopedOperation operation(version);
      GashManager manager(sheet, kBound, kAspect, version);
      ASSERT_EQ(manager.FindFeatures(), GashManager::kPassDone);
      EXPECT_THAT(manager.Features(), SizeIs(1));
      if (manager.Features().empty()) continue;
      const NarrowFeature& found = manager.Features()[0];
      EXPECT_NEAR(found.Width(), kWidth, 0.05 * kWidth);
      EXPECT_THAT(gash.parts, ElementsAre(found.tip.middle_edges.size(),
                                          found.inward_edges.size() + found.outward_edges.size(),
                                          found.tail.middle_edges.size()));

      EXPECT_EQ(manager.RemoveFeatures(), GashManager::kPassDone);
      EXPECT_TRUE(found.IsRemoved());
      EXPECT_EQ(CountLaminarEdges(sheet), gash.laminar_edges_left);
      EXPECT_THAT(FaultsOf(sheet), IsEmpty());
      EXPECT_NEAR(AreaOf(sheet), area, 4 * kWidth);
    }
  }
}

size_t CountGashes(GashManager manager) {
  EXPECT_EQ(manager.FindFeatures(), GashManager::kPassDone);
  return manager.Features().size();
}

TEST(Gashes, MustMeetTheBoundsAndSeedsAndLieBetweenFaces) {
  const Tag sheet = MakeVCut();
  const Tag lip = EdgeNear(sheet, {0.5, 0, 0}), far_edge = EdgeNear(sheet, {0, 1, 0});
  const Tag one_face =
      MakeFlatSheet({{{-1, -1}, {1, -1}, {1, 0}, {0, 0}, {1, kWidth}, {1, 1}, {-1, 1}}});
  const Tag solid = MakeBlock(1);
  const ScopedOperation operation;
  EXPECT_EQ(CountGashes({kNullTag, {&lip, 1}, kBound, kAspect, 0}), 1);
  EXPECT_EQ(CountGashes({FacesOf(sheet), kBound, kAspect, 0}), 1);
  EXPECT_EQ(CountGashes({sheet, {&far_edge, 1}, kBound, kAspect, 0}), 0);
  EXPECT_EQ(CountGashes({sheet, kWidth / 2, kAspect, 0}), 0);
  EXPECT_EQ(CountGashes({sheet, kBound, 1e-5, 0}), 0);
  EXPECT_EQ(CountGashes({one_face, kBound, kAspect, 0}), 0);
  EXPECT_EQ(CountGashes({solid, kBound, kAspect, 0}), 0);
}

// Teeth side by side along a spine, with a gash between each and the next.
Tag MakeComb(int n_teeth) {
  std::vector<Outline> teeth;
  for (double x = 0; x < n_teeth; ++x)
    teeth.push_back({{x, 0}, {x + 1, 0}, {x + 1, 1}, {x + 1 - kWidth, 2}, {x, 2}, {x, 1}});
  return MakeFlatSheet(teeth);
}

TEST(Gashes, OfOneBoundaryAreAllRemoved) {
  const Tag comb = MakeComb(6);
  const ScopedOperation operation;
  GashManager manager(comb, kBound, kAspect, 0);
  EXPECT_EQ(manager.FindAndRemoveFeatures(), GashManager::kPassDone);
  EXPECT_THAT(manager.RemovedFeatures(), SizeIs(5));
  EXPECT_EQ(CountLaminarEdges(comb), 2 * 6 + 4);
  EXPECT_THAT(FaultsOf(comb), IsEmpty());
}

TEST(Gashes, GivenByTheirSidesAreRemovedOrLeftAsTheyWere) {
  const Tag sheet = MakeCutSheet({{0.5, 0}, {1, 0}}, {{0.5, kWidth}, {1, kWidth}});
  const Tags upper{EdgeNear(sheet, {0.75, kWidth, 0}), EdgeNear(sheet, {0.25, kWidth / 2, 0})};
  const Tags lower{EdgeNear(sheet, {0.25, 0, 0}), EdgeNear(sheet, {0.75, 0, 0})};
  const std::string before = TextOf(sheet);
  constexpr int kVersion = 270000;  // The last whose pass tells of a feature that stays.
  const ScopedOperation operation(kVersion);

  NarrowFeature gash(kVersion), mistaken(kVersion);
  EXPECT_FALSE(gash.SetFromSides({}, {}, upper, {}, kWidth));
  ASSERT_TRUE(gash.SetFromSides({}, {}, upper, lower, kWidth));
  EXPECT_FALSE(gash.IsClosed());
  // Its first pair is joined before the second proves to be one edge twice.
  ASSERT_TRUE(mistaken.SetFromSides({}, {}, Tags{lower[1], upper[1]}, lower, kWidth));

  EXPECT_EQ(GashManager(kBound, {mistaken}, kVersion).RemoveFeatures(), GashManager::kPassFailed);
  EXPECT_EQ(TextOf(sheet), before);

  GashManager manager(kBound, {gash}, kVersion);
  EXPECT_EQ(manager.RemoveFeatures(), GashManager::kPassDone);
  EXPECT_EQ(manager.Features()[0].DeletedEdges(), lower);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
}

// The upper side is one edge, the lower two, so the upper edge is split where the first lower one
// ends. From 16.1.0 the new piece is the one at the tip and goes into the first lower edge, and the
// rest of the upper edge takes the second in. Before, the walk joins the first lower edge into the
// upper edge and goes on with the new piece, which goes into the second.
TEST(Gashes, WithALongerSideAreClosedBySplittingItsEdge) {
  for (const auto& [version, lost] : {std::pair{kLatestVersion, 1}, {150000, 0}}) {
    SCOPED_TRACE(version);
    const Tag sheet = MakeCutSheet({{0.5, 0}, {1, 0}}, {{1, kWidth}});
    const Tag upper = EdgeNear(sheet, {0.5, kWidth / 2, 0});
    const Tags lower{EdgeNear(sheet, {0.25, 0, 0}), EdgeNear(sheet, {0.75, 0, 0})};
    const double area = AreaOf(sheet);
    const ScopedOperation operation(version);
    NarrowFeature gash(version);
    ASSERT_TRUE(gash.SetFromSides({}, {}, Tags{upper}, lower, kWidth));

    GashManager manager(kBound, {gash}, version);
    EXPECT_EQ(manager.RemoveFeatures(), GashManager::kPassDone);
    EXPECT_TRUE(manager.Features()[0].IsRemoved());
    EXPECT_THAT(manager.Features()[0].DeletedEdges(), ElementsAre(lower[lost]));
    EXPECT_TRUE(IsAlive(upper));
    EXPECT_TRUE(IsAlive(lower[1 - lost]));
    EXPECT_EQ(CountLaminarEdges(sheet), 6);
    EXPECT_THAT(FaultsOf(sheet), IsEmpty());
    EXPECT_NEAR(AreaOf(sheet), area, 4 * kWidth);
  }
}

TEST(EntityHistory, FollowsReplacementsAndLaterSplitsAndEndsOnACycle) {
  const Tags edges = EdgesOf(MakeBlock(1));
  EntityHistory history;
  history.NoteSplit(edges[1], edges[2]);
  history.NoteReplacement(edges[0], edges[1]);
  history.NoteSplit(edges[1], edges[3]);
  EXPECT_THAT(history.CurrentDescendants(edges[0]),
              testing::UnorderedElementsAre(edges[1], edges[3]));

  history.NoteReplacement(edges[4], edges[5]);
  history.NoteReplacement(edges[5], edges[4]);
  EXPECT_THAT(history.CurrentDescendants(edges[4]), ElementsAre(edges[4]));
}

// A side whose edge was split since the feature was found is brought up to date with the pieces,
// in the order of the side, from the end away from the tip.
TEST(NarrowFeature, FollowsTheSplitEdgesOfItsSides) {
  const ScopedOperation operation;
  const Tag sheet = MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
  const Tag bottom = EdgeNear(sheet, {0.5, 0, 0}), right = EdgeNear(sheet, {1, 0.5, 0}),
            top = EdgeNear(sheet, {0.5, 1, 0});
  NarrowFeature feature(kLatestVersion);
  ASSERT_TRUE(feature.SetFromSides({}, {}, Tags{bottom, right}, Tags{top}, kWidth));
  GashManager manager(kBound, {}, kLatestVersion);

  SplitEdgeAt(bottom, {0.3, 0.6});
  const Tag pieces[] = {EdgeNear(sheet, {0.1, 0, 0}), EdgeNear(sheet, {0.5, 0, 0}),
                        EdgeNear(sheet, {0.9, 0, 0})};
  for (Tag piece : pieces) manager.NoteSplit(bottom, piece);
  ASSERT_TRUE(feature.UpdateToModel(manager));
  EXPECT_THAT(feature.inward_edges, ElementsAre(pieces[0], pieces[1], pieces[2], right));
  EXPECT_THAT(feature.outward_edges, ElementsAre(top));
  EXPECT_EQ(feature.tip.start_edge, right);
}

// A length is measured once, but one that could not be measured is tried again the next time.
TEST(NarrowFeatureManager, RemembersOnlyTheLengthsItMeasured) {
  const ScopedOperation operation;
  const Tag sheet = MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
  const Tag bottom = EdgeNear(sheet, {0.5, 0, 0});
  GashManager manager(sheet, kBound, kAspect, kLatestVersion);
  FailCalls("QK_CURVE_find_length");
  EXPECT_EQ(manager.EdgeLength(bottom), kUnknownLength);
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_NEAR(manager.EdgeLength(bottom), 1, 1e-12);
  FailCalls("QK_CURVE_find_length");
  EXPECT_NEAR(manager.EdgeLength(bottom), 1, 1e-12);
  QK_DEBUG_inject_fault(nullptr);
}

// Two edges that meet at a corner are no distance apart there, even when the nearest points on
// them cannot be asked for and their vertices must serve.
TEST(NarrowFeatureManager, MeasuresEdgesThatMeetByTheirNearerVertices) {
  const ScopedOperation operation;
  const Tag sheet = MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
  const Tag bottom = EdgeNear(sheet, {0.5, 0, 0}), right = EdgeNear(sheet, {1, 0.5, 0});
  const GashManager manager(sheet, kBound, kAspect, kLatestVersion);
  double distance = 0;
  ASSERT_EQ(manager.EdgeGap(bottom, right, distance), QK_ERROR_not_alongside);
  EXPECT_NEAR(distance, 0, 1e-9);
  FailCalls("QK_TOPOL_range_geom");
  distance = 1;
  EXPECT_EQ(manager.EdgeGap(bottom, right, distance), QK_ERROR_not_alongside);
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_NEAR(distance, 0, 1e-9);
}

// Where the nearest points of two edges that meet cannot be measured, the gap is unknown for old
// releases and for any failed measure, but not when only the repeated measure is missing in a release
// that did without it.
TEST(NarrowFeatureManager, AnswersForEdgesThatMeetWhenAMeasureFails) {
  struct Case {
    const char* failing;
    int version;
    int code;
    double distance;
  } const kCases[] = {
      {"QK_TOPOL_range", kLatestVersion, QK_ERROR_not_alongside, kModelSize},
      {"QK_TOPOL_range_geom", 310000, QK_ERROR_cannot_measure, kModelSize},
      {"QK_TOPOL_range_vector", kLatestVersion, QK_ERROR_cannot_measure, kModelSize},
      {"QK_TOPOL_range_vector", 270000, QK_ERROR_not_alongside, 0},
  };
  const ScopedOperation operation;
  const Tag sheet = MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
  const Tag bottom = EdgeNear(sheet, {0.5, 0, 0}), right = EdgeNear(sheet, {1, 0.5, 0});
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.failing << " at " << c.version);
    const GashManager manager(sheet, kBound, kAspect, c.version);
    double distance = 1;
    Tag end_edge = bottom;
    FailCalls(c.failing);
    const int code = manager.EdgeGap(bottom, right, distance, &end_edge);
    QK_DEBUG_inject_fault(nullptr);
    EXPECT_EQ(code, c.code);
    if (code == QK_ERROR_not_alongside) {
      EXPECT_NEAR(distance, c.distance, 1e-9);
    }
    if (c.distance == kModelSize) {
      EXPECT_EQ(end_edge, kNullTag);
    }
  }
}

}  // namespace
}  // namespace qmr
