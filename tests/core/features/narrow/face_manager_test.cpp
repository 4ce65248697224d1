#include "core/features/narrow/face/face_manager.h"

#include <algorithm>
#include <cmath>

#include "core/frame/rollback.h"
#include "core/kernel/face.h"
#include "core/kernel/face/replace_surfs.h"
#include "core/kernel/topol.h"
#include "core/math/resolution.h"
#include "qk/mesh.h"
#include "tests/core/features/small_models.h"
#include "tests/support/face_splits.h"
#include "tests/support/failing_calls.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;
using testing::DoubleNear;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;
using testing::SizeIs;

constexpr double kTolerance = 1e-3, kWidth = 1e-4;

// A unit cube whose vertical edge at x = y = 1 is cut off by a flat face that leaves the face
// x = 1 at `along_y` from the edge and the face y = 1 at `along_x`.
Tag MakeCubeCutAtAnEdge(double along_x, double along_y) {
  return MakeConvexPolyhedron({{0, 0, 0},
                               {1, 0, 0},
                               {1 - along_x, 1, 0},
                               {0, 1, 0},
                               {0, 0, 1},
                               {1, 0, 1},
                               {1 - along_x, 1, 1},
                               {0, 1, 1},
                               {1, 1 - along_y, 0},
                               {1, 1 - along_y, 1}},
                              {{0, 3, 2, 8, 1},
                               {4, 5, 9, 6, 7},
                               {0, 1, 5, 4},
                               {1, 8, 9, 5},
                               {8, 2, 6, 9},
                               {2, 3, 7, 6},
                               {3, 0, 4, 7}});
}

// A unit cube whose vertical edge at x = y = 1 is cut off by a flat face `width` across.
Tag MakeChamferedCube(double width) {
  const double cut = width / std::sqrt(2.0);
  return MakeCubeCutAtAnEdge(cut, cut);
}

// The straight line from one point to another imprinted on the face.
void ImprintSegment(Tag face, const QK_VECTOR_t& from, const QK_VECTOR_t& to) {
  const double length = std::hypot(to.x - from.x, to.y - from.y, to.z - from.z);
  const Tag line = MakeLine(from, to);
  ASSERT_OK(ToQKApi::Face::ImprintCurve(face, line, {0, length}));
}

Tag SmallestFaceOf(Tag body) {
  const Tags faces = FacesOf(body);
  return *std::ranges::min_element(faces, {}, AreaOf);
}

// Finds the slivers, each with its width, which is to be about `kWidth`.
Tags FindSlivers(FaceNarrowFeatureManager& manager) {
  EXPECT_EQ(manager.FindFeatures(), NarrowFeatureManager::kPassDone);
  Tags faces;
  std::vector<double> widths;
  manager.SliverResults(faces, widths);
  for (double width : widths) EXPECT_NEAR(width, kWidth, 0.05 * kWidth);
  return faces;
}

FaceNarrowFeatureManager SliverSearch(Tag body, int version = kLatestVersion) {
  FaceNarrowFeatureManager manager(body, kTolerance, kNarrowAspectBound, version);
  manager.all_faces = false;
  manager.narrow_faces_only = true;
  return manager;
}

TEST(FaceNarrowFeatures, ChamferIsASliverAndIsRemoved) {
  for (int version : {kLatestVersion, 300000, 270000, 260000, 160100}) {
    SCOPED_TRACE(version);
    const Tag cube = MakeChamferedCube(kWidth);
    const Tag chamfer = SmallestFaceOf(cube);
    const ScopedOperation operation(version);
    FaceNarrowFeatureManager manager = SliverSearch(cube, version);
    // A sliver is never listed as a compact face.
    manager.collect_small_faces = manager.collect_compact_faces = true;
    EXPECT_THAT(FindSlivers(manager), ElementsAre(chamfer));
    Tags faces;
    std::vector<double> widths, sizes;
    manager.CompactFaceResults(faces, widths, sizes);
    EXPECT_THAT(faces, IsEmpty());

    EXPECT_EQ(manager.RemoveFeatures(), NarrowFeatureManager::kPassDone);
    EXPECT_THAT(manager.SliverRemovedFlags(), ElementsAre(true));
    EXPECT_EQ(CountsOf(cube), (Counts{6, 12, 8}));
    EXPECT_THAT(FaultsOf(cube), IsEmpty());
    // The corner vertex comes to lie midway between the old ones, inside the tolerant edge.
    EXPECT_NEAR(VolumeOf(cube), 1, 1e-4);
  }
  const Tag cube = MakeChamferedCube(kWidth);
  const ScopedOperation operation;
  FaceNarrowFeatureManager finer(cube, kWidth / 10, kNarrowAspectBound, kLatestVersion);
  finer.all_faces = false;
  EXPECT_THAT(FindSlivers(finer), IsEmpty());
}

