/*
 * Checks the Body functions by running them on small solids and sheets built in each test, then
 * measuring the result: return code, entity counts, volume, area and the faults that a check
 * finds. Shapes are chosen so that the expected numbers can be worked out by hand, such as 27 - 1
 * = 26 for a cube with a cavity. Some tests make a named kernel call fail and compare a text of
 * the model before and after, to prove that a failed edit is undone. The last test repeats the
 * transplant on stored models.
 */
#include "core/kernel/body.h"

#include "core/frame/group_manager.h"
#include "core/kernel/conventions.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/general.h"
#include "core/kernel/group.h"
#include "core/kernel/matcher.h"
#include "core/kernel/topol.h"
#include "qk/loft.h"
#include "qk/regions.h"
#include "qk/sew.h"
#include "qk/topology.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/failing_calls.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/sheets.h"
#include "tests/support/vector_matchers.h"

namespace qmr::ToQKApi {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using testing::UnorderedElementsAre;
using testing::UnorderedElementsAreArray;

// Google Test builds a new fixture for each test, so the operation held here opens before the
// test's body and closes after it.
class BodyWrappers : public testing::Test {
  ScopedOperation operation_;
};

// A cube of side 3 round a cavity of side 1.
Tag MakeHollowBlock() {
  // The cavity spans 1 to 2 on each axis inside a cube that spans 0 to 3, so the two surfaces
  // never meet and the volume is 27 - 1 = 26.
  const Tag block = MakeBlock(3), cavity = MakeBlock(1, {1, 1, 1});
  std::vector<Tag> results;
  EXPECT_OK(AskList(results, QK_BODY_subtract_bodies, block, 1, &cavity));
  return block;
}

// Puts the donor's topology into the body without any boolean, so pieces may lie apart or even
// inside each other. Returning the body lets calls be nested in an expression; EXPECT is used
// because ASSERT needs a function that returns void.
Tag Joined(Tag body, Tag donor) {
  EXPECT_OK(Body::CombineIntoFirstRegion(body, donor));
  return body;
}

TEST_F(BodyWrappers, PresetTheirOutputsForNullAndDeadTags) {
  const Tag dead = MakeBlock(1);
  ASSERT_OK(DeleteEntity(dead));
  // A null tag is turned down with a QMR code, while a dead one brings back the kernel's own code.
  for (const auto& [body, code] : {std::pair(kNullTag, QMR_ERROR_unsuitable_entity),
                                   std::pair(dead, QK_ERROR_not_an_entity)}) {
    // Each output starts at a value other than its preset, so a function that returned early
    // without writing it would be caught.
    Tags tags = {1};
    int number = 1;
    bool flag = true;
    EXPECT_EQ(Body::AskFaces(body, tags), code);
    EXPECT_THAT(tags, IsEmpty());
    EXPECT_EQ(Body::AskType(body, number), code);
    EXPECT_EQ(number, QK_BODY_type_unspecified);
    EXPECT_EQ(Body::CountCheckFaults(body, number), code);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(Body::HasOrientationFault(body, flag), code);
    EXPECT_FALSE(flag);
    // Here the preset is true, the opposite of the orientation test above: a body that could not
    // be examined counts as having a fault.
    EXPECT_EQ(Body::HasNonShellFault(body, flag, kLatestVersion), code);
    EXPECT_TRUE(flag);
    // Disjoin answers both kinds of bad tag with one code of its own.
    EXPECT_EQ(Body::Disjoin(body, tags), QK_ERROR_cannot_disjoin);
  }
}

TEST_F(BodyWrappers, FindOnlyTheBoundariesThatLieWhollyOnTheFaces) {
  // The disc lies well away from the grid, which covers 2 by 1 from the origin, so the joined body
  // has two separate boundaries.
  const Tag disc = MakeDisc(1, {9, 0, 0}), disc_face = FacesOf(disc)[0];
  const Tag body = Joined(MakeGridSheet(2, 1, 1), disc);
  std::vector<Tags> loops;
  ASSERT_OK(Body::FindLaminarLoops(body, loops));
  // Round the two unit squares run 2 + 2 + 1 + 1 = 6 edges; the side they share is not laminar.
  // The disc has one closed edge.
  EXPECT_THAT(loops, UnorderedElementsAre(SizeIs(6), SizeIs(1)));
  ASSERT_OK(Body::FindLaminarLoopsOfFaces(Tags{FaceAt(body, {0.5, 0.5, 0}), disc_face}, loops));
  // Only one of the two squares is passed. Three of the six outer edges belong to the other
  // square, so that loop is left out and only the disc's remains. The two loops of the previous
  // call are replaced, not added to.
  EXPECT_THAT(loops, ElementsAre(EdgesOf(disc_face)));
  EXPECT_EQ(Body::FindLaminarLoopsOfFaces({}, loops), QMR_ERROR_unsuitable_entity);
}

TEST_F(BodyWrappers, AddGeometryOnceAndNotToASecondPart) {
  const Tag block = MakeBlock(1), line = MakeLine({}, {1, 0, 0});
  EXPECT_OK(Body::AddGeom(block, line));
  // Adding the same line to the same body again succeeds and changes nothing, as the count of
  // curves below shows.
  EXPECT_OK(Body::AddGeom(block, line));
  EXPECT_EQ(Body::AddGeom(MakeBlock(1), line), QK_ERROR_has_parent);
  std::set<Tag> curves;
  ASSERT_OK(Body::AskAllCurves(block, curves, /*with_construction=*/true));
  // Twelve edges of the block and the one construction line; a second copy of the line would make
  // 14.
  EXPECT_THAT(curves, SizeIs(13));
}

TEST_F(BodyWrappers, CheckOneStageForTenFaultsAndTheWholeForAll) {
  const Tag sheet = MakeGridSheet(4, 3, 1);
  // All 4 x 3 = 12 faces are turned against their surfaces, which gives one fault for each.
  for (Tag face : FacesOf(sheet)) FlipFaceSense(face);
  int count;
  ASSERT_OK(Body::CountCheckFaults(sheet, count));
  EXPECT_EQ(count, 12);
  // The sheet still has twelve faults, but this check stops counting at ten.
  ASSERT_OK(Body::CountFaultsOfCheck32(sheet, count));
  EXPECT_EQ(count, 10);
  // This stage does not look at what was broken here, so it finds nothing.
  ASSERT_OK(Body::CountFaultsOfCheck28(sheet, count));
  EXPECT_EQ(count, 0);
}

TEST_F(BodyWrappers, TellAnInsideOutSolidOnlyByItsShells) {
  const Tag sound = MakeBlock(1), inside_out = MakeBlock(1);
  ASSERT_OK(Body::ReverseOrientation(inside_out));
  for (const auto& [body, reversed] : {std::pair(sound, false), std::pair(inside_out, true)}) {
    SCOPED_TRACE(reversed);
    // Starting from the opposite of the expected answer proves that the call writes its output.
    bool found = !reversed;
    ASSERT_OK(Body::HasOrientationFault(body, found));
    EXPECT_EQ(found, reversed);
    // Being inside out is a fault of the shells, so neither release reports it here, not even for
    // the reversed block.
    for (const int version : {kLatestVersion, Release(33, 0, 0)}) {
      found = true;
      ASSERT_OK(Body::HasNonShellFault(body, found, version));
      EXPECT_FALSE(found);
    }
  }
}

TEST_F(BodyWrappers, FindBodiesCoincidentFaceByFace) {
  const auto coincide = [](Tag a, Tag b) {
    bool coincident;
    EXPECT_OK(Body::FacesCoincidentWithin(a, b, 1e-5, coincident));
    return coincident;
  };
  const Tag block = MakeBlock(1);
  EXPECT_TRUE(coincide(block, MakeBlock(1)));
  // A body does not count as coincident with itself, although its faces trivially match.
  EXPECT_FALSE(coincide(block, block));
  // The top is 1e-3 higher, a hundred times the tolerance of 1e-5.
  EXPECT_FALSE(coincide(block, MakeBlock(1, 1, 1.001)));
  EXPECT_FALSE(coincide(block, MakeCylinder(1, 1)));
  // The discs are 1e-6 apart, within the tolerance of 1e-5.
  EXPECT_TRUE(coincide(MakeDisc(1), MakeDisc(1, {0, 0, 1e-6})));
  // The faces are asked once more for the face by face test: two counts and two lists pass first.
  FailCallAfter("QK_BODY_ask_faces", 4);
  // The fifth request for faces fails. The function still returns success, which the lambda
  // expects, but answers that the bodies do not coincide.
  EXPECT_FALSE(coincide(block, MakeBlock(1)));
  // Clears the injected failure so that it cannot reach later calls.
  QK_DEBUG_inject_fault(nullptr);
}

TEST_F(BodyWrappers, GroupEntitiesThatMatchThroughOthers) {
  // Since this matcher accepts each pair it is asked about, whatever stays apart below was kept
  // apart by position and not by the matcher.
  struct MatchAll : Topol::Matcher {
    bool Match(Tag, Tag) override { return true; }
  } matcher;
  // Along x the blocks span 0 to 1, 0.7 to 1.7 and 1.4 to 2.4. The first and third do not overlap;
  // they are linked only through the second.
  const Tag a = MakeBlock(1), b = MakeBlock(1, {0.7, 0, 0}), c = MakeBlock(1, {1.4, 0, 0}),
            far = MakeBlock(1, {9, 0, 0});
  Tags singles;
  std::vector<Tags> groups;
  // One block is listed twice but must appear once in its group.
  ASSERT_OK(Body::GroupMatchingEntities(Tags{a, far, c, b, a}, &matcher, singles, groups));
  EXPECT_THAT(groups, ElementsAre(UnorderedElementsAre(a, b, c)));
  EXPECT_THAT(singles, ElementsAre(far));
}

TEST_F(BodyWrappers, GatherAShellByItsFacesAndEdges) {
  const Tag block = MakeBlock(1);
  Tags regions, shells;
  ASSERT_OK(Body::AskRegions(block, regions));
  // The space round the block counts as a region too, hence two.
  ASSERT_THAT(regions, SizeIs(2));
  ASSERT_OK(AskRegionShells(regions[1], shells));
  ASSERT_THAT(shells, SizeIs(1));
  Tag region;
  EXPECT_OK(AskShellRegion(shells[0], region));
  EXPECT_EQ(region, regions[1]);
  std::set<Tag> edges;
  EXPECT_OK(AskShellEdgeSet(shells[0], edges));
  EXPECT_THAT(edges, SizeIs(12));

  // Both sides of a sheet's face lie in its one shell.
  const Tag sheet = MakeRectangle(2, 1), face = FacesOf(sheet)[0];
  std::set<Tag> sheet_shells;
  ASSERT_OK(Body::AskShellSet(sheet, sheet_shells));
  ASSERT_THAT(sheet_shells, SizeIs(1));
  Tags faces = {1};
  std::vector<bool> sides;
  ASSERT_OK(AskShellOrientedFaces(*sheet_shells.begin(), faces, sides));
  EXPECT_THAT(faces, ElementsAre(face, face));
  EXPECT_THAT(sides, UnorderedElementsAre(true, false));
  // The same shell as above, but a face met from both sides is now listed once.
  ASSERT_OK(AskShellFacesUnique(*sheet_shells.begin(), faces));
  EXPECT_THAT(faces, ElementsAre(face));
}

TEST_F(BodyWrappers, FindTheGroupsOfABodyAmongThoseOfItsPart) {
  const Tag sheet = MakeRectangle(2, 1), face = FacesOf(sheet)[0];
  Tag group;
  ASSERT_OK(Group::CreateFromEntity(face, group));
  // The stale tag must be gone after the call, which replaces the set.
  std::set<Tag> groups = {1};
  // Asked for a body, the function finds the groups that hold its faces. Asked for a face it finds
  // that face's groups, but an edge does not inherit the group of the face it bounds.
  EXPECT_OK(AskOwningGroupsOfEntity(sheet, groups));
  EXPECT_THAT(groups, ElementsAre(group));
  EXPECT_OK(AskOwningGroupsOfEntity(face, groups));
  EXPECT_THAT(groups, ElementsAre(group));
  EXPECT_OK(AskOwningGroupsOfEntity(EdgesOf(face)[0], groups));
  EXPECT_THAT(groups, IsEmpty());
}

TEST_F(BodyWrappers, SortToolsByHowTheyClash) {
  // Against a target that spans 0 to 3 on each axis: the first tool is clear of it and lands in no
  // list, the second lies inside at 1 to 2, the third surrounds it from -1 to 4, the fourth
  // crosses x = 3 from 2.5 to 3.5, and the last only touches that plane.
  const Tags tools = {MakeBlock(1, {9, 9, 9}), MakeBlock(1, {1, 1, 1}), MakeBlock(5, {-1, -1, -1}),
                      MakeBlock(1, {2.5, 1, 1}), MakeBlock(1, {3, 1, 1})};
  ToolClashes clashes;
  ASSERT_OK(Body::ClashWithTools(MakeBlock(3), tools, clashes));
  EXPECT_THAT(clashes.in_target, ElementsAre(tools[1]));
  EXPECT_THAT(clashes.around_target, ElementsAre(tools[2]));
  EXPECT_THAT(clashes.crossing, ElementsAre(tools[3]));
  EXPECT_THAT(clashes.touching, ElementsAre(tools[4]));
}

TEST_F(BodyWrappers, MakeAHollowSolidOfNestedSheetsEvenInsideOut) {
  for (bool reversed : {false, true}) {
    const Tag body = MakeHollowBlock();
    // Emptying the regions leaves the outer and inner surfaces as nested sheets, with nothing
    // solid between them.
    ASSERT_OK(Body::VoidRegions(body, false, false));
    ASSERT_EQ(BodyTypeOf(body), QK_BODY_type_sheet);
    if (reversed) {
      // Now the faces point the wrong way, so filling the regions yields a sound solid only if the
      // orientation is corrected as well.
      ASSERT_OK(Body::ReverseOrientation(body));
    }
    bool several;
    ASSERT_OK(Body::AlternateRegionSolidity(body, several, /*fix_orientation=*/true));
    EXPECT_TRUE(several);
    EXPECT_EQ(BodyTypeOf(body), QK_BODY_type_solid);
    EXPECT_THAT(FaultsOf(body), IsEmpty());
    // The layer between the surfaces is filled and the cavity stays empty: 27 - 1.
    EXPECT_NEAR(VolumeOf(body), 26, 1e-9);
  }
}

TEST_F(BodyWrappers, DeleteTheWholeShellOfAFace) {
  const Tag hollow = MakeHollowBlock();
  // Both points lie on the cavity, on its sides at x = 1 and x = 2. Naming two faces of one shell
  // must delete that shell once, which fills the cavity and brings the volume to 27.
  ASSERT_OK(Body::DeleteShellsOfFaces(
      hollow, {FaceAt(hollow, {1, 1.5, 1.5}), FaceAt(hollow, {2, 1.5, 1.5})}));
  EXPECT_THAT(FaultsOf(hollow), IsEmpty());
  EXPECT_NEAR(VolumeOf(hollow), 27, 1e-9);

  const Tag sheet = Joined(MakeGridSheet(2, 2, 1), MakeDisc(1, {9, 0, 0}));
  // One square is named, but all four go with it, since they share a shell. What is left is the
  // disc of radius 1, with area pi.
  ASSERT_OK(Body::DeleteShellsOfFaces(sheet, {FaceAt(sheet, {0.5, 0.5, 0})}));
  EXPECT_NEAR(AreaOf(sheet), kPi, 1e-9);
}

TEST_F(BodyWrappers, DisjoinPiecesWithTheirCavities) {
  Tags bodies;
  // Three closed surfaces give two bodies, because the cavity stays with the block round it.
  ASSERT_OK(Body::Disjoin(Joined(MakeHollowBlock(), MakeBlock(1, {9, 0, 0})), bodies));
  EXPECT_THAT(bodies, SizeIs(2));
}

TEST_F(BodyWrappers, NestShellsAsTheyLie) {
  // The small block's shell now lies within the large block, facing as a solid of its own. The
  // repair must turn it into a cavity.
  const Tag body = Joined(MakeBlock(3), MakeBlock(1, {1, 1, 1}));
  FeatureGroupRecords records;
  ASSERT_OK(Body::RepairShells(body, &records));
  EXPECT_NEAR(VolumeOf(body), 26, 1e-9);
  // A second run finds nothing to repair, so the records of the first are emptied.
  ASSERT_OK(Body::RepairShells(body, &records));
  EXPECT_THAT(records, IsEmpty());
}

TEST_F(BodyWrappers, TransplantTheFacesOfADonor) {
  // The targets differ on purpose: a solid, a solid with a cavity, an open sheet, and a block with
  // a face that has no surface. Each must end up as the donor's solid, whatever it was before.
  const std::function<Tag()> makers[] = {[] { return MakeBlock(1); }, MakeHollowBlock,
                                         [] { return MakeGridSheet(2, 2, 1); },
                                         [] {
                                           const Tag block = MakeBlock(1);
                                           StripGeometry(FacesOf(block)[0]);
                                           return block;
                                         }};
  for (const auto& make : makers) {
    const Tag body = make(), donor = MakeCylinder(1, 2);
    // Listed beforehand because the donor is gone afterwards; its faces keep their tags when they
    // move.
    const Tags faces = FacesOf(donor);
    ASSERT_OK(Body::TransplantBody(body, donor));
    EXPECT_FALSE(IsAlive(donor));
    EXPECT_THAT(FacesOf(body), UnorderedElementsAreArray(faces));
    EXPECT_EQ(BodyTypeOf(body), QK_BODY_type_solid);
    EXPECT_THAT(FaultsOf(body), IsEmpty());
    EXPECT_NEAR(VolumeOf(body), 2 * kPi, 1e-9);
  }
}

TEST_F(BodyWrappers, UndoATransplantWhoseRecordsCannotBeApplied) {
  const Tag body = MakeBlock(1), donor = MakeCylinder(1, 2);
  // Both bodies go into the text, so a donor left half emptied would show up too.
  const std::string before = TextOf({body, donor});
  QMR_GroupManager groups(body, QK_CLASS_face);
  const FeatureGroupRecords records = {
      FeatureGroupRecord::OneToOne(0, FacesOf(body)[0], QK_CLASS_face, FacesOf(donor)[0])};
  EXPECT_EQ(Body::TransplantBodyTracked(body, donor, groups, records), 5016);
  EXPECT_EQ(TextOf({body, donor}), before);
}

TEST_F(BodyWrappers, UndoATransplantThatFailsAtAnyStage) {
  const Tag body = MakeBlock(1), donor = MakeCylinder(1, 2);
  const std::string before = TextOf({body, donor});
  // The same two bodies serve for each failing call, which works only because each failure is
  // fully undone.
  for (const char* call : {"QK_REGION_combine_bodies", "QK_FACE_delete_from_gen_body",
                           "QK_BODY_make_manifold_bodies"}) {
    FailCalls(call);
    EXPECT_EQ(Body::TransplantBody(body, donor), QK_ERROR_failed) << call;
    EXPECT_EQ(TextOf({body, donor}), before) << call;
  }
}

TEST_F(BodyWrappers, UniteEveryToolAndPutTheSessionBack) {
  bool general_before, general_after;
  ASSERT_OK(AskGeneralTopology(general_before));
  const Tags sheets = {MakeRectangle(1, 1), MakeRectangle(1, 1, {1, 0, 0}),
                       MakeRectangle(1, 1, {2, 0, 0})};
  // The first sheet takes in the other two: three unit squares in a row, with area 3.
  ASSERT_OK(Body::UniteBodies(sheets));
  EXPECT_NEAR(AreaOf(sheets[0]), 3, 1e-9);
  EXPECT_EQ(BodyTypeOf(sheets[0]), QK_BODY_type_sheet);
  // One body or none leaves nothing to unite, and that counts as success.
  EXPECT_OK(Body::UniteBodies(Tags{sheets[0]}));
  EXPECT_OK(Body::UniteBodies(Tags{}));

  // The blocks overlap in a cube of side 0.5. This union is refused, the second block survives,
  // and the session's topology setting must be restored on this path as well.
  const Tags crossing = {MakeBlock(1), MakeBlock(1, {0.5, 0.5, 0.5})};
  EXPECT_EQ(Body::UniteBodies(crossing), 5105);
  EXPECT_TRUE(IsAlive(crossing[1]));
  ASSERT_OK(AskGeneralTopology(general_after));
  EXPECT_EQ(general_after, general_before);
}

TEST_F(BodyWrappers, FillAHoleOnlyWithASheetThatSpansIt) {
  const Tag body = MakeBlock(1);
  // Takes off the top face, which leaves an open box whose rim lies at z = 1.
  ASSERT_OK(Face::Delete(FacesOf(body)[5]));
  Tags rim;
  ASSERT_OK(Body::AskLaminarEdges(body, rim));
  // This sheet lies 4 above the rim, so it cannot close the hole and the body keeps its five
  // faces.
  EXPECT_EQ(Body::FillHole(body, rim, MakeRectangle(3, 3, {-1, -1, 5}), 1e-6), QK_ERROR_failed);
  EXPECT_THAT(FacesOf(body), SizeIs(5));
  // The sheet reaches from -1 to 2 in x and y, past the rim on each side. A volume of 1 shows that
  // only the part within the rim was used.
  ASSERT_OK(Body::FillHole(body, rim, MakeRectangle(3, 3, {-1, -1, 1}), 1e-6));
  EXPECT_NEAR(VolumeOf(body), 1, 1e-9);
}

TEST_F(BodyWrappers, LoftThroughProfilesThatEachHaveAStart) {
  Tags profiles, starts;
  for (double y : {0.0, 2.0}) {
    Tag wire;
    ASSERT_OK(QK_CURVE_make_wire_body(MakeLine({0, y, 0}, {1, y, 0}), {0, 1}, &wire));
    profiles.push_back(wire);
    // Both starts are at x = 0, so the profiles are matched end to end without a twist: 1 wide and
    // 2 apart, area 2.
    starts.push_back(VertexNear(wire, {0, y, 0}));
  }
  Tag sheet;
  int status;
  // Without start vertices the code is only general; the status names the reason.
  EXPECT_EQ(Body::MakeLoftedBody(profiles, {}, {}, sheet, status, true), QK_ERROR_bad_value);
  EXPECT_EQ(status, QK_loft_bad_start_vertices);
  ASSERT_OK(Body::MakeLoftedBody(profiles, starts, {}, sheet, status, true));
  EXPECT_NEAR(AreaOf(sheet), 2, 1e-9);
}

TEST_F(BodyWrappers, SewScatteredFacesInPasses) {
  Tags bodies = TakeApart(MakeDrilledBlock(1, 0.2)), unsewn;
  // The faces are moved by 1e-5: too far for the first pass at 1e-6, but within the second at
  // 1e-4.
  Scatter(bodies, 1e-5);
  ASSERT_OK(
      Body::SewBodiesWithToleranceList(bodies, std::vector{1e-6, 1e-4}, true, bodies, unsewn));
  ASSERT_THAT(bodies, SizeIs(1));
  EXPECT_THAT(unsewn, IsEmpty());
  EXPECT_THAT(FaultsOf(bodies[0]), IsEmpty());
  // The hole of radius 0.2 through a height of 1 takes away 0.04 pi. The margin is wide because
  // the faces were shifted.
  EXPECT_NEAR(VolumeOf(bodies[0]), 1 - 0.04 * kPi, 1e-3);

  EXPECT_EQ(Body::SewBodiesWithToleranceList(bodies, {}, true, unsewn, unsewn),
            QK_ERROR_bad_tolerance);
  EXPECT_EQ(Body::SewBodiesWithTokens({}, 1e-6, QK_sew_type_any, QK_sew_duplicates_ignore, bodies,
                                      unsewn),
            QK_ERROR_too_few_bodies);
  // The list still held the sewn body, so this shows that outputs are cleared even when the input
  // is refused.
  EXPECT_THAT(bodies, IsEmpty());
}

TEST_F(BodyWrappers, CollectTheProblemsOfSuccessiveSewings) {
  // All three squares share the side from (0, 0, 0) to (0, 1, 0), so there is no single way to
  // pair their edges.
  const Tags fan = {MakeRectangle(1, 1), MakeRectangle(1, 1, {-1, 0, 0}),
                    MakePolygon({{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}})};
  Tags sewn, unsewn;
  std::vector<SewProblem> problems;
  for (int pass : {1, 2}) {
    ASSERT_OK(Body::SewBodiesCollectingProblems(fan, 1e-6, true, QK_sew_duplicates_ignore, true,
                                                sewn, unsewn, problems));
    // The list of problems is added to and not cleared: one after the first pass, two after the
    // second.
    ASSERT_THAT(problems, SizeIs(pass));
    EXPECT_EQ(problems.back().code, QK_sew_problem_ambiguous);
    EXPECT_THAT(problems.back().entities, SizeIs(3));
  }
}

TEST_F(BodyWrappers, TransplantAndRefillRealPartsWithoutChange) {
  const std::vector<std::string> models = ModelsIn("solids");
  SKIP_UNLESS_MODELS_IN("solids");
  // Takes the models at 0, 5, 10 and so on, to bound the running time.
  for (size_t i = 0; i < models.size(); i += 5) {
    SCOPED_TRACE(models[i]);
    // The file is received twice, so the donor has the very shape of the body and counts and
    // volume must come out the same.
    const Tag body = ReceiveBodies(models[i])[0], donor = ReceiveBodies(models[i])[0];
    const Counts counts = CountsOf(body);
    const double volume = VolumeOf(body);
    bool several;
    ASSERT_OK(Body::TransplantBody(body, donor));
    // Empties the regions, which the next call must fill again as they were.
    ASSERT_OK(Body::VoidRegions(body, true, true));
    ASSERT_OK(Body::AlternateRegionSolidity(body, several, true));
    EXPECT_EQ(CountsOf(body), counts);
    EXPECT_NEAR(VolumeOf(body), volume, 1e-9 * volume);
  }
}

}  // namespace
}  // namespace qmr::ToQKApi
