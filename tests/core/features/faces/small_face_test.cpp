#include "core/features/faces/small_face_finder.h"
#include "core/features/faces/small_face_removal.h"
#include "core/features/tiny_feature_attrib.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/topol.h"
#include "tests/core/features/small_models.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/flat_sheets.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr double kTolerance = 1e-3, kCut = 1e-4;

Tag TriangleOf(Tag body, double cut = kCut) {
  return FaceAt(body, {1 - cut / 3, 1 - cut / 3, 1 - cut / 3});
}

// Gives the vertical edge at the cut corner a spoke of that length below the cut.
void ShortenSpoke(Tag body, double cut, double length) {
  Tag vertex, piece;
  ASSERT_OK(ToQKApi::Edge::ImprintPosition(EdgeNear(body, {1, 1, 0.5}),
                                           Vector3(1, 1, 1 - cut - length), vertex, piece));
}

struct Probe {
  const char* name;
  Tag (*make)();
  bool small;
};

// A disc imprinted on the top of a unit cube.
template <int kMicrons>
Tag CubeWithDisc() {
  const Tag cube = MakeBlock(1);
  ImprintCircle(FaceAt(cube, {0.5, 0.5, 1}), {0.5, 0.5, 1}, {0, 0, 1}, {1, 0, 0}, kMicrons * 1e-6);
  return cube;
}

class SmallFaceTest : public testing::TestWithParam<Probe> {
 protected:
  ScopedOperation operation_;
};

TEST_P(SmallFaceTest, TellsFacesThatFitTheBall) {
  const Tag body = GetParam().make();
  std::vector<Tag> found;
  std::vector<double> sizes;
  std::map<int, int> places;
  SmallFaceFinder(body, kTolerance, kLatestVersion).FindSmallFaces(found, sizes, &places);
  if (!GetParam().small) {
    EXPECT_THAT(found, IsEmpty());
    return;
  }
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(sizes[0], AreaOf(found[0]), 1e-15);
  EXPECT_EQ(places.size(), 1u);
  EXPECT_TRUE(TinyFeatureFaceAttrib(found[0]).IsSmall());
  for (Tag edge : EdgesOf(found[0]))
    EXPECT_THAT(TinyFeatureEdgeAttrib(edge).AskSmallFaces(), ElementsAre(found[0]));
}

INSTANTIATE_TEST_SUITE_P(
    Faces, SmallFaceTest,
    testing::Values(
        Probe{"CutCorner", [] { return MakeCubeWithCutCorner(kCut); }, true},
        Probe{"LargeCut", [] { return MakeCubeWithCutCorner(3 * kTolerance); }, false},
        Probe{"TinyDisc", CubeWithDisc<100>, true}, Probe{"WideDisc", CubeWithDisc<2000>, false},
        Probe{"Chamfer",
              [] {
                return MakePrism({{0, 0}, {1, 0}, {1, 1 - kCut}, {1 - kCut, 1}, {0, 1}}, 1);
              },
              false}),
    [](const auto& info) { return info.param.name; });

TEST(SmallFacePreFilter, MeasuresAcrossTheFace) {
  ScopedOperation operation;
  // Corners 1.2 t apart pass; a square whose diagonal is 2.12 t does not.
  EXPECT_TRUE(SmallFacePreFilter(FacesOf(MakeRectangle(1.2e-3, 1.2e-3))[0], kTolerance));
  EXPECT_FALSE(SmallFacePreFilter(FacesOf(MakeRectangle(1.5e-3, 1.5e-3))[0], kTolerance));
  bool small;
  double size;
  EXPECT_OK(IsFaceSmall(FacesOf(MakeRectangle(1.5e-3, 1.5e-3))[0], kTolerance, small, size));
  EXPECT_FALSE(small);
}

class RemoveSmallFaceTest : public testing::TestWithParam<int> {
 protected:
  ScopedOperation operation_{GetParam()};
};