// Two slivers side by side are narrow even together, so they go as one cluster or not at all.
TEST(FaceNarrowFeatures, SliversSideBySideAreRemovedTogether) {
  for (int version : {kLatestVersion, 300000, 280000}) {
    SCOPED_TRACE(version);
    const Tag cube = MakeChamferedCube(2 * kWidth);
    const double half = kWidth / std::sqrt(2.0);
    ImprintSegment(SmallestFaceOf(cube), {1 - half, 1 - half, 0}, {1 - half, 1 - half, 1});
    ASSERT_EQ(CountsOf(cube)[0], 8u);
    const ScopedOperation operation(version);
    FaceNarrowFeatureManager manager = SliverSearch(cube, version);
    ASSERT_THAT(FindSlivers(manager), SizeIs(2));

    EXPECT_EQ(manager.RemoveFeatures(), NarrowFeatureManager::kPassDone);
    EXPECT_THAT(manager.SliverRemovedFlags(), ElementsAre(true, true));
    EXPECT_EQ(CountsOf(cube), (Counts{6, 12, 8}));
    EXPECT_THAT(FaultsOf(cube), IsEmpty());
    EXPECT_NEAR(VolumeOf(cube), 1, 1e-4);
  }
}

// Two slivers side by side on a plane are too wide together to be closed up; as nothing turns
// across them, they are made one face on one surface instead, which leaves the body's shape alone.
TEST(FaceNarrowFeatures, WideBandOfSliversOnAPlaneIsMadeOneFace) {
  constexpr double kStrip = 0.6 * kTolerance;
  const Tag cube = MakeBlock(1);
  const double low = 0.5 - kStrip, high = 0.5 + kStrip;
  const QK_VECTOR_t outside{0.1, 0.1, 1};
  ImprintSegment(FaceAt(cube, outside), {0.25, low, 1}, {0.75, low, 1});
  ImprintSegment(FaceAt(cube, outside), {0.75, low, 1}, {0.75, high, 1});
  ImprintSegment(FaceAt(cube, outside), {0.75, high, 1}, {0.25, high, 1});
  ImprintSegment(FaceAt(cube, outside), {0.25, high, 1}, {0.25, low, 1});
  ImprintSegment(FaceAt(cube, {0.5, 0.5 + kStrip / 2, 1}), {0.25, 0.5, 1}, {0.75, 0.5, 1});
  ASSERT_EQ(CountsOf(cube)[0], 8u);

  const ScopedOperation operation;
  FaceNarrowFeatureManager manager = SliverSearch(cube);
  ASSERT_EQ(manager.FindFeatures(), NarrowFeatureManager::kPassDone);
  Tags slivers;
  std::vector<double> widths;
  manager.SliverResults(slivers, widths);
  ASSERT_THAT(widths, ElementsAre(DoubleNear(kStrip, 1e-8), DoubleNear(kStrip, 1e-8)));

  EXPECT_EQ(manager.RemoveFeatures(), NarrowFeatureManager::kPassDone);
  EXPECT_THAT(manager.SliverRemovedFlags(), ElementsAre(true, true));
  EXPECT_EQ(CountsOf(cube)[0], 7u);
  EXPECT_NEAR(AreaOf(SmallestFaceOf(cube)), 2 * kStrip * 0.5, 1e-9);
  EXPECT_THAT(FaultsOf(cube), IsEmpty());
  EXPECT_NEAR(VolumeOf(cube), 1, 1e-9);
}

FaceNarrowFeatureManager SpikeSearch(Tag body) {
  FaceNarrowFeatureManager manager(body, kTolerance, kNarrowAspectBound, kLatestVersion);
  manager.all_faces = true;
  manager.narrow_faces_only = false;
  return manager;
}

// The top of a unit cube, at z = 1.
Tag TopOf(Tag cube) { return FaceAt(cube, {0.5, 0.5, 1}); }

TEST(FaceNarrowFeatures, ThinTriangleAlongAnEdgeIsASliver) {
  const Tag cube = MakeBlock(1);
  ImprintSegment(TopOf(cube), {0, 1, 1}, {1, 1 - kWidth, 1});
  const Tag triangle = SmallestFaceOf(cube);
  ASSERT_EQ(CountsOf(cube)[0], 7u);
  const ScopedOperation operation;
  FaceNarrowFeatureManager manager = SliverSearch(cube);
  EXPECT_THAT(FindSlivers(manager), ElementsAre(triangle));
}

TEST(FaceNarrowFeatures, NarrowAnnulusIsFoundByJoiningItsLoops) {
  const Tag cube = MakeBlock(1);
  const QK_VECTOR_t centre{0.5, 0.5, 1}, axis{0, 0, 1}, ref{1, 0, 0};
  ImprintCircle(TopOf(cube), centre, axis, ref, 0.2 + kWidth);
  ImprintCircle(TopOf(cube), centre, axis, ref, 0.2);
  const Tag annulus = SmallestFaceOf(cube);
  const Counts before = CountsOf(cube);
  const ScopedOperation operation;
  {
    ScopedMark search;
    FaceNarrowFeatureManager manager = SliverSearch(cube);
    EXPECT_THAT(FindSlivers(manager), ElementsAre(annulus));
    EXPECT_GT(CountsOf(cube)[2], before[2]);
    ASSERT_TRUE(search.RollBack());
  }
  EXPECT_EQ(CountsOf(cube), before);

  // Closing it zips the two circles into one.
  FaceNarrowFeatureManager manager = SliverSearch(cube);
  EXPECT_THAT(FindSlivers(manager), ElementsAre(annulus));
  EXPECT_EQ(manager.RemoveFeatures(), NarrowFeatureManager::kPassDone);
  EXPECT_THAT(manager.SliverRemovedFlags(), ElementsAre(true));
  EXPECT_EQ(CountsOf(cube)[0], before[0] - 1);
  EXPECT_EQ(CountsOf(cube)[1], before[1] - 1);
  EXPECT_THAT(FaultsOf(cube), IsEmpty());
}

