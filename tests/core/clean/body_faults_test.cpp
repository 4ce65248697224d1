#include <gmock/gmock.h>

#include "core/clean/cleaner/body_cleaner.h"
#include "core/clean/cleaner/clean_report.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/failing_calls.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/sheets.h"

namespace qmr {
namespace {

using namespace support;
using namespace testing;

std::vector<CheckRecord> FaultRecordsOf(Tag body) {
  std::vector<CheckRecord> faults;
  EXPECT_EQ(ToQKApi::Body::Check(body, faults), QK_ERROR_none);
  return faults;
}

// A block whose cavity's shell lies beside it, outside.
Tag BlockWithVoidOutside() {
  const Tag block = MakeBlock(1);
  const Tag away = MakeBlock(1, {3, 0, 0});
  EXPECT_OK(QK_BODY_reverse_orientation(away));
  EXPECT_OK(QK_REGION_combine_bodies(RegionsOf(block)[1], away));
  return block;
}

// A block with a smaller one in it whose shell faces out, as though the two were not nested.
Tag BlockAroundLooseBlock() {
  const Tag outer = MakeBlock(1);
  EXPECT_OK(QK_REGION_combine_bodies(RegionsOf(outer)[0], MakeBlock(0.5, {0.25, 0.25, 0.25})));
  return outer;
}

// Three shells one inside the next, all facing out.
Tag BlocksInBlocks() {
  const Tag outer = MakeBlock(3);
  for (const auto& [size, corner] : {std::pair{2.0, 0.5}, std::pair{1.0, 1.0}})
    EXPECT_OK(
        QK_REGION_combine_bodies(RegionsOf(outer)[0], MakeBlock(size, {corner, corner, corner})));
  return outer;
}

// Two blocks of one body that lie face to face.
Tag TouchingBlocks() {
  const Tag block = MakeBlock(1);
  EXPECT_OK(QK_REGION_combine_bodies(RegionsOf(block)[0], MakeBlock(1, {1, 0, 0})));
  return block;
}

// Two lumps of one body that run into each other.
Tag CrossingBlocks() {
  const Tag block = MakeBlock(1);
  EXPECT_OK(QK_REGION_combine_bodies(RegionsOf(block)[0], MakeBlock(1, {0.5, 0.5, 0.5})));
  return block;
}

// Two faces of a sheet side by side, their common edge unsewn.
Tag UnsewnSheet() {
  const Tags pieces = TakeApart(MakeGridSheet(2, 1, 1), 0);
  EXPECT_OK(QK_REGION_combine_bodies(RegionsOf(pieces[0])[0], pieces[1]));
  return pieces[0];
}

class BodyFaults : public Test {
 protected:
  BodyFaults() { options_.clean_fa_fa_error = QK_LOGICAL_true; }
  ~BodyFaults() override {
    CleanReportList().clear();
    CleanReportEntitySet().clear();
  }

  BodyCleaner Cleaner(Tag body, int version = kLatestVersion) {
    return BodyCleaner(body, &options_, nullptr, nullptr, version, &tracks_);
  }

