// The regions that the loops of a face bound, and cutting faces apart.
#include "core/algo/face/loop_nesting.h"
#include "core/algo/face/region_separation.h"
#include "core/algo/topology/face_split.h"
#include "core/frame/version.h"
#include "core/kernel/face.h"
#include "core/kernel/loop.h"
#include "core/kernel/surf.h"
#include "core/kernel/vertex.h"
#include "core/math/geometry/slab_box.h"
#include "qk/surf_forms.h"
#include "qk/topology.h"
#include "tests/support/builders.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

using Corners = std::vector<QK_VECTOR_t>;

Corners Square(double x, double y, double size) {
  return {{x, y, 0}, {x + size, y, 0}, {x + size, y + size, 0}, {x, y + size, 0}};
}

// A flat sheet of one face whose loops run through the corners as given, counter-clockwise for an
// outline and clockwise for a hole.
Tag MakeFaceWithLoops(const std::vector<Corners>& loops) {
  BodyBuilder builder;
  std::vector<BodyBuilder::Loop> described;
  for (const Corners& corners : loops) {
    std::vector<int> vertices;
    for (const QK_VECTOR_t& corner : corners) vertices.push_back(builder.AddVertex(corner));
    described.push_back(builder.Through(vertices));
  }
  builder.AddFace(MakePlane(FrameAt({0, 0, 0})), true, described);
  return FacesOf(builder.Build(/*solid=*/false))[0];
}

Corners Reversed(Corners corners) {
  std::ranges::reverse(corners);
  return corners;
}

// The loop of the face that runs through the corner.
Tag LoopAt(Tag face, const QK_VECTOR_t& corner) {
  const Tag vertex = VertexNear(face, corner);
  for (Tag loop : LoopsOf(face)) {
    if (std::ranges::count(VerticesOf(loop), vertex) > 0) return loop;
  }
  return kNullTag;
}

// A sheet on a cylinder of radius 1 about z, between rings at the heights, which come in pairs
// from the bottom of each band to its top. The rings are given in the order that they are listed.
// With a `hole_height`, a window 0.2 high and wide is cut round that height at the angle 0.
Tag MakeBands(const std::vector<double>& heights, const std::vector<int>& listed,
              std::optional<double> hole_height = std::nullopt) {
  BodyBuilder builder;
  std::vector<BodyBuilder::Loop> loops;
  for (int i : listed) {
    const int ring = builder.AddEdge(QK_BODY_no_vertex, QK_BODY_no_vertex,
                                     MakeCircle(FrameAt({0, 0, heights[i]}), 1));
    loops.push_back({BodyBuilder::Use(ring, /*positive=*/i % 2 == 0)});
  }
  if (hole_height) {
    // Clockwise as seen from outside: over the top towards +y, down, back and up.
    const double low = *hole_height - 0.1, high = *hole_height + 0.1, a = 0.1;
    const auto at = [](double angle, double z) {
      return QK_VECTOR_t{std::cos(angle), std::sin(angle), z};
    };
    const int tl = builder.AddVertex(at(-a, high)), tr = builder.AddVertex(at(a, high));
    const int br = builder.AddVertex(at(a, low)), bl = builder.AddVertex(at(-a, low));
    builder.AddEdge(tl, tr, MakeCircle(FrameAt({0, 0, high}), 1));
    builder.AddEdge(br, bl, MakeCircle({{0, 0, low}, {0, 0, -1}, {1, 0, 0}}, 1));
    loops.push_back(builder.Through({tl, tr, br, bl}));
  }
  const QK_CYL_sf_t form{FrameAt({0, 0, 0}), 1};
  Tag cylinder = 0;
  EXPECT_OK(QK_CYL_create(&form, &cylinder));
  builder.AddFace(cylinder, true, loops);
  return FacesOf(builder.Build(/*solid=*/false))[0];
}

double HeightOf(Tag loop) { return MiddleOf(EdgesOf(loop)[0]).z; }

std::vector<double> HeightsOf(const std::vector<Tag>& loops) {
  std::vector<double> heights;
  for (Tag loop : loops) heights.push_back(HeightOf(loop));
  return heights;
}