TEST(FaceNarrowFeatures, BandAlongACylinderIsASliverAndIsRemoved) {
  constexpr double kRadius = 0.5;
  const Tag cylinder = MakeCylinder(kRadius, 1);
  const auto side = [&] {
    return FaceAt(cylinder, {kRadius * std::cos(3.0), kRadius * std::sin(3.0), 0.5});
  };
  SplitFace(side(), QK_direction_u, 1);
  SplitFace(side(), QK_direction_u, 1 + kWidth / kRadius);
  const Tag band = SmallestFaceOf(cylinder);
  const double volume = VolumeOf(cylinder);
  const ScopedOperation operation;
  FaceNarrowFeatureManager manager = SliverSearch(cylinder);
  EXPECT_THAT(FindSlivers(manager), ElementsAre(band));
  EXPECT_EQ(manager.RemoveFeatures(), NarrowFeatureManager::kPassDone);
  EXPECT_THAT(manager.SliverRemovedFlags(), ElementsAre(true));
  EXPECT_FALSE(IsAlive(band));
  EXPECT_THAT(FaultsOf(cylinder), IsEmpty());
  EXPECT_NEAR(VolumeOf(cylinder), volume, 1e-4);
}

// A needle 0.3 long and `kWidth` across its mouth, imprinted on the top of a unit cube.
Tag MakeNeedle() {
  const Tag cube = MakeBlock(1);
  const QK_VECTOR_t tip{0.5, 0.3, 1};
  ImprintSegment(TopOf(cube), {0.5 - kWidth / 2, 0, 1}, tip);
  ImprintSegment(FaceAt(cube, {0.2, 0.5, 1}), {0.5 + kWidth / 2, 0, 1}, tip);
  EXPECT_EQ(CountsOf(cube)[0], 7u);
  return cube;
}

TEST(FaceNarrowFeatures, NeedleIsASpikeWithBothSidesAndGoesWithItsFace) {
  const Tag cube = MakeNeedle();
  const ScopedOperation operation;
  FaceNarrowFeatureManager manager = SpikeSearch(cube);
  ASSERT_EQ(manager.FindFeatures(), NarrowFeatureManager::kPassDone);
  const std::vector<NarrowFeature> spikes = manager.SpikeFeatures();
  ASSERT_THAT(spikes, SizeIs(1));
  EXPECT_THAT(spikes[0].inward_edges, SizeIs(1));
  EXPECT_THAT(spikes[0].outward_edges, SizeIs(1));
  EXPECT_NEAR(spikes[0].Width(), kWidth, 0.05 * kWidth);

  // A notch in the face round it cannot be zipped; the needle face itself is a sliver.
  EXPECT_EQ(manager.RemoveFeatures(), NarrowFeatureManager::kPassDone);
  EXPECT_THAT(manager.SpikeRemovedFlags(), ElementsAre(false));
  EXPECT_EQ(CountsOf(cube)[0], 7u);
  FaceNarrowFeatureManager both = SpikeSearch(cube);
  both.narrow_faces_only = true;
  EXPECT_EQ(both.FindAndRemoveFeatures(), NarrowFeatureManager::kPassDone);
  // The notch goes with the needle, and is told gone when the removal ends.
  ASSERT_THAT(both.Features(), SizeIs(2));
  for (const NarrowFeature& feature : both.Features()) {
    EXPECT_EQ(feature.kind, feature.IsClosed() ? kFeatureConvex : kFeatureConcave);
    EXPECT_TRUE(feature.IsRemoved());
  }
  EXPECT_EQ(CountsOf(cube)[0], 6u);
  EXPECT_THAT(FaultsOf(cube), IsEmpty());
}

TEST(FaceNarrowFeatures, GivenSpikeIsTakenWhereTheSearchFindsIt) {
  const Tag cube = MakeNeedle();
  const Tag needle = SmallestFaceOf(cube);
  const ScopedOperation operation;
  Tags sides = EdgesOf(needle);
  std::erase_if(sides, [](Tag edge) { return LengthOf(edge) < 1e-3; });
  ASSERT_THAT(sides, SizeIs(2));
  const QMR_BODY_spikes_r_t given[] = {{1, sides.data(), kWidth}, {2, sides.data(), kWidth}};

  FaceNarrowFeatureManager manager = SliverSearch(cube);
  FaceNarrowFeatureManager::Places taken;
  manager.TakeSpikes(given, &taken);
  // One edge makes no spike.
  EXPECT_THAT(taken, ElementsAre(std::pair{1, 0}));
  ASSERT_THAT(manager.SpikeFeatures(), SizeIs(1));
  // The mouth of the needle itself is too short to tell which way its curves turn.
  FaceNarrowFeatureManager search = SpikeSearch(cube);
  ASSERT_EQ(search.FindFeatures(), NarrowFeatureManager::kPassDone);
  ASSERT_THAT(search.SpikeFeatures(), SizeIs(1));
  EXPECT_EQ(manager.SpikeFeatures()[0].AskFace(manager), search.SpikeFeatures()[0].AskFace(search));
}