TEST_P(RemoveSmallFaceTest, CollapsesACutCornerToOneVertex) {
  const Tag cube = MakeCubeWithCutCorner(kCut);
  Tag vertex = kNullTag;
  ASSERT_EQ(RemoveSmallFace(TriangleOf(cube), GetParam(), kTolerance, true, &vertex), 0);
  EXPECT_EQ(CountsOf(cube), (Counts{6, 12, 8}));
  EXPECT_THAT(FaultsOf(cube), IsEmpty());
  EXPECT_NEAR(VolumeOf(cube), 1, 1e-8);
  if (GetParam() == kLatestVersion) {
    ASSERT_NE(vertex, kNullTag);
    EXPECT_LE(PrecisionOf(vertex), kTolerance + 1e-8);
  }
}

TEST_P(RemoveSmallFaceTest, RemovesAnImprintedDiscWithItsHole) {
  const Tag cube = CubeWithDisc<100>();
  ASSERT_EQ(CountsOf(cube)[0], 7u);
  const Tag disc = FaceAt(cube, {0.5, 0.5, 1});
  ASSERT_EQ(RemoveSmallFace(disc, GetParam(), kTolerance, true), 0);
  EXPECT_EQ(CountsOf(cube), (Counts{6, 12, 8}));
  EXPECT_THAT(LoopsOf(FaceAt(cube, {0.5, 0.5, 1})), testing::SizeIs(1));
  EXPECT_THAT(FaultsOf(cube), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Versions, RemoveSmallFaceTest, testing::Values(kLatestVersion, 270000));

TEST(RemoveSmallFace, RefusesWhatItCannotCollapseAndChangesNothing) {
  ScopedOperation operation;
  // A spoke shorter than twice the tolerance stops a careful removal.
  const Tag cube = MakeCubeWithCutCorner(kCut);
  ShortenSpoke(cube, kCut, 1.5e-3);
  const Counts before = CountsOf(cube);
  EXPECT_EQ(RemoveSmallFace(TriangleOf(cube), kLatestVersion, kTolerance, true),
            QK_ERROR_cannot_remove);
  EXPECT_EQ(CountsOf(cube), before);
  // A face with a hole is no collapse; nor is the only face of a body.
  const Tag washer = MakeDisc(1e-4);
  ImprintCircle(FacesOf(washer)[0], {}, {0, 0, 1}, {1, 0, 0}, 5e-5);
  for (Tag face : FacesOf(washer)) {
    if (LoopsOf(face).size() == 2) {
      EXPECT_EQ(RemoveSmallFace(face, kLatestVersion, kTolerance, false), QK_ERROR_cannot_remove);
    }
  }
  EXPECT_EQ(RemoveSmallFace(FacesOf(MakeDisc(1e-4))[0], kLatestVersion, kTolerance, false),
            QK_ERROR_cannot_remove);
}

TEST(RemoveSmallFace, UndoesACollapseWhoseVertexCannotTakeItsBall) {
  // Before 33.0 there is no second try at the precision, and a spoke shorter than the tolerance
  // stands in the way of the first.
  constexpr int kVersion = 300000;
  ScopedOperation operation(kVersion);
  const Tag cube = MakeCubeWithCutCorner(kCut);
  ShortenSpoke(cube, kCut, 5e-4);
  const Counts before = CountsOf(cube);
  EXPECT_NE(RemoveSmallFace(TriangleOf(cube), kVersion, kTolerance, false), 0);
  EXPECT_EQ(CountsOf(cube), before);
  EXPECT_THAT(FaultsOf(cube), IsEmpty());
}

// The collapse refuses a face whose body it cannot ask for, and answers the kernel's own code when
// it cannot ask for the face's loops or precisions. Either way nothing changes.
TEST(RemoveSmallFace, AnswersAFailedInquiryAndChangesNothing) {
  constexpr int kVersion = 320000;  // The collapse, whatever the class of the face.
  struct Case {
    const char* call;
    int code;
  };
  for (const Case& c : {Case{"QK_FACE_ask_body", QK_ERROR_cannot_remove},
                        Case{"QK_FACE_ask_loops", QK_ERROR_failed},
                        Case{"QK_VERTEX_ask_precision", QK_ERROR_failed}}) {
    SCOPED_TRACE(c.call);
    ScopedOperation operation(kVersion);
    const Tag cube = MakeCubeWithCutCorner(kCut);
    const Tag triangle = TriangleOf(cube);
    const Counts before = CountsOf(cube);
    FailCalls(c.call);
    const int code = RemoveSmallFace(triangle, kVersion, kTolerance, true);
    QK_DEBUG_inject_fault(nullptr);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(CountsOf(cube), before);
    EXPECT_TRUE(IsAlive(triangle));
  }
}

// A triangle cut off the corner of the top of a unit cube, and the whole cube then faceted: the
// triangle and the top lie in one plane on meshes of their own.
Tag MakeFacetedCubeWithCornerTriangle() {
  const Tag cube = MakeBlock(1);
  const QK_VECTOR_t from{1 - kCut, 1, 1}, to{1, 1 - kCut, 1};
  const Tag line = MakeLine(from, to);
  EXPECT_OK(
      ToQKApi::Face::ImprintCurve(FaceAt(cube, {0.5, 0.5, 1}), line, {0, std::hypot(kCut, kCut)}));
  EXPECT_OK(ToQKApi::Topol::MakeFacetTopol({&cube, 1}, kTolerance, false, 0, true, 0.25, true, 0.25,
                                           false));
  return cube;
}

// A mesh face goes by deleting its edge to a smooth neighbour; when the kernel keeps that edge, the
// face is not removed, whatever the kernel answered.
TEST(RemoveSmallFace, OfAMeshIsRemovedOnlyWhenItsSmoothEdgeGoes) {
  ScopedOperation operation;
  const Tag cube = MakeFacetedCubeWithCornerTriangle();
  const Tag triangle = FaceAt(cube, {1 - kCut / 4, 1 - kCut / 4, 1});
  ASSERT_EQ(FacesOf(cube).size(), 7u);
  const Counts before = CountsOf(cube);
  const int code = RemoveSmallFace(triangle, kLatestVersion, kTolerance, false);
  EXPECT_EQ(code == 0, !IsAlive(triangle));
  if (code != 0) {
    EXPECT_EQ(CountsOf(cube), before);
  }
  EXPECT_THAT(FaultsOf(cube), IsEmpty());
}

// When its edges cannot be measured, a mesh face is offered to the kernel at its first edge. Here
// that is an open edge, which the kernel leaves and answers 0 for.
TEST(RemoveSmallFace, OfAMeshIsNotRemovedWhenTheKernelKeepsItsEdge) {
  ScopedOperation operation;
  const Tag sheet = MakeFlatSheet(
      {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 0}, {1 + kCut, 0.5}, {1, 1}}}, /*one_plane=*/true);
  ASSERT_OK(ToQKApi::Topol::MakeFacetTopol({&sheet, 1}, kTolerance, false, 0, true, 0.25, true,
                                           0.25, false));
  const Tag triangle = FaceAt(sheet, {1 + kCut / 4, 0.5, 0});
  ASSERT_THAT(FacesOf(EdgesOf(triangle)[0]), testing::SizeIs(1));
  const Counts before = CountsOf(sheet);
  FailCalls("QK_CURVE_find_length");
  const int code = RemoveSmallFace(triangle, kLatestVersion, kTolerance, false);
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_EQ(code, QK_ERROR_cannot_remove);
  EXPECT_TRUE(IsAlive(triangle));
  EXPECT_EQ(CountsOf(sheet), before);
}

TEST(RemoveSmallFaces, RemovesWhatTheFinderFound) {
  ScopedOperation operation(150000);
  const Tag cube = MakeCubeWithCutCorner(kCut);
  const SmallFaceFinder finder(cube, kTolerance, 150000);
  std::vector<Tag> faces;
  std::vector<double> sizes;
  finder.FindSmallFaces(faces, sizes);
  std::vector<bool> removed;
  ASSERT_EQ(finder.RemoveSmallFaces(faces, sizes, removed, false), 0);
  EXPECT_THAT(removed, ElementsAre(true));
  EXPECT_EQ(CountsOf(cube), (Counts{6, 12, 8}));
}

TEST(SortSmallFacesBySize, GivesPlacesSmallestFirst) {
  std::vector<int> order;
  EXPECT_TRUE(SortSmallFacesBySize({3e-8, 1e-8, 2e-8}, order));
  EXPECT_THAT(order, ElementsAre(1, 2, 0));
  EXPECT_TRUE(SortSmallFacesBySize({}, order));
  EXPECT_THAT(order, IsEmpty());
}

}  // namespace
}  // namespace qmr
