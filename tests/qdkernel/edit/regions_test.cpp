// Deleting and moving faces, and what becomes of shells, regions and bodies.

#include "qk/regions.h"

#include "qk/attachment.h"
#include "qk/entity.h"
#include "qk/euler.h"
#include "qk/group.h"
#include "qk/precision.h"
#include "qk/topology.h"
#include "qk/topology_edit.h"
#include "qk/unchecked.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/linkage.h"
#include "tests/support/models.h"

namespace support {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

int CountOf(const Tags& tags) { return static_cast<int>(tags.size()); }

// Puts the donor into the body's outside, and returns the body.
Tag Combined(Tag body, Tag donor) {
  // Region 0 is the body's outside. The donor may lie inside the body, around it or right on top
  // of it, as in tests below, and is still taken in as it stands; sorting out the nesting is left
  // to RepairShells.
  EXPECT_OK(QK_REGION_combine_bodies(RegionsOf(body)[0], donor));
  return body;
}

// Checks the code against the expected one, so the same helper serves for subtractions that work
// and for those that must be refused.
Tags Subtract(Tag target, Tag tool, QK_ERROR_code_t expected = QK_ERROR_none) {
  // Both start empty, so a refused call that sets neither still leaves Take with an empty list.
  int count = 0;
  Tag* bodies = nullptr;
  EXPECT_EQ(QK_BODY_subtract_bodies(target, 1, &tool, &count, &bodies), expected);
  return Take(count, bodies);
}

// A cube of side 5 round a cavity of side 3, whose faces are the last six.
Tag MakeHollowBlock() {
  // The outer block spans 0 to 5 and the tool 1 to 4 on each axis, which leaves a wall of 1 all
  // round and a volume of 125 - 27 = 98.
  const Tag block = MakeBlock(5);
  return Subtract(block, MakeBlock(3, {1, 1, 1})).at(0);
}

int RepairShells(Tag body) {
  int status = 0;
  EXPECT_OK(QK_BODY_repair_shells(body, nullptr, &status, nullptr));
  return status;
}

// The volume is compared with an absolute tolerance, which suits the small whole numbers used
// here. A shell that faces the wrong way would show in the volume as well as in the faults.
void ExpectSoundSolid(Tag body, double volume) {
  EXPECT_TRUE(IsLinked(body));
  EXPECT_EQ(BodyTypeOf(body), QK_BODY_type_solid);
  EXPECT_NEAR(VolumeOf(body), volume, 1e-9);
  EXPECT_THAT(FaultsOf(body), IsEmpty());
}

// Hands the code back unchecked, because one caller expects a refusal. Nothing is healed, so a
// deleted face leaves a hole unless a whole shell goes with it.
QK_ERROR_code_t DeleteFaces(const Tags& faces) {
  return QK_FACE_delete(CountOf(faces), faces.data(), QK_FACE_heal_none, true, true, nullptr,
                        nullptr, nullptr);
}

TEST(FaceDeletion, OpensASolidAndKeepsTheEdgesOfTheHole) {
  const Tag block = MakeBlock(1);
  const Tag face = FacesOf(block)[0];
  const Tags rim = EdgesOf(face);
  // Both refusals have to leave the block whole, since the next deletion uses the face and the rim
  // that were read before them.
  EXPECT_EQ(QK_FACE_delete_from_sheet_body(face), QK_ERROR_unsuitable_entity);
  EXPECT_EQ(DeleteFaces(FacesOf(block)), QK_ERROR_cannot_remove);
  ASSERT_OK(DeleteFaces({face}));
  EXPECT_EQ(BodyTypeOf(block), QK_BODY_type_sheet);
  // With one face gone the shell no longer closes anything off, so the inside and the outside
  // become a single region.
  EXPECT_EQ(RegionsOf(block).size(), 1);
  // Each rim edge had a fin from the deleted face and one from its neighbour; the neighbour's is
  // left.
  for (const Tag edge : rim) EXPECT_EQ(FinsOf(edge).size(), 1);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
}

TEST(FaceDeletion, OfAWholeCavityFillsIt) {
  const Tag hollow = MakeHollowBlock();
  ExpectSoundSolid(hollow, 98);
  const Tags faces = FacesOf(hollow);
  // The first six faces belong to the outer cube and are skipped. Without the cavity's shell the
  // material fills the space, and the volume goes from 98 to 98 + 27 = 125.
  ASSERT_OK(DeleteFaces({faces.begin() + 6, faces.end()}));
  ExpectSoundSolid(hollow, 125);
}

TEST(FaceDeletion, LetsASheetFallApartIntoBodiesWithTheirOwnGeometry) {
  const Tag strip = MakeGridSheet(3, 1, 1);
  const Tags faces = FacesOf(strip);
  int count = 0;
  // The edge at x = 3 bounds the third face, so what its precision brings with it has to go along
  // with the piece that splits off.
  ASSERT_OK(QK_EDGE_set_precision_2(EdgeNear(strip, {3, 0.5, 0}), 1e-5, nullptr, &count, nullptr));
  const QK_FACE_delete_from_sheet_o_t apart{1, false};
  Tag* array = nullptr;
  ASSERT_OK(QK_FACE_delete_from_sheet(1, &faces[1], &apart, &count, &array));
  const Tags bodies = Take(count, array);
  // Deleting the middle square leaves the first and the third with nothing in common. The old body
  // keeps the first and heads the list; the third gets a new body.
  ASSERT_THAT(bodies, ElementsAre(strip, Ask(QK_FACE_ask_body, faces[2])));
  for (const Tag body : bodies) {
    EXPECT_EQ(CountsOf(body), (Counts{1, 4, 4}));
    EXPECT_NEAR(AreaOf(body), 1, 1e-12);
  }
  // With the first piece deleted, anything that the second still shared with it would now be a
  // dangling link.
  ASSERT_OK(QK_ENTITY_delete(1, &strip));
  EXPECT_TRUE(IsLinked(bodies[1]));
  EXPECT_THAT(FaultsOf(bodies[1]), IsEmpty());
}

TEST(FaceDeletion, LeavesALoneVertexAndThenAnEmptyBody) {
  const Tag block = MakeBlock(1);
  // The point lies well away from the unit block, so its vertex becomes a separate part of the
  // outside. Material and a lone vertex in one body make it general.
  Combined(block, Ask(QK_POINT_make_minimum_body, MakePoint({9, 9, 9})));
  EXPECT_EQ(BodyTypeOf(block), QK_BODY_type_general);
  const Tags faces = FacesOf(block);
  // All six faces go at once, and the edges and vertices of the block go with them. The vertex at
  // (9, 9, 9) is all that remains, which makes the body an acorn.
  ASSERT_OK(QK_FACE_delete_from_gen_body(CountOf(faces), faces.data()));
  EXPECT_EQ(BodyTypeOf(block), QK_BODY_type_acorn);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  // The temporary list lives until the end of the full expression, so its data stays valid during
  // the call. The body outlives its last vertex and can still be asked its type.
  ASSERT_OK(QK_VERTEX_delete_acorn(1, VerticesOf(block).data()));
  EXPECT_EQ(BodyTypeOf(block), QK_BODY_type_empty);
}

TEST(Orientation, ReversalTurnsASolidInsideOutAndBack) {
  const Tag body = MakeDrilledBlock(4, 1);
  const std::string before = TextOf(body);
  // Compared as a list further down, so the regions must keep both their tags and their order
  // through the reversal.
  const Tags regions = RegionsOf(body);
  ASSERT_OK(QK_BODY_reverse_orientation(body));
  EXPECT_THAT(FaultsOf(body), ElementsAre(QK_check_inside_out));
  EXPECT_EQ(RegionsOf(body), regions);

  // A file says only which way the faces point, so its reader takes the backs for the material.
  const Tag copy = ReceiveText(TextOf(body)).at(0);
  for (const Tag inside_out : {body, copy}) {
    ASSERT_OK(QK_BODY_reverse_orientation(inside_out));
    EXPECT_THAT(FaultsOf(inside_out), IsEmpty());
  }
  // The text has to match to the letter, so two reversals must restore the body exactly and not
  // just to an equal shape.
  EXPECT_EQ(TextOf(body), before);
}

TEST(Regions, AHollowSolidIsAssembledFromCopiesOfItsShells) {
  const Tags faces = FacesOf(MakeHollowBlock());
  int count = 0;
  Tag* array = nullptr;
  // The twelve faces form two shells that do not touch, and each connected set becomes a sheet of
  // its own: the outer cube first, then the cavity.
  ASSERT_OK(
      QK_FACE_make_sheet_bodies(CountOf(faces), faces.data(), nullptr, &count, &array, nullptr));
  const Tags sheets = Take(count, array);
  ASSERT_EQ(sheets.size(), 2);
  // The cavity's faces point away from the material, hence into the cavity. Taken alone as a
  // closed sheet, that is inside out.
  EXPECT_THAT(FaultsOf(sheets[1]), ElementsAre(QK_check_inside_out));
  ASSERT_OK(QK_BODY_reverse_orientation(sheets[1]));
  EXPECT_THAT(FaultsOf(sheets[1]), IsEmpty());

  // Turned back again, because in the hollow solid these faces have to point into the cavity once
  // more.
  ASSERT_OK(QK_BODY_reverse_orientation(sheets[1]));
  // A closed sheet has the outside as region 0 and the space it encloses as region 1. That inner
  // space is to become the material.
  const Tag material = RegionsOf(sheets[0])[1];
  ASSERT_OK(QK_REGION_combine_bodies(material, sheets[1]));
  // The neighbours are the outside, across the outer cube, and the cavity, across the sheet just
  // put in.
  EXPECT_EQ(Ask(QK_REGION_ask_regions_adjacent, material).size(), 2);
  ASSERT_OK(QK_REGION_make_solid(material));
  ExpectSoundSolid(sheets[0], 98);
}

TEST(Regions, VoidingTheMaterialLeavesASheetUntilItIsMadeSolidAgain) {
  const Tag hollow = MakeHollowBlock();
  const Tags regions = RegionsOf(hollow);
  // The outside, the material and the cavity, in that order.
  ASSERT_EQ(regions.size(), 3);
  const Tag material = regions[1];
  ASSERT_TRUE(Ask(QK_REGION_is_solid, material));
  ASSERT_OK(QK_REGION_make_void(material));
  EXPECT_FALSE(Ask(QK_REGION_is_solid, material));
  EXPECT_EQ(BodyTypeOf(hollow), QK_BODY_type_sheet);
  // Both shells are still there and each face counts once: 6 * 25 + 6 * 9 = 204.
  EXPECT_NEAR(AreaOf(hollow), 6 * 25 + 6 * 9, 1e-9);
  EXPECT_THAT(FaultsOf(hollow), IsEmpty());
  // The outside is void already, and voiding it again is accepted without effect: the volume comes
  // out as 98 below.
  ASSERT_OK(QK_REGION_make_void(regions[0]));
  ASSERT_OK(QK_REGION_make_solid(material));
  ExpectSoundSolid(hollow, 98);
}

TEST(Regions, CombiningWithAnOlderBodyKeepsTheOutsideFirstAndBringsGroups) {
  const Tag donor = MakeBlock(1);
  // The copy is made after the donor, so the body that takes the shells in is the younger of the
  // two and the donor's identifiers have to fit in beside its own.
  const Tag body = Ask(QK_ENTITY_copy, donor);
  const Tags old_faces = FacesOf(body);
  const Tag outside = RegionsOf(body)[0];
  Tag group = 0;
  ASSERT_OK(QK_GROUP_create_from_entities(donor, QK_CLASS_face, 1, FacesOf(donor).data(), &group));
  Combined(body, donor);
  EXPECT_FALSE(IsAlive(donor));
  EXPECT_EQ(RegionsOf(body)[0], outside);
  EXPECT_EQ(Ask(QK_GROUP_ask_part, group), body);
  // The two blocks lie in the same place, so other faults are not ruled out here; the check is
  // just that no identifiers clash.
  EXPECT_THAT(FaultsOf(body), testing::Not(Contains(QK_check_bad_identifiers)));
  // With the body's own faces gone, what is left came from the donor and must be a sound unit cube
  // by itself.
  ASSERT_OK(DeleteFaces(old_faces));
  ExpectSoundSolid(body, 1);
}

TEST(ShellRepair, NestsTurnsAndPartsShells) {
  // Four blocks end up side by side in the outside: one from 1 to 4, one from 0 to 5 round it, one
  // from 2 to 3 within it, and one apart from 7 to 8 along x.
  const Tag body = MakeBlock(3, {1, 1, 1});
  Combined(body, MakeBlock(5));
  Combined(body, MakeBlock(1, {2, 2, 2}));
  Combined(body, MakeBlock(1, {7, 0, 0}));
  const Tags outer = ShellsOf(RegionsOf(body)[0]);
  // Joins the shell of the first block to that of the block apart, two sets of faces with no edge
  // or vertex in common, so that the repair has a shell to part as well.
  ASSERT_OK(QK_SHELL_force_merge(outer[0], outer[3]));
  EXPECT_THAT(FaultsOf(body), Contains(QK_check_shell_disconnected));

  EXPECT_EQ(RepairShells(body), QK_BODY_repair_shells_repaired);
  // The block of 5 is material, the block of 3 turns into its cavity, and the two unit cubes are
  // an island and a separate lump: 125 - 27 + 1 + 1 = 100.
  ExpectSoundSolid(body, 125 - 27 + 1 + 1);
  EXPECT_EQ(RepairShells(body), QK_BODY_repair_shells_no_change);
  ExpectSoundSolid(ReceiveText(TextOf(body)).at(0), 100);

  // The island in the cavity is a piece of its own.
  const Tags pieces = Ask(QK_BODY_disjoin, body);
  ASSERT_EQ(pieces.size(), 3);
  ExpectSoundSolid(pieces[0], 98);
  ExpectSoundSolid(pieces[1], 1);
  ExpectSoundSolid(pieces[2], 1);
}

TEST(ShellRepair, DropsARegionThatNoShellBounds) {
  const Tag body = WithEmptyRegion(MakeBlock(1));
  // The outside, the material and the region without a shell.
  ASSERT_EQ(CountOf(RegionsOf(body)), 3);
  EXPECT_EQ(RepairShells(body), QK_BODY_repair_shells_repaired);
  EXPECT_EQ(CountOf(RegionsOf(body)), 2);
  ExpectSoundSolid(body, 1);
}

TEST(ShellRepair, FailsWithoutChangeOnFacesThatCannotBeMeasured) {
  // One block lies within the other and both sit in the outside, so there is something to repair
  // and the failure is not just a lack of work.
  const Tag body = Combined(MakeBlock(5), MakeBlock(3, {1, 1, 1}));
  StripGeometry(FacesOf(body)[0]);
  // Taken after the damage: the failed repair must leave the body as it found it, missing geometry
  // included.
  const std::string before = TextOf(body);
  EXPECT_EQ(RepairShells(body), QK_BODY_repair_shells_failed);
  EXPECT_EQ(TextOf(body), before);
}

TEST(Removal, TakesACavityOutAsASolidAndOtherFacesAsASheet) {
  const Tag hollow = MakeHollowBlock();
  const Tags faces = FacesOf(hollow);
  const auto remove = [](const Tags& removed) {
    int count = 0;
    Tag* array = nullptr;
    EXPECT_OK(QK_FACE_remove_to_solid_bodies(CountOf(removed), removed.data(), QK_FACE_heal_none,
                                             QK_FACE_heal_none, false, nullptr, nullptr, nullptr,
                                             &count, &array, nullptr));
    return Take(count, array).at(0);
  };
  // The same six faces bound the cavity from one side and the core from the other. Taken out, they
  // enclose 3 * 3 * 3 = 27, and the block is left full.
  const Tag core = remove({faces.begin() + 6, faces.end()});
  ExpectSoundSolid(core, 27);
  ExpectSoundSolid(hollow, 125);

  const Tag corner = remove({faces[0], faces[2]});
  // Two squares with a common edge: 4 + 4 - 1 = 7 edges and 4 + 4 - 2 = 6 vertices. Opposite faces
  // would give 8 and 8.
  EXPECT_EQ(CountsOf(corner), (Counts{2, 7, 6}));
  for (const Tag sheet : {corner, hollow}) {
    EXPECT_TRUE(IsLinked(sheet));
    EXPECT_EQ(BodyTypeOf(sheet), QK_BODY_type_sheet);
    EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  }
}

// Unit cubes that share their vertices and edges wherever they touch.
Tag MakeTouchingCubes(const QK_VECTOR_t& offset) {
  // Finds each corner by its exact coordinates, so a corner that both cubes have becomes a single
  // vertex of the built body. This works because all coordinates are whole numbers, which doubles
  // hold exactly.
  BodyBuilder builder;
  std::map<std::array<double, 3>, int> vertices;
  for (const Tag cube : {MakeBlock(1), MakeBlock(1, offset)}) {
    for (const Tag face : FacesOf(cube)) {
      std::vector<int> corners;
      for (const Tag vertex : VerticesOf(face)) {
        const QK_VECTOR_t p = PositionOf(vertex);
        const auto [place, fresh] = vertices.try_emplace({p.x, p.y, p.z});
        // The map first puts in 0 for a new corner; the builder's index replaces it before it is
        // read.
        if (fresh) place->second = builder.AddVertex(p);
        corners.push_back(place->second);
      }
      builder.AddFace(Ask(QK_ENTITY_copy, Ask(QK_FACE_ask_surf, face)), true,
                      {builder.Through(corners)});
    }
  }
  return builder.Build(true);
}

TEST(ManifoldBodies, PartCubesThatShareAnEdgeOrAVertex) {
  // The first offset leaves the edge from (1, 1, 0) to (1, 1, 1) in common, the second just the
  // vertex (1, 1, 1).
  for (const QK_VECTOR_t& offset : {QK_VECTOR_t{1, 1, 0}, QK_VECTOR_t{1, 1, 1}}) {
    const Tag body = MakeTouchingCubes(offset);
    // The outside has one shell, since the cubes hang together where they touch, and the material
    // of each cube has its own.
    EXPECT_EQ(ShellsOf(body).size(), 3);
    ASSERT_OK(QK_BODY_set_type(body, QK_BODY_type_general, nullptr));
    EXPECT_EQ(QK_BODY_set_type(body, QK_BODY_type_solid, nullptr), QK_ERROR_unsuitable_entity);
    const Tags bodies = Ask(QK_BODY_make_manifold_bodies, body);
    ASSERT_THAT(bodies, ElementsAre(body, testing::_));
    for (const Tag cube : bodies) ExpectSoundSolid(cube, 1);
  }
}

TEST(ManifoldBodies, KeepLumpsTogetherButShedASheet) {
  const Tag body =
      Combined(Combined(MakeDisc(1, {0, 0, 9}), MakeBlock(1)), MakeBlock(1, {2, 0, 0}));
  const Tags bodies = Ask(QK_BODY_make_manifold_bodies, body);
  ASSERT_EQ(bodies.size(), 2);
  // The body began as the disc, yet it keeps its tag for the two cubes, and the disc moves out
  // into a new body.
  ExpectSoundSolid(body, 2);
  EXPECT_EQ(BodyTypeOf(bodies[1]), QK_BODY_type_sheet);
}

TEST(BodyType, GoesBetweenSheetAndSolidOnlyWhenClosed) {
  const Tag block = MakeBlock(1);
  // The block starts as a solid, so each step is a real change of type and the last one closes the
  // circle.
  for (const int type : {QK_BODY_type_sheet, QK_BODY_type_general, QK_BODY_type_solid}) {
    ASSERT_OK(QK_BODY_set_type(block, type, nullptr));
    EXPECT_EQ(BodyTypeOf(block), type);
    EXPECT_NEAR(AreaOf(block), 6, 1e-12);
    EXPECT_THAT(FaultsOf(block), IsEmpty());
  }
  EXPECT_NEAR(VolumeOf(block), 1, 1e-12);
  EXPECT_EQ(QK_BODY_set_type(MakeDisc(1), QK_BODY_type_solid, nullptr), QK_ERROR_unsuitable_entity);
}

TEST(Subtraction, RefusesAToolThatSticksOut) {
  // The tool spans 1 to 3 and the target 0 to 2, so they overlap in a unit cube and the tool
  // reaches past three faces.
  const Tag target = MakeBlock(2), tool = MakeBlock(2, {1, 1, 1});
  const std::string before = TextOf({target, tool});
  EXPECT_THAT(Subtract(target, tool, QK_ERROR_unsupported), IsEmpty());
  EXPECT_EQ(TextOf({target, tool}), before);
}

TEST(Sharing, LeavesOneOfIdenticalSurfacesAndMovesFinCurvesToIt) {
  const Tag sheet = MakeGridSheet(3, 1, 1);
  const Tags faces = FacesOf(sheet);
  SwapSurface(faces[1], MakePlane(FrameAt({})), true);
  // The same plane in space, but with its x axis turned by a quarter. Its parameters differ, so it
  // is not identical and this face keeps its own surface.
  SwapSurface(faces[2], MakePlane({{}, {0, 0, 1}, {0, 1, 0}}), true);
  int count = 0;
  // This edge lies between the first two faces, one of which loses its surface; a fin curve left
  // behind on the old one would show up as a fault.
  ASSERT_OK(QK_EDGE_set_precision_2(EdgeNear(sheet, {1, 0.5, 0}), 1e-5, nullptr, &count, nullptr));
  ASSERT_OK(QK_BODY_share_geom(sheet, false, &count));
  EXPECT_EQ(count, 1);
  EXPECT_THAT(Ask(QK_SURF_ask_faces, Ask(QK_FACE_ask_surf, faces[0])),
              ElementsAre(faces[0], faces[1]));
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
}

}  // namespace
}  // namespace support