TEST(FaceNarrowFeatures, GivenSliversAreMappedToTheFeaturesOfTheirOwnSearch) {
  const Tag first = MakeChamferedCube(kWidth), second = MakeChamferedCube(kWidth);
  const Tag chamfers[] = {SmallestFaceOf(first), SmallestFaceOf(second)};
  const ScopedOperation operation;
  FaceNarrowFeatureManager manager = SliverSearch(first);
  FaceNarrowFeatureManager::Places taken;
  manager.TakeSliverFaces({&chamfers[0], 1}, &taken);
  EXPECT_THAT(taken, ElementsAre(std::pair{0, 0}));
  // A manager that holds a feature already maps the next by the search of its own face.
  const Tag more[] = {TopOf(second), chamfers[1]};
  manager.TakeSliverFaces(more, &taken);
  EXPECT_THAT(taken, ElementsAre(std::pair{1, 1}));

  EXPECT_EQ(manager.RemoveFeatures(), NarrowFeatureManager::kPassDone);
  EXPECT_THAT(manager.SliverRemovedFlags(), ElementsAre(true, true));
  for (Tag cube : {first, second}) {
    EXPECT_EQ(CountsOf(cube), (Counts{6, 12, 8}));
    EXPECT_THAT(FaultsOf(cube), IsEmpty());
  }
}

TEST(FaceNarrowFeatures, SearchOfRealPartsChangesNothing) {
  const std::vector<std::string> models = {"solids/bracket.qx", "solids/pump-nut.qx",
                                           "solids/crank-arm.qx", "solids/bottle.qx",
                                           "solids/diode.qx"};
  SKIP_UNLESS_MODELS(models);
  for (const std::string& model : models) {
    SCOPED_TRACE(model);
    const Tag body = ReceiveModel(model);
    const std::string before = TextOf(body);
    const ScopedOperation operation;
    // Far below the size of their smallest faces.
    const double tolerance = 1e-7;
    for (const bool slivers : {true, false}) {
      FaceNarrowFeatureManager manager(body, tolerance, kNarrowAspectBound, kLatestVersion);
      manager.all_faces = !slivers;
      manager.narrow_faces_only = slivers;
      manager.collect_small_faces = manager.collect_compact_faces = slivers;
      EXPECT_EQ(manager.FindFeatures(), NarrowFeatureManager::kPassDone);
      EXPECT_THAT(manager.Features(), IsEmpty());
    }
    EXPECT_TRUE(TextOf(body) == before);
  }
}

// A rectangle imprinted on the top of a unit cube, from its corner at the middle of the top.
Tag ImprintRectangle(Tag cube, double x, double y) {
  const QK_VECTOR_t corners[] = {
      {0.5, 0.5, 1}, {0.5 + x, 0.5, 1}, {0.5 + x, 0.5 + y, 1}, {0.5, 0.5 + y, 1}};
  for (int i = 0; i < 4; ++i)
    ImprintSegment(FaceAt(cube, {0.1, 0.1, 1}), corners[i], corners[(i + 1) % 4]);
  return SmallestFaceOf(cube);
}

TEST(FaceNarrowFeatures, WholeFacesAreListedAsCompactOrSmall) {
  const ScopedOperation operation;
  {
    const Tag cube = MakeBlock(1);
    const Tag stub = ImprintRectangle(cube, 9e-4, 3e-3);
    FaceNarrowFeatureManager manager = SliverSearch(cube);
    manager.collect_compact_faces = true;
    ASSERT_EQ(manager.FindFeatures(), NarrowFeatureManager::kPassDone);
    std::vector<Tag> faces;
    std::vector<double> widths, sizes;
    manager.CompactFaceResults(faces, widths, sizes);
    ASSERT_THAT(faces, ElementsAre(stub));
    EXPECT_NEAR(widths[0], 9e-4, 1e-5);
    EXPECT_THAT(manager.Features(), IsEmpty());
  }
  for (const double radius : {1e-4, 2e-3}) {
    const Tag cube = MakeBlock(1);
    ImprintCircle(FaceAt(cube, {0.1, 0.1, 1}), {0.5, 0.5, 1}, {0, 0, 1}, {1, 0, 0}, radius);
    FaceNarrowFeatureManager manager(cube, kTolerance, kNarrowAspectBound, kLatestVersion);
    manager.all_faces = manager.narrow_faces_only = false;
    manager.collect_small_faces = true;
    ASSERT_EQ(manager.FindFeatures(), NarrowFeatureManager::kPassDone);
    std::vector<Tag> faces;
    std::vector<double> radii;
    manager.SmallFaceResults(faces, radii);
    if (radius > kTolerance) {
      EXPECT_THAT(faces, IsEmpty());
      continue;
    }
    ASSERT_THAT(faces, ElementsAre(SmallestFaceOf(cube)));
    EXPECT_NEAR(radii[0], radius, 0.05 * radius);
  }
}