Tag FaceOfCorner(Tag body, const QK_VECTOR_t& corner) {
  return FacesOf(VertexNear(body, corner))[0];
}

class Regions : public testing::TestWithParam<int> {
 protected:
  // The faces, though no longer the body: its one shell now falls apart.
  static void ExpectSoundFaces(Tag face, const std::vector<Tag>& new_faces) {
    EXPECT_THAT(FaultsOf(face), IsEmpty());
    for (Tag region : new_faces) EXPECT_THAT(FaultsOf(region), IsEmpty());
  }

  ScopedOperation operation_{GetParam()};
};

// Two outer loops, each with a hole; the versions classify by the kernel's loop types, by nesting
// in the parameter plane, and move the holes by containment or by their parents.
TEST_P(Regions, SeparatesTwoOutlinesWithTheirHoles) {
  const Corners left = Square(0, 0, 3), right = Square(5, 0, 3);
  const Tag face =
      MakeFaceWithLoops({left, Reversed(Square(6, 1, 1)), right, Reversed(Square(1, 1, 1))});
  const Tag body = Ask(QK_FACE_ask_body, face);
  std::vector<Tag> new_faces, suspect;
  ASSERT_TRUE(SeparateFaceRegions(face, GetParam(), new_faces, suspect));
  EXPECT_THAT(suspect, IsEmpty());
  ASSERT_EQ(new_faces.size(), 1u);
  for (Tag region : {face, new_faces[0]}) {
    ASSERT_EQ(LoopsOf(region).size(), 2u);
    EXPECT_NEAR(AreaOf(region), 8, 1e-9);
  }
  // Each hole is with the outline round it.
  EXPECT_EQ(FaceOfCorner(body, {1, 1, 0}), FaceOfCorner(body, {0, 0, 0}));
  EXPECT_EQ(FaceOfCorner(body, {6, 1, 0}), FaceOfCorner(body, {5, 0, 0}));
  EXPECT_NE(FaceOfCorner(body, {0, 0, 0}), FaceOfCorner(body, {5, 0, 0}));
  ExpectSoundFaces(face, new_faces);
}

TEST_P(Regions, LeavesAFaceOfOneRegionAlone) {
  const Tag face = MakeFaceWithLoops({Square(0, 0, 4), Reversed(Square(1, 1, 1))});
  std::vector<Tag> new_faces{1}, suspect{1};
  ASSERT_TRUE(SeparateFaceRegions(face, GetParam(), new_faces, suspect));
  EXPECT_THAT(new_faces, IsEmpty());
  EXPECT_THAT(suspect, IsEmpty());
  EXPECT_EQ(LoopsOf(face).size(), 2u);
}

TEST_P(Regions, CutsFourWindingLoopsIntoTwoBands) {
  const Tag face = MakeBands({0, 1, 2, 3}, {3, 0, 2, 1});
  std::vector<Tag> new_faces, suspect;
  ASSERT_TRUE(SeparateFaceRegions(face, GetParam(), new_faces, suspect));
  ASSERT_EQ(new_faces.size(), 1u);
  EXPECT_THAT(HeightsOf(LoopsOf(face)), UnorderedElementsAre(0, 1));
  EXPECT_THAT(HeightsOf(LoopsOf(new_faces[0])), UnorderedElementsAre(2, 3));
  EXPECT_NEAR(AreaOf(new_faces[0]), kTwoPi, 1e-6);
  ExpectSoundFaces(face, new_faces);
}

