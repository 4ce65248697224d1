// Replacing surfaces.
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qdkernel/geom/surfaces/mesh.h"
#include "qdkernel/topol/topology.h"
#include "qk/boolean.h"
#include "qk/topology.h"
#include "tests/qdkernel/replace/local_operation.h"
#include "tests/support/damage.h"
#include "tests/support/models.h"

namespace support {
namespace {

using namespace qk;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr double kSize = 0.01, kRadius = 0.002;

// The point lies near a corner, at an eighth of the side, so a hole through the middle of the top
// does not take it away.
Tag TopOf(Tag block) { return FaceAt(block, {kSize / 8, kSize / 8, kSize}); }

// Unlike Replace, this takes the surface's tag and the sense as they are given, so a caller can
// reuse a surface already in the model or ask for the wrong sense.
Outcome ReplaceByTag(Tag face, Tag surface, QK_LOGICAL_t sense) {
  return RunLocal([&](auto* tracking, auto* result) {
    return QK_FACE_replace_surfs_3(1, &face, &surface, &sense, kTolerance, nullptr, tracking,
                                   result);
  });
}

TEST(ReplaceSurfaces, IntersectsCrossingNeighboursAfresh) {
  // Two of the rises are below kTolerance and one is a hundred times above it. In all cases the
  // edges must be computed anew and stay exact, rather than be left in place with a wider
  // precision.
  for (const double rise : {3e-6, -3e-6, 1e-3}) {
    const Tag block = MakeDrilledBlock(kSize, kRadius), top = TopOf(block);
    const Tags edges = EdgesOf(block);
    // The old surface's tag has to be read now, since afterwards the face answers with the new
    // one. The last check expects the replaced surface to be gone.
    const Tag former = Ask(QK_FACE_ask_surf, top);
    ASSERT_TRUE(Replace(top, Shifted(SurfaceUnder(top), {0, 0, rise})).ok()) << rise;
    EXPECT_THAT(FaultsOf(block), IsEmpty());
    EXPECT_EQ(EdgesOf(block), edges);
    EXPECT_EQ(CountTolerantEdges(block), 0);
    for (const Tag vertex : VerticesOf(block)) EXPECT_EQ(PrecisionOf(vertex), QK_EXACT_PRECISION);
    // The top stays flat and level, so the volume is the drilled cross-section times the new
    // height: for a rise of 1e-3, about 8.743e-5 * 0.011 = 9.618e-7.
    EXPECT_NEAR(VolumeOf(block), (Square(kSize) - kPi * Square(kRadius)) * (kSize + rise), 1e-14);
    EXPECT_FALSE(IsAlive(former));
  }
}

TEST(ReplaceSurfaces, MakesTangentEdgesTolerantAndExactAgain) {
  const Tag block = MakeFilletedBlock(kSize, kRadius), round = FacesOf(block)[2];
  // Taken before the first replacement, so that the round can be put back exactly where it was.
  const SurfacePtr cylinder = Shifted(SurfaceUnder(round), {});
  ASSERT_TRUE(Replace(round, Shifted(cylinder, {2e-6, -2e-6, 0})).ok());
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  // Of the round's four edges, the two along its length are tangent to the flat neighbours and
  // lose their exact intersection when the cylinder moves. The two arcs cross the ends squarely
  // and stay exact.
  EXPECT_EQ(CountTolerantEdges(block), 2);
  // The shift is 2.83e-6 long, so no edge needs a precision of 3e-6 to span it.
  for (const Tag edge : EdgesOf(round)) EXPECT_LT(PrecisionOf(edge), 3e-6);

  ASSERT_TRUE(Replace(round, cylinder).ok());
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_EQ(CountTolerantEdges(block), 0);
}

TEST(ReplaceSurfaces, NamesTheEdgesThatFailAndChangesNothing) {
  const Tag block = MakeFilletedBlock(kSize, kRadius), round = FacesOf(block)[2];
  const std::string before = TextOf(block);
  // A shift of 1e-4 is ten times the tolerance in each direction, too far for the two tangent
  // edges to bridge.
  const Outcome too_far = Replace(round, Shifted(SurfaceUnder(round), {-1e-4, -1e-4, 0}));
  EXPECT_EQ(too_far.status, QK_local_no_edge_curve);
  EXPECT_EQ(too_far.culprits.size(), 2u);

  const Tags edges = EdgesOf(round);
  const std::vector<double> exact(edges.size(), QK_EXACT_PRECISION);
  ReplaceChoices choices = QK_FACE_replace_surfs_o_default();
  // The choices hold only pointers, so both vectors must outlive the call, and the count of 4 must
  // match their length. No curves are given; each edge is merely required to stay exact.
  choices.edge_data = {4, edges.data(), nullptr, exact.data(), QK_edge_curves_guide};
  const Outcome too_strict =
      Replace(round, Shifted(SurfaceUnder(round), {-1e-6, -1e-6, 0}), choices);
  // The shift of 1e-6 is well within kTolerance. It is the demand for exact edges that fails, and
  // on the same two tangent edges as before.
  EXPECT_EQ(too_strict.status, QK_local_bad_edge_data);
  EXPECT_EQ(too_strict.culprits, too_far.culprits);
  EXPECT_EQ(TextOf(block), before);
}

// Two cubes of one body, 4e-6 apart: the face of one may not move into the other, though every
// boundary would be sound. Asked to find clashes, the call makes the change and names them.
TEST(ReplaceSurfaces, MovesNoFaceIntoAnotherUnlessAskedToFindTheClashes) {
  constexpr double kGap = 4e-6;
  const Tag cubes = MakeBlock(kSize);
  QK_BODY_t other = MakeBlock(kSize, {kSize + kGap, 0, 0});
  const QK_BODY_boolean_o_t unite = QK_BODY_boolean_o_default();
  QK_boolean_r_t united{};
  ASSERT_OK(QK_BODY_boolean_2(cubes, 1, &other, &unite, nullptr, &united));
  QK_boolean_r_f(&united);
  const Tag facing = FaceAt(cubes, {kSize, kSize / 2, kSize / 2});
  ASSERT_THAT(FaultsOf(cubes), IsEmpty());
  const std::string before = TextOf(cubes);

  // The face moves by 6e-6, which is 2e-6 past the gap and still less than kTolerance, so the
  // distance alone is no reason to refuse it.
  const Outcome into = Replace(facing, Shifted(SurfaceUnder(facing), {1.5 * kGap, 0, 0}));
  // The refusal comes through the status while the error code stays clear, so a caller has to look
  // at both.
  EXPECT_EQ(into.code, QK_ERROR_none);
  EXPECT_EQ(into.status, QK_local_failed);
  EXPECT_THAT(into.culprits, Contains(facing));
  EXPECT_EQ(TextOf(cubes), before);

  ReplaceChoices find = QK_FACE_replace_surfs_o_default();
  find.check_face_face = QK_check_face_face_yes;
  const Outcome found = Replace(facing, Shifted(SurfaceUnder(facing), {1.5 * kGap, 0, 0}), find);
  EXPECT_EQ(found.status, QK_local_clashing_faces);
  EXPECT_THAT(found.culprits, Contains(facing));
  EXPECT_THAT(FaultsOf(cubes), Contains(QK_check_faces_clash));

  // The same shift on a cube that stands alone succeeds, which shows that the second cube caused
  // the refusal above.
  const Tag apart = MakeBlock(kSize);
  ASSERT_TRUE(Replace(FaceAt(apart, {kSize, kSize / 2, kSize / 2}),
                      Shifted(SurfaceUnder(FaceAt(apart, {kSize, kSize / 2, kSize / 2})),
                              {1.5 * kGap, 0, 0}))
                  .ok());
  EXPECT_THAT(FaultsOf(apart), IsEmpty());
}

TEST(ReplaceSurfaces, FollowsTheCurvesSuppliedOrLeavesEdgesInPlace) {
  const Tag block = MakeBlock(kSize), top = TopOf(block);
  const double height = kSize + 2e-6;
  const Tag edge = EdgeNear(top, {kSize / 2, 0, kSize});
  // This line runs 1e-3 to the side of the edge, a hundred times kTolerance, so it is rejected and
  // the edge is named.
  const Tag astray = MakeLine({0, 1e-3, height}, {1, 1e-3, height});
  // At y = 0 and the raised height, this line lies both on the front side and on the new top, so
  // the edge that takes it can stay exact.
  const Tag line = MakeLine({1, 0, height}, {0, 0, height});
  ReplaceChoices choices = QK_FACE_replace_surfs_o_default();
  choices.edge_data = {1, &edge, &astray, nullptr, QK_edge_curves_as_given};
  const SurfacePtr raised = Shifted(SurfaceUnder(top), {0, 0, 2e-6});
  EXPECT_THAT(Replace(top, raised, choices).culprits, ElementsAre(edge));

  choices.edge_data.curves = &line;
  choices.rebuild = QK_replace_edges_lenient;
  ASSERT_TRUE(Replace(top, raised, choices).ok());
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_EQ(Ask(QK_EDGE_ask_curve, edge), line);
  // The lenient rebuild leaves the other three edges of the top where they were, 2e-6 below the
  // raised plane, and they become tolerant.
  EXPECT_EQ(CountTolerantEdges(block), 3);
}

TEST(ReplaceSurfaces, LeavesAFaultyChangeMadeAndFlipsASenseBack) {
  const Tag block = MakeBlock(kSize), top = TopOf(block), plane = Ask(QK_FACE_ask_surf, top);
  const bool sense = Face(top).sense();
  // The plane stays the same and only the sense is reversed. The status reports the fault, but the
  // change stands, as the faults found on the top afterwards show.
  const Outcome flipped = ReplaceByTag(top, plane, !sense);
  EXPECT_EQ(flipped.status, QK_local_faulty_faces);
  EXPECT_THAT(flipped.culprits, ElementsAre(top));
  EXPECT_THAT(FaultsOf(top), testing::Not(IsEmpty()));

  EXPECT_TRUE(ReplaceByTag(top, plane, sense).ok());
  EXPECT_THAT(FaultsOf(block), IsEmpty());
}

TEST(ReplaceSurfaces, MendsItsOwnBoundaryAndBearsAFaultyNeighbour) {
  const Tag block = MakeBlock(kSize), top = TopOf(block);
  // Two kinds of damage go onto the top's own boundary, a displaced vertex and an edge without its
  // geometry. The third, at the origin, is on the side faces only.
  ShiftVertex(VertexNear(top, {0, 0, kSize}), {1e-6, 2e-6, -1e-6});
  StripGeometry(EdgeNear(top, {kSize / 2, kSize, kSize}));
  ShiftVertex(VertexNear(block, {0, 0, 0}), {1e-6, 2e-6, -1e-6});
  // The face gets the surface it already has, so the only work is to rebuild its boundary.
  EXPECT_TRUE(Replace(top, SurfaceUnder(top)).ok());
  // Only the top is checked, because the vertex displaced at the origin is not on its boundary and
  // need not be mended.
  EXPECT_THAT(FaultsOf(top), IsEmpty());
  EXPECT_EQ(CountTolerantEdges(block), 0);
}

TEST(ReplaceSurfaces, MergesASliverIntoItsNeighbour) {
  constexpr double kChamfer = 4e-6;
  const Tag prism = MakePrism(
      {{0, 0}, {kSize, 0}, {kSize, kSize - kChamfer}, {kSize - kChamfer, kSize}, {0, kSize}},
      kSize);
  const Tags faces = FacesOf(prism);
  ReplaceChoices choices = QK_FACE_replace_surfs_o_default();
  choices.merge = QK_replace_merge_yes;
  // Face 2 is the chamfer, about 5.7e-6 wide, and it moves onto the plane of the side next to it.
  // Both then lie on one plane and can be merged, which leaves the six faces of a cube.
  const Outcome outcome = Replace(faces[2], SurfaceUnder(faces[1]), choices);
  ASSERT_TRUE(outcome.ok());
  EXPECT_THAT(outcome.tracks, Contains(QK_track_merged));
  EXPECT_THAT(FaultsOf(prism), IsEmpty());
  EXPECT_EQ(CountsOf(prism), (Counts{6, 12, 8}));
  // The chamfer cut away 0.5 * (4e-6)^2 * 0.01 = 8e-14, eighty times the allowed error, so the
  // check passes only if the corner has been filled again.
  EXPECT_NEAR(VolumeOf(prism), kSize * kSize * kSize, 1e-15);
}

TEST(ReplaceSurfaces, KeepsAVertexAtTheApex) {
  const Tag cone = MakeCone(0, kSize, 0.5), side = FacesOf(cone).front();
  const SurfacePtr exact = Shifted(SurfaceUnder(side), {});
  // The list is complete before the first replacement, so the spline form comes from the original
  // cone and not from the shifted one. The last entry restores the original.
  for (const SurfacePtr& surface : {Shifted(exact, {1e-6, 0, -2e-6}), SplineFormOf(side), exact}) {
    ASSERT_TRUE(Replace(side, surface).ok());
    EXPECT_THAT(FaultsOf(cone), IsEmpty());
    EXPECT_EQ(VerticesOf(cone).size(), 1u);
  }
}

TEST(ReplaceSurfaces, AddsAVertexAtANewTip) {
  const Tag disc = MakeDisc(kSize), face = FacesOf(disc).front();
  // The cone starts at a point kSize below the disc and opens at 45 degrees, so at the disc's
  // height its radius is kSize and it passes through the rim. The rim can stay, and only the tip
  // needs a new vertex.
  const Frame frame{{0, 0, -kSize}};
  const Outcome outcome = Replace(face, std::make_shared<Cone>(frame, 0, kPi / 4));
  ASSERT_TRUE(outcome.ok());
  EXPECT_THAT(outcome.tracks, ElementsAre(QK_track_created));
  EXPECT_THAT(FaultsOf(disc), IsEmpty());
}

TEST(ReplaceSurfaces, CarriesTolerantRingsOverAFixedSeam) {
  const Tag cylinder = MakeCylinder(kRadius, kSize), wall = FacesOf(cylinder).front();
  // Turning the surface by 90 degrees moves its seam away from where the cylinder had it, and the
  // small translation takes the wall off the rings, so they can only be kept as tolerant edges.
  Transform quarter_turn{.rows = {Vec3{0, -1, 0}, Vec3{1, 0, 0}, Vec3{0, 0, 1}}};
  quarter_turn.translation = {1e-6, 0, 0};
  BSurfaceData data = SplineFormOf(wall)->Transformed(quarter_turn)->As<BSurface>()->data();
  // The surface still closes on itself but no longer counts as periodic, so its seam becomes a
  // fixed border that the rings have to cross.
  data.knots[kU].periodic = false;
  ReplaceChoices choices = QK_FACE_replace_surfs_o_default();
  choices.rebuild = QK_replace_edges_lenient;
  ASSERT_TRUE(Replace(wall, std::make_shared<BSurface>(data), choices).ok());
  EXPECT_THAT(FaultsOf(cylinder), IsEmpty());
  EXPECT_NEAR(VolumeOf(cylinder) / (kPi * Square(kRadius) * kSize), 1, 1e-4);
}

TEST(ReplaceSurfaces, GoesOntoAMeshAndBack) {
  const Tag block = MakeBlock(kSize), top = TopOf(block);
  const SurfacePtr plane = Shifted(SurfaceUnder(top), {});
  const std::vector<Vec3> corners{
      {0, 0, kSize}, {kSize, 0, kSize}, {kSize, kSize, kSize}, {0, kSize, kSize}};
  // Two triangles that share the diagonal from corner 0 to corner 2 cover the same square as the
  // plane. The shape does not change, yet all four edges turn tolerant on the mesh, and exact
  // again once the plane is back.
  ASSERT_TRUE(
      Replace(top, std::make_shared<Mesh>(corners, std::vector<Mesh::Facet>{{0, 1, 2}, {0, 2, 3}}))
          .ok());
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_EQ(CountTolerantEdges(block), 4);

  ASSERT_TRUE(Replace(top, plane).ok());
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_EQ(CountTolerantEdges(block), 0);
}

TEST(ReplaceSurfaces, KeepsNominalCurvesInStep) {
  const Tag block = MakeFilletedBlock(kSize, kRadius), round = FacesOf(block)[2];
  Transaction setting;
  Body(block).set_keeps_nominal_curves(true);
  setting.Keep();
  // Each shift starts from where the last one left the surface, so the offsets from the original
  // are 2e-6, -3e-6 and 0: the round ends where it began.
  for (const double shift : {2e-6, -5e-6, 3e-6}) {
    ASSERT_TRUE(Replace(round, Shifted(SurfaceUnder(round), {shift, shift, 0})).ok());
    EXPECT_THAT(FaultsOf(block), IsEmpty());
  }
}

TEST(ReplaceSurfaces, LetsFacesTradeSurfaces) {
  const Tag sheet = MakeGridSheet(2, 1, kSize);
  const Tags faces = FacesOf(sheet);
  // The first face is raised by 1e-6 so that the two surfaces differ before they are exchanged.
  ASSERT_TRUE(Replace(faces[0], Shifted(SurfaceUnder(faces[0]), {0, 0, 1e-6})).ok());
  const Tag first = Ask(QK_FACE_ask_surf, faces[0]);
  ASSERT_TRUE(Replace(faces, {SurfaceUnder(faces[1]), SurfaceUnder(faces[0])}).ok());
  // The second face must now carry the very surface entity that the first one had, so the exchange
  // has to keep a surface that one face gives up while the other takes it.
  EXPECT_EQ(Ask(QK_FACE_ask_surf, faces[1]), first);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
}

}  // namespace
}  // namespace support