// Faces whose edges cannot be asked end the search, keeping what was listed before them; the
// faces of the body are asked only when no faces are given. A search of every face that lists
// nothing takes the faces as they are, without asking.
TEST(FaceNarrowFeatures, ScreeningStopsWhereTheFacesOrTheirEdgesCannotBeAsked) {
  struct Case {
    const char* function;
    int passing;
    bool given_faces;
    bool every_face;
    int result;
    bool chamfer_found;
  };
  const Case cases[] = {
      {"QK_BODY_ask_faces", 0, false, false, NarrowFeatureManager::kPassFailed, false},
      {"QK_BODY_ask_faces", 0, true, false, NarrowFeatureManager::kPassDone, true},
      {"QK_FACE_ask_edges", 0, true, false, NarrowFeatureManager::kPassFailed, false},
      {"QK_FACE_ask_edges", 1, true, false, NarrowFeatureManager::kPassFailed, true},
      {"QK_FACE_ask_edges", 0, true, true, NarrowFeatureManager::kPassDone, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.function << " after " << c.passing);
    const Tag cube = MakeChamferedCube(kWidth);
    const Tag chamfer = SmallestFaceOf(cube);
    Tags faces = FacesOf(cube);
    std::erase(faces, chamfer);
    faces.insert(faces.begin(), chamfer);
    const ScopedOperation operation;
    FaceNarrowFeatureManager manager =
        c.given_faces
            ? FaceNarrowFeatureManager(faces, kTolerance, kNarrowAspectBound, kLatestVersion)
            : FaceNarrowFeatureManager(cube, kTolerance, kNarrowAspectBound, kLatestVersion);
    manager.all_faces = c.every_face;
    manager.collect_sliver_faces = !c.every_face;
    FailCallAfter(c.function, c.passing);
    EXPECT_EQ(manager.FindFeatures(), c.result);
    QK_DEBUG_inject_fault(nullptr);
    Tags slivers;
    std::vector<double> widths;
    manager.SliverResults(slivers, widths);
    if (c.chamfer_found)
      EXPECT_THAT(slivers, ElementsAre(chamfer));
    else
      EXPECT_THAT(slivers, IsEmpty());
  }
}

// Two edges of a small corner triangle meet at a vertex and are short enough to collapse.
struct ShortPair {
  Tag cube, triangle, edge_1, edge_2;
};
ShortPair MakeShortPair() {
  const Tag cube = MakeCubeWithCutCorner(kWidth);
  const Tag triangle = SmallestFaceOf(cube);
  const Tags edges = EdgesOf(triangle);
  return {cube, triangle, edges[0], edges[1]};
}

TEST(FaceNarrowFeatures, ShortEdgesAreJoinedByCollapseUnlessTheMergesFail) {
  const ScopedOperation operation;
  {
    const ShortPair pair = MakeShortPair();
    FaceNarrowFeatureManager manager = SliverSearch(pair.cube);
    EXPECT_TRUE(manager.JoinEdges(pair.edge_1, pair.edge_2, pair.triangle, kFeatureConvex, kWidth));
    EXPECT_FALSE(IsAlive(pair.edge_1));
    EXPECT_FALSE(IsAlive(pair.edge_2));
  }
  {
    const ShortPair pair = MakeShortPair();
    FaceNarrowFeatureManager manager = SliverSearch(pair.cube);
    FailCalls("QK_EDGE_euler_merge_vertices");
    EXPECT_FALSE(
        manager.JoinEdges(pair.edge_1, pair.edge_2, pair.triangle, kFeatureConvex, kWidth));
    QK_DEBUG_inject_fault(nullptr);
    EXPECT_TRUE(IsAlive(pair.edge_1));
    EXPECT_TRUE(IsAlive(pair.edge_2));
  }
  {
    // Edges that share no vertex, and edges of a solid, which are not laminar.
    const Tag cube = MakeBlock(1);
    const Tag top = TopOf(cube);
    const Tag near = EdgeNear(cube, {0.5, 0, 1}), far = EdgeNear(cube, {0.5, 1, 1});
    FaceNarrowFeatureManager manager = SliverSearch(cube);
    const Counts before = CountsOf(cube);
    EXPECT_FALSE(manager.JoinEdges(near, far, top, kFeatureConvex, kWidth));
    EXPECT_FALSE(
        manager.KnitTolerantEdges(near, EdgeNear(cube, {1, 0.5, 1}), top, kFeatureConcave, kWidth));
    EXPECT_EQ(CountsOf(cube), before);
  }
}

// On a faceted body the sides are knitted and the ends folded. Whatever the outcome, the body is
// left sound: closed up, or as it was.
TEST(FaceNarrowFeatures, FacetedChamferIsASliverAndItsRemovalLeavesTheBodySound) {
  const Tag cube = MakeChamferedCube(kWidth);
  const ScopedOperation operation;
  ASSERT_OK(ToQKApi::Topol::MakeFacetTopol({&cube, 1}, kTolerance, false, 0, true, 0.25, true, 0.25,
                                           false));
  const Counts before = CountsOf(cube);
  FaceNarrowFeatureManager manager = SliverSearch(cube);
  ASSERT_THAT(FindSlivers(manager), SizeIs(1));
  EXPECT_EQ(manager.RemoveFeatures(), NarrowFeatureManager::kPassDone);
  ASSERT_THAT(manager.SliverRemovedFlags(), SizeIs(1));
  if (!manager.SliverRemovedFlags()[0]) {
    EXPECT_EQ(CountsOf(cube), before);
  }
  EXPECT_THAT(FaultsOf(cube), IsEmpty());
  EXPECT_NEAR(VolumeOf(cube), 1, 1e-4);
}