// Between 33.0.4 and 33.1.0 the bands were numbered among the loops, and such a face came apart.
TEST(RegionSeparation, MovesAHoleWithItsBand) {
  for (int version : {kLatestVersion, Release(33, 0)}) {
    ScopedOperation operation(version);
    const Tag face = MakeBands({0, 1, 2, 3}, {0, 1, 2, 3}, 2.5);
    std::vector<Tag> new_faces, suspect;
    ASSERT_TRUE(SeparateFaceRegions(face, version, new_faces, suspect));
    ASSERT_EQ(new_faces.size(), 1u);
    EXPECT_EQ(LoopsOf(face).size(), 2u);
    EXPECT_EQ(LoopsOf(new_faces[0]).size(), 3u);
    EXPECT_NEAR(AreaOf(new_faces[0]), kTwoPi - 0.2 * 0.2, 1e-6);
    EXPECT_THAT(FaultsOf(face), IsEmpty());
    EXPECT_THAT(FaultsOf(new_faces[0]), IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, Regions,
                         testing::Values(kLatestVersion, Release(33, 0, 4), Release(33, 0)));

TEST(LoopNesting, AlternatesRegionsAndHolesFourDeep) {
  ScopedOperation operation;
  const Tag face = MakeFaceWithLoops(
      {Reversed(Square(2, 2, 4)), Square(0, 0, 8), Reversed(Square(3, 3, 1)), Square(1, 1, 6)});
  const Tag outer = LoopAt(face, {0, 0, 0}), hole = LoopAt(face, {1, 1, 0}),
            island = LoopAt(face, {2, 2, 0}), inner_hole = LoopAt(face, {3, 3, 0});
  LoopRoles roles;
  ASSERT_TRUE(AnalyseLoopNesting(face, kLatestVersion, roles));
  EXPECT_THAT(roles.outer, UnorderedElementsAre(outer, island));
  EXPECT_THAT(roles.inner, UnorderedElementsAre(hole, inner_hole));
  EXPECT_THAT(roles.winding, IsEmpty());
  EXPECT_EQ(roles.parent, (std::map<Tag, Tag>{{hole, outer}, {inner_hole, island}}));
}

TEST(LoopNesting, SortsWindingLoopsAcrossThePeriod) {
  ScopedOperation operation;
  const Tag face = MakeBands({0, 1}, {1, 0});
  LoopRoles roles;
  ASSERT_TRUE(AnalyseLoopNesting(face, kLatestVersion, roles));
  EXPECT_THAT(HeightsOf(roles.winding), ElementsAre(0, 1));
  EXPECT_THAT(roles.outer, IsEmpty());
  EXPECT_THAT(roles.inner, IsEmpty());

  std::vector<Tag> odd = {roles.winding[0], roles.winding[1], roles.winding[0]};
  const std::vector<Tag> before = odd;
  EXPECT_FALSE(SortWindingLoops(odd));
  EXPECT_EQ(odd, before);
}

TEST(LoopNesting, PutsAHoleBetweenWindingLoopsInTheirBand) {
  ScopedOperation operation;
  const Tag face = MakeBands({0, 1}, {1, 0}, 0.5);
  LoopRoles roles;
  ASSERT_TRUE(AnalyseLoopNesting(face, kLatestVersion, roles));
  ASSERT_EQ(roles.inner.size(), 1u);
  EXPECT_EQ(roles.parent, (std::map<Tag, Tag>{{roles.inner[0], roles.winding[0]}}));
  EXPECT_THAT(roles.outer, IsEmpty());
}

TEST(LoopNesting, ShiftedTestsAllowAPeriodAndNotTheBoundary) {
  const std::vector<Vector2> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  EXPECT_TRUE(PointInPolygonShifted(square, {0.5, 0.5}, 0, 0));
  EXPECT_FALSE(PointInPolygonShifted(square, {1, 0.5}, 0, 0));
  EXPECT_FALSE(PointInPolygonShifted(square, {10.5, 0.5}, 0, 0));
  EXPECT_TRUE(PointInPolygonShifted(square, {10.5, 0.5}, 10, 0));
  EXPECT_FALSE(PointInPolygonShifted(square, {10.5, 0.5}, 0, 10));

  SlabBox2D big, small;
  const std::vector<Vector2> inside = {{7.2, 0.2}, {7.8, 0.2}, {7.8, 0.8}};
  ASSERT_TRUE(SlabBoxOfPoints(square, big));
  ASSERT_TRUE(SlabBoxOfPoints(inside, small));
  EXPECT_FALSE(SlabBoxInsideShifted(small, big, 0, 0));
  EXPECT_TRUE(SlabBoxInsideShifted(small, big, 7, 0));
  EXPECT_FALSE(SlabBoxInsideShifted(small, big, 7e-9, 0));
}

// Winding loops cannot be put in order round a torus, and a loop round a pole winds alone.
bool WindsRoundATorusOrAPole(Tag face) {
  Tag surf;
  bool periodic[2], u_sides[2], v_sides[2];
  EXPECT_OK(ToQKApi::Face::AskSurf(face, surf));
  EXPECT_OK(ToQKApi::Surf::AskPeriodicity(surf, periodic[0], periodic[1]));
  EXPECT_OK(ToQKApi::Surf::AskDegenerateSides(surf, u_sides, v_sides));
  const bool pole = u_sides[0] || u_sides[1] || v_sides[0] || v_sides[1];
  return (periodic[0] && periodic[1]) || pole;
}

// Every face of real parts: the analysis agrees with the kernel's types, and no face that the
// kernel calls sound is split.
TEST(LoopNesting, AgreesWithTheKernelOnRealParts) {
  ScopedOperation operation;
  int faces_seen = 0;
  const std::vector<std::string> models = ModelsIn("solids");
  SKIP_UNLESS_MODELS_IN("solids");
  for (const std::string& model : models) {
    for (Tag face : FacesOf(ReceiveModel(model))) {
      LoopRoles roles;
      const bool analysed = AnalyseLoopNesting(face, kLatestVersion, roles);
      if (WindsRoundATorusOrAPole(face)) continue;
      ASSERT_TRUE(analysed) << model << " face " << face;
      for (Tag loop : LoopsOf(face)) {
        int type;
        ASSERT_OK(ToQKApi::Loop::AskType(loop, type));
        const std::vector<Tag>& role = type == QK_LOOP_type_outer   ? roles.outer
                                       : type == QK_LOOP_type_inner ? roles.inner
                                                                    : roles.winding;
        EXPECT_EQ(std::ranges::count(role, loop), 1) << model << " loop " << loop;
      }
      std::vector<Tag> new_faces, suspect;
      EXPECT_TRUE(SeparateFaceRegions(face, kLatestVersion, new_faces, suspect));
      EXPECT_THAT(new_faces, IsEmpty()) << model << " face " << face;
      ++faces_seen;
    }
  }
  EXPECT_GT(faces_seen, 1000);
}

TEST(RegionSeparation, HeapSortCarriesTheCompanions) {
  std::vector<int> keys = {3, 1, 2, 1};
  std::vector<uint32_t> companion = {0, 1, 2, 3};
  ASSERT_TRUE(HeapSortWithCompanion(keys, companion, /*ascending=*/true));
  EXPECT_THAT(keys, ElementsAre(1, 1, 2, 3));
  EXPECT_EQ(companion[2], 2u);
  EXPECT_EQ(companion[3], 0u);
  ASSERT_TRUE(HeapSortWithCompanion(keys, companion, /*ascending=*/false));
  EXPECT_THAT(keys, ElementsAre(3, 2, 1, 1));

  std::vector<uint32_t> short_companion = {7};
  EXPECT_FALSE(HeapSortWithCompanion(keys, short_companion, true));
  EXPECT_THAT(keys, ElementsAre(3, 2, 1, 1));
}

TEST(RegionSeparation, PointOnAnIsolatedLoopMustBeNearTheSurface) {
  ScopedOperation operation;
  for (const auto& [offset, found] : {std::pair(1e-5, true), {3e-5, false}}) {
    const Tag face = FacesOf(MakeRectangle(2, 2))[0];
    Tag vertex;
    ASSERT_OK(ToQKApi::Face::ImprintPointRaw(face, MakePoint({1, 1, 0}), vertex));
    ASSERT_OK(ToQKApi::Vertex::MovePoint(vertex, {1, 1, offset}));
    ASSERT_OK(ToQKApi::Vertex::SetPrecisionOnly(vertex, 1e-6));
    const Tag isolated = LoopAt(face, {1, 1, offset});
    ASSERT_TRUE(FinsOf(isolated).empty());
    Vector3 point(9, 9, 9);
    EXPECT_EQ(PointOnLoop(isolated, point), found) << offset;
    if (found) {
      EXPECT_NEAR(point.z, offset, 1e-12);
    }
  }
}

// A bow-tie whose waist is `gap` wide between vertices 1 and 4, with a square hole in each lobe.
Tag MakeBowTie(double gap) {
  const Corners outline = {{0, -1, 0}, {2, -gap / 2, 0}, {4, -1, 0},
                           {4, 1, 0},  {2, gap / 2, 0},  {0, 1, 0}};
  const Corners left_hole =
      Reversed({{0.5, -0.25, 0}, {1, -0.25, 0}, {1, 0.25, 0}, {0.5, 0.25, 0}});
  const Corners right_hole =
      Reversed({{3, -0.25, 0}, {3.5, -0.25, 0}, {3.5, 0.25, 0}, {3, 0.25, 0}});
  return MakeFaceWithLoops({outline, left_hole, right_hole});
}

// The fin of the outline that ends at the corner.
Tag FinEndingAt(Tag face, const QK_VECTOR_t& corner) {
  const Tag vertex = VertexNear(face, corner);
  for (Tag fin : FinsOf(LoopAt(face, {0, -1, 0}))) {
    if (VerticesOf(fin)[1] == vertex) return fin;
  }
  return kNullTag;
}

TEST(SplitFace, PinchesTheWaistAndTakesTheHoleAlong) {
  ScopedOperation operation;
  constexpr double kGap = 1e-5;
  for (const auto& [tolerance, move_loops] : {std::pair(1e-4, true), {0.0, false}}) {
    const Tag face = MakeBowTie(kGap);
    const Tag body = Ask(QK_FACE_ask_body, face);
    const double area = AreaOf(face);
    const std::size_t vertices = CountsOf(body)[2];
    Tag new_face = 1;
    ASSERT_TRUE(SplitFaceByEdge(FinEndingAt(face, {2, -kGap / 2, 0}),
                                FinEndingAt(face, {2, kGap / 2, 0}), tolerance, new_face,
                                move_loops));
    ASSERT_NE(new_face, kNullTag);
    EXPECT_EQ(CountsOf(body)[2], vertices - 1);
    EXPECT_NEAR(AreaOf(face) + AreaOf(new_face), area, 1e-9);
    EXPECT_GT(FaceAt(body, {3.8, 0, 0}), 0);
    EXPECT_EQ(FaceAt(body, {3.8, 0, 0}), new_face);
    EXPECT_EQ(LoopsOf(new_face).size(), move_loops ? 2u : 1u);
    EXPECT_EQ(LoopsOf(face).size(), move_loops ? 2u : 3u);
    EXPECT_LE(PrecisionOf(VertexNear(body, {2, 0, 0})), kGap);
    // Without the move, the hole of the right lobe stays behind, outside its face.
    if (move_loops) {
      EXPECT_THAT(FaultsOf(face), IsEmpty());
      EXPECT_THAT(FaultsOf(new_face), IsEmpty());
    }
  }
}

TEST(SplitFace, CutsAFaceOfARealPartBetweenTwoOfItsVertices) {
  ScopedOperation operation;
  SKIP_UNLESS_MODELS_IN("solids");
  const Tag body = ReceiveModel("solids/pump-cover.qx");
  const auto counts = CountsOf(body);
  // The first face whose outline has at least six fins: cut off the three after the first.
  for (Tag face : FacesOf(body)) {
    const Tags loops = LoopsOf(face);
    const Tags fins = FinsOf(loops[0]);
    if (fins.size() < 6) continue;
    Tag surf;
    ASSERT_OK(ToQKApi::Face::AskSurf(face, surf));
    Tag new_face;
    ASSERT_TRUE(SplitFaceByEdge(fins[0], fins[3], 0, new_face, /*move_loops=*/true));
    ASSERT_NE(new_face, kNullTag);
    EXPECT_EQ(CountsOf(body), (Counts{counts[0] + 1, counts[1], counts[2] - 1}));
    EXPECT_EQ(FinsOf(LoopsOf(new_face)[0]).size(), 3u);
    EXPECT_EQ(FinsOf(loops[0]).size(), fins.size() - 3);
    Tag new_surf;
    ASSERT_OK(ToQKApi::Face::AskSurf(new_face, new_surf));
    EXPECT_EQ(new_surf, surf);
    return;
  }
  FAIL() << "no face with six fins";
}

}  // namespace
}  // namespace qmr