  QMR_BODY_clean_o_t options_ = QMR_BODY_clean_o_default();
  std::vector<QKTrackResult> tracks_;
  const ScopedOperation operation_;
};

struct MisnestedBody {
  const char* name;
  Tag (*make)();
  std::vector<bool> solid_regions;  // Outside first.
  double volume;
};

class MisnestedRegions : public BodyFaults, public WithParamInterface<MisnestedBody> {};

std::vector<bool> SolidityOf(Tag body) {
  std::vector<bool> solid;
  for (Tag region : RegionsOf(body)) solid.push_back(Ask(QK_REGION_is_solid, region));
  return solid;
}

TEST_P(MisnestedRegions, AreRebuiltByTheFaultLoop) {
  const Tag body = GetParam().make();
  ASSERT_THAT(FaultsOf(body), Contains(QK_check_bad_nesting));
  BodyCleaner cleaner = Cleaner(body);
  cleaner.FixBodyFaults();
  EXPECT_THAT(FaultsOf(cleaner.body()), IsEmpty());
  EXPECT_THAT(cleaner.faults(), IsEmpty());
  EXPECT_THAT(SolidityOf(cleaner.body()), ElementsAreArray(GetParam().solid_regions));
  EXPECT_NEAR(VolumeOf(cleaner.body()), GetParam().volume, 1e-9);
}

// The rebuild alone, for when the kernel's shell repair cannot mend the regions.
TEST_P(MisnestedRegions, AreRebuiltFromTheirShells) {
  const Tag body = GetParam().make();
  BodyCleaner cleaner = Cleaner(body);
  ASSERT_TRUE(cleaner.RebuildSolidFromShells());
  EXPECT_EQ(cleaner.body(), body);
  EXPECT_THAT(FaultsOf(body), IsEmpty());
  EXPECT_THAT(SolidityOf(body), ElementsAreArray(GetParam().solid_regions));
  EXPECT_EQ(FacesOf(body).size(), 6 * (GetParam().solid_regions.size() - 1));
  EXPECT_NEAR(VolumeOf(body), GetParam().volume, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, MisnestedRegions,
    Values(MisnestedBody{"VoidOutside", BlockWithVoidOutside, {false, true, true}, 2},
           MisnestedBody{"Nested", BlockAroundLooseBlock, {false, true, false}, 0.875},
           MisnestedBody{"Island", BlocksInBlocks, {false, true, false, true}, 20}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BodyFaults, SewTheShellSheetsOverALadderOfTolerances) {
  const Tags sheets = TakeApart(MakeBlock(1), 3);
  BodyCleaner cleaner = Cleaner(sheets[0]);
  std::vector<Tag> sewn;
  ASSERT_TRUE(cleaner.SewShellSheets(sheets, sewn, false));
  ASSERT_EQ(sewn.size(), 1u);
  EXPECT_THAT(FaultsOf(sewn[0]), IsEmpty());
  EXPECT_EQ(FacesOf(sewn[0]).size(), 6u);
  EXPECT_NEAR(VolumeOf(sewn[0]), 1, 1e-9);
}

TEST_F(BodyFaults, AnswerForAClashOnlyWhatThePairCheckShows) {
  const Tag block = MakeBlock(1);
  const Tags faces = FacesOf(block);
  const struct {
    const char* name;
    Tag second;
    bool repaired;
  } cases[] = {{"a clean pair", faces[1], true},
               // A pair check that fails proves nothing.
               {"a pair that cannot be checked", EdgesOf(block)[0], false},
               {"a dead face", 999999, false}};
  const std::string before = TextOf(block);
  for (const auto& [name, second, repaired] : cases) {
    SCOPED_TRACE(name);
    BodyCleaner cleaner = Cleaner(block);
    cleaner.set_fault({QK_check_faces_clash, faces[0], second, {1, 0.5, 0.5}});
    EXPECT_EQ(cleaner.FixBodyFault(), repaired);
    EXPECT_EQ(TextOf(block), before);
  }
}

// Lumps that run into each other need a boolean, which no local attempt makes; the clashes stay
// and are reported.
TEST_F(BodyFaults, LeaveLumpsThatRunIntoEachOtherToTheReport) {
  for (int version : {kLatestVersion, Release(26, 0)}) {
    SCOPED_TRACE(version);
    const Tag body = CrossingBlocks();
    const std::vector<CheckRecord> faults = FaultRecordsOf(body);
    ASSERT_THAT(faults, Not(IsEmpty()));
    ASSERT_EQ(faults[0].state, QK_check_faces_clash);
    BodyCleaner cleaner = Cleaner(body, version);
    cleaner.set_fault(faults[0]);
    EXPECT_FALSE(cleaner.FixBodyFault());
    EXPECT_THAT(FaultsOf(body), Contains(QK_check_faces_clash));
    EXPECT_NEAR(VolumeOf(body), 2, 1e-9);
  }
}

// Faces that lie on each other with opposed normals are moved apart by the tolerance, which
// takes every clash away; the shells still meet, which has no repair.
TEST_F(BodyFaults, MoveApartTheFacesOfBlocksThatLieFaceToFace) {
  const Tag body = TouchingBlocks();
  const std::vector<CheckRecord> faults = FaultRecordsOf(body);
  ASSERT_THAT(faults, Not(IsEmpty()));
  ASSERT_EQ(faults[0].state, QK_check_faces_clash);
  BodyCleaner cleaner = Cleaner(body);
  cleaner.set_fault(faults[0]);
  ASSERT_TRUE(cleaner.SeparateOpposedFaces());
  cleaner.FixBodyFaults();
  EXPECT_THAT(FaultsOf(body), Not(Contains(QK_check_faces_clash)));
  EXPECT_EQ(FacesOf(body).size(), 12u);
  EXPECT_NEAR(VolumeOf(body), 2 - options_.tolerance, 1e-9);

  // Under older releases the attempt is never made, and nothing moves.
  const Tag old_body = TouchingBlocks();
  BodyCleaner old = Cleaner(old_body, Release(27, 99, 99));
  old.set_fault(FaultRecordsOf(old_body)[0]);
  EXPECT_FALSE(old.FixBodyFault());
  EXPECT_NEAR(VolumeOf(old_body), 2, 1e-12);
}

// One of two faces of a sheet that lie on each other goes; the clash is seen to be gone by the
// next check, not by the attempt, which always answers no.
TEST_F(BodyFaults, DeleteOneOfTwoCoincidentFacesOfASheet) {
  const Tag sheet = MakeRectangle(1, 1);
  ASSERT_OK(QK_REGION_combine_bodies(RegionsOf(sheet)[0], MakeRectangle(1, 1)));
  const Tags faces = FacesOf(sheet);
  ASSERT_EQ(faces.size(), 2u);
  BodyCleaner cleaner = Cleaner(sheet);
  cleaner.set_fault({QK_check_faces_clash, faces[0], faces[1], {0.5, 0.5, 0}});
  EXPECT_FALSE(cleaner.ReplaceCoincidentFaces());
  EXPECT_FALSE(IsAlive(faces[0]));
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_EQ(FacesOf(sheet).size(), 1u);
  EXPECT_NEAR(AreaOf(sheet), 1, 1e-12);
}

// A precision takes the distance when a tenth more still lies within the tolerance.
TEST_F(BodyFaults, GrowTheSharedEdgeToTheClashPoint) {
  for (const auto& [tolerance, precision] : {std::pair{0.6, 0.6}, std::pair{1.0, 0.58}}) {
    SCOPED_TRACE(tolerance);
    const Tag block = MakeBlock(10);
    const Tag edge = EdgesOf(block)[0];
    const Tags faces = FacesOf(edge);
    ASSERT_EQ(faces.size(), 2u);
    const QK_VECTOR_t middle = MiddleOf(edge);
    // A point 0.58 from the edge, square to it.
    const QK_VECTOR_t start = PositionOf(VerticesOf(edge)[0]),
                      end = PositionOf(VerticesOf(edge)[1]);
    const bool along_x = std::abs(end.x - start.x) > 1;
    const Vector3 clash{middle.x + (along_x ? 0 : 0.58), middle.y + (along_x ? 0.58 : 0), middle.z};
    options_.tolerance = tolerance;
    BodyCleaner cleaner = Cleaner(block);
    cleaner.set_fault({QK_check_faces_clash, faces[0], faces[1], clash});
    EXPECT_TRUE(cleaner.SetClashEdgePrecisions(tolerance));
    EXPECT_NEAR(PrecisionOf(edge), precision, 1e-12);
  }
}

// The edges of a face whose surface has moved away cannot take a precision below the gap, but can
// take the tolerance.
TEST_F(BodyFaults, GrowTheSharedEdgeToTheToleranceWhereTheDistanceIsTooSmall) {
  const Tag block = MakeBlock(10);
  const Tag top = FaceAt(block, {5, 5, 10});
  SwapSurface(top, MakePlane(FrameAt({0, 0, 10.3})), true);
  const Tag edge = EdgesOf(top)[0];
  const Tags faces = FacesOf(edge);
  ASSERT_NE(ToQKApi::Edge::SetPrecision(edge, 0.1, false), QK_ERROR_none);
  const QK_VECTOR_t middle = MiddleOf(edge);
  BodyCleaner cleaner = Cleaner(block);
  cleaner.set_fault({QK_check_faces_clash, faces[0], faces[1], {middle.x, middle.y, 10.1}});
  cleaner.SetClashEdgePrecisions(0.5);
  EXPECT_NEAR(PrecisionOf(edge), 0.5, 1e-12);
}

// The ball of a common vertex grows a tenth beyond the touching point where the tolerance allows,
// and stays grown whatever the check then says.
TEST_F(BodyFaults, GrowTheCommonVertexOfTouchingEdges) {
  for (const auto& [tolerance, precision] : {std::pair{0.5, 0.44}, std::pair{0.42, 0.4}}) {
    SCOPED_TRACE(tolerance);
    const Tag sheet = MakeRectangle(10, 10);
    const Tags edges = EdgesOf(sheet);
    const Tag face = FacesOf(sheet)[0];
    std::vector<Tag> common;
    ASSERT_OK(ToQKApi::Edge::AskCommonVertices(edges[0], edges[1], common));
    ASSERT_EQ(common.size(), 1u);
    const QK_VECTOR_t corner = PositionOf(common[0]);
    BodyCleaner cleaner = Cleaner(sheet);
    cleaner.set_fault(
        {QK_check_laminar_edges_touch, edges[0], edges[1], {corner.x, corner.y, corner.z + 0.4}});
    cleaner.RelaxFacePairVertices(face, face, tolerance);
    EXPECT_NEAR(PrecisionOf(common[0]), precision, 1e-12);
  }
}

TEST_F(BodyFaults, MergeTheUnsewnEdgesOfASheet) {
  const Tag sheet = UnsewnSheet();
  const std::vector<CheckRecord> faults = FaultRecordsOf(sheet);
  ASSERT_EQ(faults.size(), 1u);
  ASSERT_EQ(faults[0].state, QK_check_laminar_edges_touch);
  ASSERT_EQ(EdgesOf(sheet).size(), 8u);

  BodyCleaner cleaner = Cleaner(sheet);
  cleaner.FixBodyFaults();
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_THAT(cleaner.faults(), IsEmpty());
  EXPECT_EQ(EdgesOf(sheet).size(), 7u);
  EXPECT_EQ(FacesOf(sheet).size(), 2u);
  EXPECT_NEAR(AreaOf(sheet), 2, 1e-9);
}

TEST_F(BodyFaults, LeaveTouchingEdgesAloneBeforeTheirRepairCame) {
  const Tag sheet = UnsewnSheet();
  const std::vector<CheckRecord> faults = FaultRecordsOf(sheet);
  ASSERT_EQ(faults.size(), 1u);
  const std::string before = TextOf(sheet);
  BodyCleaner old = Cleaner(sheet, Release(29, 99, 99));
  old.set_fault(faults[0]);
  EXPECT_FALSE(old.FixBodyFault());
  EXPECT_EQ(TextOf(sheet), before);

  // An edge that an earlier repair took away takes its fault with it.
  BodyCleaner cleaner = Cleaner(sheet);
  cleaner.set_fault({QK_check_laminar_edges_touch, 999999, faults[0].entity_2, faults[0].position});
  EXPECT_TRUE(cleaner.FixBodyFault());
  EXPECT_EQ(TextOf(sheet), before);
}

// Older releases took the body apart and joined the pieces by subtraction: a shell inside another
// becomes its cavity, in place or on copies; a cavity's shell outside the body cannot be
// subtracted, and the body stays as it was.
TEST(OldRegionRepair, JoinsNestedPiecesBySubtraction) {
  const ScopedOperation operation(Release(13, 1));
  for (int copy : {QMR_ENTITY_copy_input_no, QMR_ENTITY_copy_input_yes}) {
    SCOPED_TRACE(copy);
    QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
    options.clean_copy = copy;
    std::vector<QKTrackResult> tracks;

    const Tag nested = BlockAroundLooseBlock();
    BodyCleaner cleaner(nested, &options, nullptr, nullptr, Release(13, 1), &tracks);
    cleaner.set_fault(FaultRecordsOf(nested)[0]);
    ASSERT_TRUE(cleaner.FixBodyFault());
    EXPECT_EQ(cleaner.body() == nested, copy == QMR_ENTITY_copy_input_no);
    EXPECT_THAT(FaultRecordsOf(cleaner.body()), IsEmpty());
    EXPECT_THAT(SolidityOf(cleaner.body()), ElementsAre(false, true, false));
    EXPECT_NEAR(VolumeOf(cleaner.body()), 0.875, 1e-9);

    const Tag apart = BlockWithVoidOutside();
    const std::string before = TextOf(apart);
    BodyCleaner refused(apart, &options, nullptr, nullptr, Release(13, 1), &tracks);
    refused.set_fault(FaultRecordsOf(apart)[0]);
    EXPECT_FALSE(refused.FixBodyFault());
    EXPECT_EQ(refused.body(), apart);
    EXPECT_EQ(TextOf(apart), before);
  }
}

// A region whose shells the kernel will not list might hold an inner shell: the search fails
// rather than answer without it.
TEST_F(BodyFaults, FindNoInnerShellsWhenARegionCannotBeAsked) {
  const Tag nested = BlockAroundLooseBlock();
  BodyCleaner cleaner = Cleaner(nested, Release(13, 1));
  std::vector<Tag> shells;
  ASSERT_TRUE(cleaner.FindInnerShells(nested, shells));
  ASSERT_THAT(shells, SizeIs(1));

  FailCallsOnceCalled("QK_FACE_ask_shells", "QK_REGION_ask_shells");
  shells.clear();
  EXPECT_FALSE(cleaner.FindInnerShells(nested, shells));
}

}  // namespace
}  // namespace qmr

namespace qmr {
namespace {

struct WholeClean {
  const char* name;
  Tag (*make)();
  size_t faces, edges;
  double volume;  // 0 for a sheet
};

class CleanBodyFaults : public TestWithParam<WholeClean> {
 protected:
  ~CleanBodyFaults() override {
    CleanReportList().clear();
    CleanReportEntitySet().clear();
  }
};

// The whole clean, with faces that clash repaired, on a copy.
TEST_P(CleanBodyFaults, CuresTheBody) {
  QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
  options.clean_fa_fa_error = QK_LOGICAL_true;
  const Tag body = GetParam().make();
  const std::string before = TextOf(body);
  QK_TOPOL_track_r_t tracking{};
  Tag cleaned = kNullTag;
  ASSERT_EQ(QMR_BODY_clean(body, &options, &cleaned, &tracking), QMR_ERROR_no_errors);
  QK_TOPOL_track_r_f(&tracking);
  EXPECT_NE(cleaned, body);
  EXPECT_EQ(TextOf(body), before);
  EXPECT_THAT(FaultsOf(cleaned), IsEmpty());
  EXPECT_EQ(FacesOf(cleaned).size(), GetParam().faces);
  EXPECT_EQ(EdgesOf(cleaned).size(), GetParam().edges);
  if (GetParam().volume > 0) {
    EXPECT_NEAR(VolumeOf(cleaned), GetParam().volume, 2e-5);
  }
}

// Lumps that cross keep their clashes, which the clean hands back unrepaired.
TEST_F(CleanBodyFaults, LeavesCrossingLumpsClashing) {
  QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
  options.clean_fa_fa_error = QK_LOGICAL_true;
  QK_TOPOL_track_r_t tracking{};
  Tag cleaned = kNullTag;
  ASSERT_EQ(QMR_BODY_clean(CrossingBlocks(), &options, &cleaned, &tracking), QMR_ERROR_no_errors);
  QK_TOPOL_track_r_f(&tracking);
  EXPECT_THAT(FaultsOf(cleaned), Contains(QK_check_faces_clash));
  EXPECT_NEAR(VolumeOf(cleaned), 2, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Bodies, CleanBodyFaults,
                         Values(WholeClean{"VoidOutside", BlockWithVoidOutside, 12, 24, 2},
                                WholeClean{"Nested", BlockAroundLooseBlock, 12, 24, 0.875},
                                WholeClean{"UnsewnSheet", UnsewnSheet, 2, 7, 0},
                                WholeClean{"FaceToFace", TouchingBlocks, 12, 24, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qmr