// Unguarded by the check, the fold itself shows: each end edge is folded at its middle onto the
// edges slit open beside it, the sides are knitted, and the chamfer goes without changing the
// volume by more than its own sliver. The kernel's check then finds fins of one face that touch,
// which is why the guarded pass may undo it.
TEST(FaceNarrowFeatures, FacetedChamferIsFoldedAwayAtItsEnds) {
  const Tag cube = MakeChamferedCube(kWidth);
  const ScopedOperation operation;
  ASSERT_OK(ToQKApi::Topol::MakeFacetTopol({&cube, 1}, kTolerance, false, 0, true, 0.25, true, 0.25,
                                           false));
  const Tag chamfer = SmallestFaceOf(cube);
  FaceNarrowFeatureManager manager = SliverSearch(cube);
  manager.check_faults = false;
  ASSERT_THAT(FindSlivers(manager), ElementsAre(chamfer));
  const NarrowFeature found = manager.Features().at(0);
  ASSERT_THAT(found.TipMiddleEdges(), SizeIs(1));
  ASSERT_THAT(found.TailMiddleEdges(), SizeIs(1));
  EXPECT_EQ(manager.RemoveFeatures(), NarrowFeatureManager::kPassDone);
  EXPECT_THAT(manager.SliverRemovedFlags(), ElementsAre(true));
  EXPECT_FALSE(IsAlive(chamfer));
  EXPECT_EQ(CountsOf(cube)[0], 6u);
  EXPECT_NEAR(VolumeOf(cube), 1, 1e-8);
}

// On a faceted body a narrow face that runs on smoothly from its neighbour across one side, here
// at 10 degrees, is merged into that neighbour: the edges of that side go, and nothing is knitted.
TEST(FaceNarrowFeatures, FacetedBevelIsMergedIntoTheFaceThatItRunsOnFrom) {
  const double along_x = kWidth * std::sin(kPi / 18), along_y = kWidth * std::cos(kPi / 18);
  const Tag cube = MakeCubeCutAtAnEdge(along_x, along_y);
  const ScopedOperation operation;
  ASSERT_OK(ToQKApi::Topol::MakeFacetTopol({&cube, 1}, kTolerance, false, 0, true, 0.25, true, 0.25,
                                           false));
  const Tag bevel = SmallestFaceOf(cube);
  const Tag side = FaceAt(cube, {1, 0.5, 0.5});
  FaceNarrowFeatureManager manager = SliverSearch(cube);
  ASSERT_THAT(FindSlivers(manager), ElementsAre(bevel));
  EXPECT_EQ(manager.RemoveFeatures(), NarrowFeatureManager::kPassDone);
  EXPECT_THAT(manager.SliverRemovedFlags(), ElementsAre(true));
  EXPECT_FALSE(IsAlive(bevel));
  // The corners where the side met the bevel are left with two edges, and go with it: the body is
  // a cube again.
  EXPECT_EQ(CountsOf(cube), (Counts{6, 12, 8}));
  EXPECT_THAT(FaultsOf(cube), IsEmpty());
  EXPECT_NEAR(VolumeOf(cube), 1, 1e-9);
  EXPECT_NEAR(AreaOf(side), 1 - along_y + kWidth, 1e-9);
}

// Holds one feature that a caller describes, on a face that it names.
class GivenFeatureManager : public FaceNarrowFeatureManager {
 public:
  GivenFeatureManager(Tag body, Tag face, NarrowFeature feature)
      : FaceNarrowFeatureManager(body, kTolerance, kNarrowAspectBound, kLatestVersion),
        face_(face) {
    feature.index = 0;
    features_.push_back(std::move(feature));
  }
  bool FeatureFace(int, Tag& face) const override {
    face = face_;
    return true;
  }

 private:
  Tag face_;
};

// A faceted prism 1 high over an outline in z = 0, 10 long, that leaves its tip at the origin along
// y > 0 and comes back along y < 0. Its top is closed as one narrow feature: the first three edges
// of the outline and the last three are its sides, and those between lie across its tail.
struct NarrowTop {
  const char* name;
  std::vector<QK_VECTOR_t> outline;
  bool closes;
};

class ZipOfANarrowTop : public testing::TestWithParam<NarrowTop> {};

const std::vector<QK_VECTOR_t> kPointedTopOutline = {
    {0, 0, 0}, {1, 4e-4, 0}, {5, 1.9e-3, 0}, {10, 0, 0}, {5, -1.9e-3, 0}, {1, -4e-4, 0}};

// The sides of the first two are 8e-4 apart at x = 1 but 3.8e-3 at x = 5, so that only the pair at
// the tip is within the tolerance and the knit cannot take the face away; the second has an edge
// across its tail. The sides of the last are 8e-4 apart all along, with their vertices at different
// places, so that the walk splits edges on both sides to pair them.
INSTANTIATE_TEST_SUITE_P(
    FaceNarrowFeatures, ZipOfANarrowTop,
    testing::Values(
        NarrowTop{"StopsShortOfAPointedTail", kPointedTopOutline, false},
        NarrowTop{"StopsShortOfATailEdge",
                  {{0, 0, 0},
                   {1, 4e-4, 0},
                   {5, 1.9e-3, 0},
                   {10, 1e-4, 0},
                   {10, -1e-4, 0},
                   {5, -1.9e-3, 0},
                   {1, -4e-4, 0}},
                  false},
        NarrowTop{"KnitsSidesWhoseVerticesDoNotFace",
                  {{0, 0, 0}, {1, 4e-4, 0}, {5, 4e-4, 0}, {10, 0, 0}, {6, -4e-4, 0}, {2, -4e-4, 0}},
                  true}),
    [](const testing::TestParamInfo<NarrowTop>& info) { return info.param.name; });

// The prism over the outline, with planes for faces.
Tag MakePrismOver(const std::vector<QK_VECTOR_t>& outline) {
  const int n = static_cast<int>(outline.size());
  std::vector<QK_VECTOR_t> corners;
  std::vector<std::vector<int>> faces(2);
  for (int i = 0; i < n; ++i) {
    corners.push_back(outline[i]);
    faces[0].push_back(i);
    faces[1].push_back(i + n);
    faces.push_back({i, (i + 1) % n, (i + 1) % n + n, i + n});
  }
  for (const QK_VECTOR_t& corner : outline) corners.push_back({corner.x, corner.y, 1});
  return MakeConvexPolyhedron(corners, faces);
}

// Its top as the one narrow feature, 8e-4 wide.
NarrowFeature NarrowTopOf(Tag prism, const std::vector<QK_VECTOR_t>& outline) {
  const int n = static_cast<int>(outline.size());
  Tags edges;  // Round the top from the tip.
  for (int i = 0; i < n; ++i) {
    const QK_VECTOR_t& p = outline[i];
    const QK_VECTOR_t& q = outline[(i + 1) % n];
    edges.push_back(EdgeNear(prism, {(p.x + q.x) / 2, (p.y + q.y) / 2, 1}));
  }
  const Tags outward(edges.begin(), edges.begin() + 3), inward(edges.end() - 3, edges.end());
  const Tags across(edges.begin() + 3, edges.end() - 3);
  NarrowFeature feature(kLatestVersion);
  EXPECT_TRUE(feature.SetFromSides({}, across, inward, outward, 8e-4));
  EXPECT_TRUE(feature.IsClosed());
  feature.kind = kFeatureConvex;
  return feature;
}

TEST_P(ZipOfANarrowTop, ClosesTheFaceOrLeavesItAsItWas) {
  const std::vector<QK_VECTOR_t>& outline = GetParam().outline;
  const Tag prism = MakePrismOver(outline);
  const ScopedOperation operation;
  ASSERT_OK(ToQKApi::Topol::MakeFacetTopol({&prism, 1}, kTolerance, false, 0, true, 0.25, true,
                                           0.25, false));
  const Tag top = FaceAt(prism, {5, 0, 1});
  NarrowFeature feature = NarrowTopOf(prism, outline);
  const Counts before = CountsOf(prism);
  const double volume = VolumeOf(prism);

  GivenFeatureManager manager(prism, top, std::move(feature));
  manager.check_faults = false;
  EXPECT_EQ(manager.RemoveFeatures(), NarrowFeatureManager::kPassDone);
  EXPECT_EQ(manager.Features()[0].IsRemoved(), GetParam().closes);
  EXPECT_THAT(FaultsOf(prism), IsEmpty());
  EXPECT_NEAR(VolumeOf(prism), volume, 1e-9);
  if (GetParam().closes) {
    EXPECT_FALSE(IsAlive(top));
    // Two splits on each side make five pairs, and each pair is now one edge.
    EXPECT_EQ(CountsOf(prism), (Counts{before[0] - 1, before[1] - 1, before[2]}));
  } else {
    EXPECT_EQ(CountsOf(prism), before);
    Tag surf;
    ASSERT_OK(ToQKApi::Face::AskSurf(top, surf));
    EXPECT_NE(surf, kNullTag);
  }
}

// Without the removal pass round it, a zip that knits the pair at the tip but cannot take the face
// away undoes what it did: the top keeps its edges and its surface.
TEST(FaceNarrowFeatures, ZipThatFailsUndoesItselfOutsideThePass) {
  const Tag prism = MakePrismOver(kPointedTopOutline);
  const ScopedOperation operation;
  ASSERT_OK(ToQKApi::Topol::MakeFacetTopol({&prism, 1}, kTolerance, false, 0, true, 0.25, true,
                                           0.25, false));
  const Tag top = FaceAt(prism, {5, 0, 1});
  NarrowFeature feature = NarrowTopOf(prism, kPointedTopOutline);
  const Counts before = CountsOf(prism);

  GivenFeatureManager manager(prism, top, feature);
  manager.check_faults = false;
  feature.index = 0;
  EXPECT_FALSE(feature.Remove(manager));
  EXPECT_EQ(CountsOf(prism), before);
  Tag surf;
  ASSERT_OK(ToQKApi::Face::AskSurf(top, surf));
  EXPECT_NE(surf, kNullTag);
  EXPECT_THAT(FaultsOf(prism), IsEmpty());
}

const std::vector<QK_VECTOR_t> kMeshTailOutline{{0, 0, 0},      {1, 4e-4, 0},  {5, 4e-4, 0},
                                                {10, 4e-4, 0},  {10, -4e-4, 0}, {5, -4e-4, 0},
                                                {1, -4e-4, 0}};

// Gives the face across the tail of the prism over kMeshTailOutline a mesh, which has a vertex where
// the halves of the tail's top edge will meet, for their polylines to end at.
void MeshTheTail(Tag prism) {
  const Tag tail = FaceAt(prism, {10, 0, 0.5});
  const QK_VECTOR_t corners[] = {
      {10, -4e-4, 0}, {10, 4e-4, 0}, {10, 4e-4, 1}, {10, 0, 1}, {10, -4e-4, 1}};
  const int facets[] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
  const QK_MESH_sf_t form{5, corners, 3, facets};
  Tag mesh = kNullTag;
  ASSERT_OK(QK_MESH_create(&form, &mesh));
  QKReplaceSurfsOptions options = QK_FACE_replace_surfs_o_default();
  const QK_LOGICAL_t with = QK_LOGICAL_true;
  ASSERT_OK(ToQKApi::Face::ReplaceSurfs({&tail, 1}, {&mesh, 1}, {&with, 1}, kTolerance, options,
                                        false, true, false));
  ASSERT_THAT(FaultsOf(prism), IsEmpty());
}

// The same top, closed across a tail edge whose face beyond is a mesh while the rest of the prism
// keeps its planes. The tail edge is halved, each half is slit open from its corner and the corners
// are drawn to the middle, and the sides are knitted.
TEST(FaceNarrowFeatures, ZipsATailEdgeThatBordersAMesh) {
  const Tag prism = MakePrismOver(kMeshTailOutline);
  const ScopedOperation operation;
  MeshTheTail(prism);
  const Tag top = FaceAt(prism, {5, 0, 1});
  const double volume = VolumeOf(prism);

  GivenFeatureManager manager(prism, top, NarrowTopOf(prism, kMeshTailOutline));
  EXPECT_EQ(manager.RemoveFeatures(), NarrowFeatureManager::kPassDone);
  EXPECT_TRUE(manager.Features()[0].IsRemoved());
  EXPECT_FALSE(IsAlive(top));
  EXPECT_THAT(FaultsOf(prism), IsEmpty());
  // The three pairs of sides are one edge each, on the middle line, and the corners of the tail
  // have gone into the vertex between its halves, which holds where they were.
  EXPECT_EQ(CountsOf(prism), (Counts{8, 17, 11}));
  for (const double x : {0.0, 1.0, 5.0, 10.0}) {
    const Tag vertex = VertexNear(prism, {x, 0, 1});
    EXPECT_THAT(PositionOf(vertex), FieldsAre(x, DoubleNear(0, 1e-12), 1)) << x;
    EXPECT_GT(PrecisionOf(vertex), 4e-4) << x;
  }
  // Measured over edges tolerant to 8.4e-4, the volume moves by about a thousandth.
  EXPECT_NEAR(VolumeOf(prism), volume, 2 * kTolerance * volume);
}

// From the imprint of a point on an edge on, the second inquiry of an edge's precision is refused.
void RefuseSecondPrecisionAfterAnImprint() {
  QK_DEBUG_fault_t fault = QK_DEBUG_fault_default();
  fault.function = "QK_EDGE_imprint_point";
  fault.callback = [](void*) {
    QK_DEBUG_fault_t then = QK_DEBUG_fault_default();
    then.function = "QK_EDGE_ask_precision";
    then.n_calls_before = 1;
    then.code = QK_ERROR_failed;
    QK_DEBUG_inject_fault(&then);
  };
  QK_DEBUG_inject_fault(&fault);
}

// A tolerant tail edge is slit open without copies of its curve, once its precision is known. When
// the kernel will not give that, the closing fails and the prism is left as it was.
TEST(FaceNarrowFeatures, ZipsATolerantTailEdgeWhosePrecisionIsKnown) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    const Tag prism = MakePrismOver(kMeshTailOutline);
    const ScopedOperation operation;
    MeshTheTail(prism);
    ASSERT_OK(ToQKApi::Edge::SetPrecision(EdgeNear(prism, {10, 0, 1}), 1e-6, false));
    const Tag top = FaceAt(prism, {5, 0, 1});
    const std::string before = TextOf(prism);

    GivenFeatureManager manager(prism, top, NarrowTopOf(prism, kMeshTailOutline));
    if (refused) RefuseSecondPrecisionAfterAnImprint();
    EXPECT_EQ(manager.RemoveFeatures(), NarrowFeatureManager::kPassDone);
    QK_DEBUG_inject_fault(nullptr);
    EXPECT_EQ(manager.Features()[0].IsRemoved(), !refused);
    EXPECT_EQ(IsAlive(top), refused);
    EXPECT_THAT(FaultsOf(prism), IsEmpty());
    if (refused) {
      EXPECT_EQ(TextOf(prism), before);
    }
  }
}

}  // namespace
}  // namespace qmr
