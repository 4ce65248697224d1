#include <gmock/gmock.h>

#include <cmath>

#include "core/clean/sheet/sheet_face_cleaner.h"
#include "core/clean/sheet/trim_sheet.h"
#include "core/frame/version.h"
#include "core/kernel/face/checks.h"
#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/failing_calls.h"
#include "tests/support/flat_sheets.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/spline_forms.h"

namespace qmr {
namespace {

using namespace support;
using namespace testing;

// The layers under test run inside an operation.
class WithOperation : public Test {
 protected:
  ScopedOperation operation_;
};

// A 3 x 2 rectangle in z = 0 that faces up, on a plane that faces down when `against`.
Tag MakeRectangleSheet(bool against) {
  BodyBuilder builder;
  std::vector<int> corners;
  for (const auto& [x, y] : {std::pair{0, 0}, {3, 0}, {3, 2}, {0, 2}})
    corners.push_back(builder.AddVertex({double(x), double(y), 0}));
  const QK_FRAME_t frame =
      against ? QK_FRAME_t{{0, 0, 0}, {0, 0, -1}, {1, 0, 0}} : FrameAt({0, 0, 0});
  builder.AddFace(MakePlane(frame), !against, {builder.Through(corners)});
  return builder.Build(/*solid=*/false);
}

// Two unit squares whose one loop passes twice through their common corner (1, 1).
Tag MakePinchedSheet() {
  return MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}});
}

QK_VECTOR_t NormalOf(Tag face, const QK_VECTOR_t& at) {
  Tag surf = kNullTag;
  EXPECT_OK(QK_FACE_ask_surf(face, &surf));
  QK_LOGICAL_t sense = QK_LOGICAL_true;
  EXPECT_OK(QK_FACE_ask_oriented_surf(face, &surf, &sense));
  QK_UV_t uv{};
  QK_VECTOR_t point{}, normal{};
  EXPECT_OK(QK_SURF_parameterise_vector(surf, at, &uv));
  EXPECT_OK(QK_SURF_eval_with_normal(surf, uv, 0, 0, QK_LOGICAL_false, &point, &normal));
  if (!sense) normal.z = -normal.z;
  return normal;
}

using TrimSheet = WithOperation;

TEST_F(TrimSheet, RemakesAFaceFacingTheWayItDid) {
  for (const bool against : {false, true}) {
    const Tag sheet = MakeRectangleSheet(against);
    const Tag face = FacesOf(sheet).front();
    ASSERT_THAT(FaultsOf(face), IsEmpty());
    const QK_VECTOR_t before = NormalOf(face, {1, 1, 0});
    MakeTrimSheet maker(face, 1e-6, false);
    Tag made = kNullTag;
    int token = kTrimSheetChecked;
    std::vector<FeatureGroupRecord> records;
    ASSERT_EQ(maker.Make(made, token, records), 0);
    EXPECT_EQ(token, kTrimSheetChecked);
    ASSERT_THAT(FacesOf(made), SizeIs(1));
    EXPECT_NEAR(AreaOf(made), 6, 1e-9);
    EXPECT_THAT(EdgesOf(made), SizeIs(4));
    EXPECT_THAT(FaultsOf(made), IsEmpty());
    const QK_VECTOR_t after = NormalOf(FacesOf(made).front(), {1, 1, 0});
    EXPECT_NEAR(after.z, before.z, 1e-12) << "against " << against;
    EXPECT_FALSE(records.empty());
  }
}

TEST_F(TrimSheet, MakesOneSheetForEachClosedChainOfFins) {
  const Tag sheet = MakeFlatSheet({{{0, 0}, {2, 0}, {2, 1}, {0, 1}}});
  const Tags fins = FinsOf(LoopsOf(sheet).front());
  MakeTrimSheet maker(std::vector<Tag>(fins.begin(), fins.end()), 1e-6, false);
  Tag made = kNullTag;
  int token = kTrimSheetChecked;
  std::vector<FeatureGroupRecord> records;
  ASSERT_EQ(maker.Make(made, token, records), 0);
  EXPECT_EQ(token, kTrimSheetChecked);
  EXPECT_NEAR(AreaOf(made), 2, 1e-9);
  EXPECT_THAT(FaultsOf(made), IsEmpty());
  EXPECT_TRUE(IsAlive(sheet));
}

TEST_F(TrimSheet, GathersNothingFromAnEmptyChainOrADeadFace) {
  int token = kTrimSheetChecked;
  std::vector<FeatureGroupRecord> records;
  Tag made = kNullTag;
  MakeTrimSheet from_fins(std::vector<Tag>{}, 1e-6, false);
  EXPECT_EQ(from_fins.Make(made, token, records), QK_ERROR_missing_geometry);
  MakeTrimSheet from_face(kNullTag, 1e-6, false);
  EXPECT_EQ(from_face.Make(made, token, records), QK_ERROR_missing_geometry);
  EXPECT_EQ(made, kNullTag);
}

using SheetCleaner = WithOperation;

TEST_F(SheetCleaner, LeavesAFaceWithoutLoopFaultsAlone) {
  const Tag sheet = MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
  Tag face = FacesOf(sheet).front();
  SheetFaceCleaner cleaner(face, 1e-6, kLatestVersion);
  EXPECT_FALSE(cleaner.Clean(1e-6));
  EXPECT_EQ(cleaner.result_body(), kNullTag);
  EXPECT_EQ(FacesOf(sheet), Tags{face});
}

// Before 30.0.0 the pieces are joined without a look for slivers among them; none is one here.
class SheetCleanerAtVersion : public TestWithParam<int> {
 protected:
  ScopedOperation operation_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(SliversSetAsideOrNot, SheetCleanerAtVersion,
                         Values(Release(29, 9), kLatestVersion));

TEST_P(SheetCleanerAtVersion, SplitsALoopThatPassesTwiceThroughAVertex) {
  const Tag sheet = MakePinchedSheet();
  Tag face = FacesOf(sheet).front();
  ASSERT_THAT(FaultsOf(face), Contains(QK_check_bad_loop_layout));
  SheetFaceCleaner cleaner(face, 1e-6, GetParam());
  cleaner.set_collect_feature_groups(true);
  ASSERT_TRUE(cleaner.Clean(1e-6));
  const Tag result = cleaner.result_body();
  EXPECT_THAT(FacesOf(result), SizeIs(2));
  EXPECT_NEAR(AreaOf(result), 2, 1e-9);
  EXPECT_THAT(FaultsOf(result), IsEmpty());
  EXPECT_FALSE(cleaner.GetFeatureGroups().empty());
}

// When the face check, the union of the two lobes or the check of the union fails, the clean
// fails and the sheet is as it was. Only a union that its check could not pass is left, named as
// the result; no lobe stays.
TEST_F(SheetCleaner, FailsWhenTheKernelFails) {
  const struct {
    const char* failing;
    bool leaves_union;
  } cases[] = {{"QK_FACE_check", false}, {"QK_BODY_boolean_2", false}, {"QK_BODY_check", true}};
  for (const auto& [failing, leaves_union] : cases) {
    SCOPED_TRACE(failing);
    const Tag sheet = MakePinchedSheet();
    Tag face = FacesOf(sheet).front();
    const Tags bodies = BodiesOfCurrentPartition();
    const std::string before = TextOf(sheet);
    SheetFaceCleaner cleaner(face, 1e-6, kLatestVersion);
    FailCalls(failing);
    EXPECT_FALSE(cleaner.Clean(1e-6));
    QK_DEBUG_inject_fault(nullptr);
    EXPECT_EQ(TextOf(sheet), before);
    Tags left = bodies;
    if (leaves_union) left.push_back(cleaner.result_body());
    EXPECT_THAT(BodiesOfCurrentPartition(), UnorderedElementsAreArray(left));
  }
}

// Two unit squares side by side, apart, as two outer loops of one face.
Tag MakeTwoOuterLoopSheet() {
  BodyBuilder builder;
  std::vector<BodyBuilder::Loop> loops;
  for (const double x : {0.0, 2.0}) {
    std::vector<int> corners;
    for (const auto& [dx, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}})
      corners.push_back(builder.AddVertex({x + dx, y, 0}));
    loops.push_back(builder.Through(corners));
  }
  builder.AddFace(MakePlane(FrameAt({0, 0, 0})), true, loops);
  return builder.Build(/*solid=*/false);
}

TEST_P(SheetCleanerAtVersion, SplitsAFaceOfTwoOuterLoops) {
  const Tag sheet = MakeTwoOuterLoopSheet();
  Tag face = FacesOf(sheet).front();
  ASSERT_THAT(FaultsOf(face), Contains(QK_check_bad_loop_layout));
  SheetFaceCleaner cleaner(face, 1e-6, GetParam());
  ASSERT_TRUE(cleaner.Clean(1e-6));
  const Tag result = cleaner.result_body();
  EXPECT_THAT(FacesOf(result), SizeIs(2));
  EXPECT_NEAR(AreaOf(result), 2, 1e-9);
  EXPECT_THAT(FaultsOf(result), IsEmpty());
}

// The face turned over, and not its loop: turning its surface round cures it; a sound face is left
// as it is.
TEST_F(SheetCleaner, TurnsTheSurfaceOfAFaceWhoseLoopRunsAgainstIt) {
  for (const bool turned : {false, true}) {
    const Tag sheet = MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
    Tag face = FacesOf(sheet).front();
    if (turned) FlipFaceSense(face);
    ASSERT_EQ(FaultsOf(face).empty(), !turned);
    const QK_VECTOR_t up = NormalOf(face, {0.5, 0.5, 0});
    SheetFaceCleaner cleaner(face, 1e-6, kLatestVersion);
    EXPECT_TRUE(cleaner.FixFaceOrientation(kNullTag));
    EXPECT_THAT(FaultsOf(face), IsEmpty()) << turned;
    EXPECT_EQ(NormalOf(face, {0.5, 0.5, 0}).z, turned ? -up.z : up.z) << turned;
  }
}

using TouchPoint = WithOperation;

// A 4 x 4 square with a square hole, turned by 45 degrees, whose corner touches the bottom side.
Tag MakeTouchingHoleSheet() {
  BodyBuilder builder;
  std::vector<int> outer, hole;
  for (const auto& [x, y] : {std::pair{0, 0}, {4, 0}, {4, 4}, {0, 4}})
    outer.push_back(builder.AddVertex({double(x), double(y), 0}));
  for (const auto& [x, y] : {std::pair{2, 0}, {1, 1}, {2, 2}, {3, 1}})
    hole.push_back(builder.AddVertex({double(x), double(y), 0}));
  builder.AddFace(MakePlane(FrameAt({0, 0, 0})), true,
                  {builder.Through(outer), builder.Through(hole)});
  return builder.Build(/*solid=*/false);
}

TEST_F(TouchPoint, JoinsAHoleToTheOuterLoopWhereItTouches) {
  const Tag sheet = MakeTouchingHoleSheet();
  Tag face = FacesOf(sheet).front();
  CheckRecord fault;
  bool found = false;
  ASSERT_EQ(ToQKApi::Face::HasFault13804(face, found, &fault), 0);
  ASSERT_TRUE(found);
  SheetFaceCleaner cleaner(face, 1e-6, kLatestVersion);
  EXPECT_TRUE(cleaner.RepairLoopFault(fault, 1e-6));
  EXPECT_EQ(cleaner.piece_count(), 0);
  EXPECT_THAT(LoopsOf(face), SizeIs(1));
  EXPECT_THAT(FaultsOf(face), Not(Contains(QK_check_fins_touch)));
  EXPECT_NEAR(AreaOf(face), 14, 1e-9);
}

// The whole clean: the face is mended in place, and its own body is the result.
TEST_P(SheetCleanerAtVersion, CleansAFaceWhoseHoleTouchesItsOuterLoop) {
  const Tag sheet = MakeTouchingHoleSheet();
  Tag face = FacesOf(sheet).front();
  SheetFaceCleaner cleaner(face, 1e-6, GetParam());
  ASSERT_TRUE(cleaner.Clean(1e-6));
  EXPECT_EQ(cleaner.result_body(), sheet);
  EXPECT_THAT(FaultsOf(sheet), Not(Contains(QK_check_fins_touch)));
  EXPECT_NEAR(AreaOf(sheet), 14, 1e-9);
}

// After the mend in place only the boundary's contacts with itself are looked at again: a kink in
// the top side, which the face check also reports, is no contact and is left to the edge fixers.
TEST_F(TouchPoint, LooksAgainOnlyAtContactsAfterAMendInPlace) {
  const Tag sheet = MakeTouchingHoleSheet();
  const Tag top = EdgeNear(sheet, {2, 4, 0});
  const bool along = PositionOf(VerticesOf(top)[0]).x < 2;
  SwapCurve(top, MakeSpline(1, {0, 1, 2}, {{0, 4, 0}, {2, 3.5, 0}, {4, 4, 0}}), along);
  Tag face = FacesOf(sheet).front();
  ASSERT_THAT(FaultsOf(face),
              AllOf(Contains(QK_check_fins_touch), Contains(QK_check_tangent_break)));
  SheetFaceCleaner cleaner(face, 1e-6, kLatestVersion);
  ASSERT_TRUE(cleaner.Clean(1e-6));
  EXPECT_EQ(cleaner.result_body(), sheet);
  EXPECT_THAT(FaultsOf(sheet), Not(Contains(QK_check_fins_touch)));
  EXPECT_THAT(EdgesOf(sheet), AllOf(SizeIs(9), Contains(top)));
  EXPECT_NEAR(AreaOf(sheet), 13, 1e-9);
}

// A 4 x 4 square with a 2 x 2 hole whose bottom side lies on the square's: the face has no width
// there, so the hole is a notch. Its corners lie on the square's side between the side's ends.
TEST_P(SheetCleanerAtVersion, OpensAHoleWhoseSideLiesAlongTheOuterLoop) {
  BodyBuilder builder;
  std::vector<int> outer, hole;
  for (const auto& [x, y] : {std::pair{0, 0}, {4, 0}, {4, 4}, {0, 4}})
    outer.push_back(builder.AddVertex({double(x), double(y), 0}));
  for (const auto& [x, y] : {std::pair{1, 0}, {1, 2}, {3, 2}, {3, 0}})
    hole.push_back(builder.AddVertex({double(x), double(y), 0}));
  builder.AddFace(MakePlane(FrameAt({0, 0, 0})), true,
                  {builder.Through(outer), builder.Through(hole)});
  const Tag sheet = builder.Build(/*solid=*/false);
  Tag face = FacesOf(sheet).front();
  ASSERT_THAT(FaultsOf(face), Contains(QK_check_fins_touch));
  SheetFaceCleaner cleaner(face, 1e-6, GetParam());
  ASSERT_TRUE(cleaner.Clean(1e-6));
  EXPECT_EQ(cleaner.result_body(), sheet);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  ASSERT_THAT(LoopsOf(sheet), SizeIs(1));
  EXPECT_THAT(EdgesOf(sheet), SizeIs(8));
  EXPECT_NEAR(AreaOf(sheet), 12, 1e-9);
}

// A hole whose tip pokes through the bottom side, which it crosses at (1.5, 0) and (2.5, 0). A
// split at a crossing walks one loop only, so on a face of two it imprints the point and stops
// there.
TEST_F(TouchPoint, MakesNoSheetsOfAFaceWithSeveralLoops) {
  BodyBuilder builder;
  std::vector<int> outer, hole;
  for (const auto& [x, y] : {std::pair{0, 0}, {4, 0}, {4, 4}, {0, 4}})
    outer.push_back(builder.AddVertex({double(x), double(y), 0}));
  for (const auto& [x, y] : {std::pair{1, 2}, {3, 2}, {2, -2}})
    hole.push_back(builder.AddVertex({double(x), double(y), 0}));
  builder.AddFace(MakePlane(FrameAt({0, 0, 0})), true,
                  {builder.Through(outer), builder.Through(hole)});
  const Tag sheet = builder.Build(/*solid=*/false);
  Tag face = FacesOf(sheet).front();
  const int edges = static_cast<int>(EdgesOf(sheet).size());
  SheetFaceCleaner cleaner(face, 1e-6, kLatestVersion);
  const CheckRecord fault(QK_check_fins_touch, face, kNullTag, {1.5, 0, 0});
  EXPECT_TRUE(cleaner.SplitLoopAtTouchPoint(fault, 1e-6));
  EXPECT_EQ(cleaner.piece_count(), 0);
  EXPECT_THAT(cleaner.extra_sheets(), IsEmpty());
  EXPECT_THAT(FacesOf(sheet), ElementsAre(face));
  EXPECT_THAT(LoopsOf(face), SizeIs(2));
  EXPECT_THAT(EdgesOf(sheet), SizeIs(edges + 2));
}

// A bow-tie whose left lobe, next to the corners at x = -1, is a sliver: the split keeps the right
// lobe alone, and the sliver is gone from the sheets as well as from the model.
TEST_F(TouchPoint, DropsTheSliverOfTwoLobes) {
  const double h = 2e-7;
  const Tag sheet = MakeFlatSheet({{{-1, -h}, {1, 1}, {1, -1}, {-1, h}}});
  Tag face = FacesOf(sheet).front();
  const double x = (h - 1) / (h + 1);  // Where the diagonals cross, on y = 0.
  SheetFaceCleaner cleaner(face, 1e-6, kLatestVersion);
  const CheckRecord fault(QK_check_fins_touch, face, kNullTag, {x, 0, 0});
  ASSERT_TRUE(cleaner.SplitLoopAtTouchPoint(fault, 1e-6));
  ASSERT_EQ(cleaner.piece_count(), 1);
  ASSERT_THAT(cleaner.extra_sheets(), SizeIs(1));
  EXPECT_THAT(cleaner.pieces(), ElementsAre(cleaner.extra_sheets()[0], kNullTag));
  EXPECT_TRUE(IsAlive(cleaner.extra_sheets()[0]));
  // The lobe runs the other way round until the loop directions are put right.
  EXPECT_NEAR(std::abs(AreaOf(cleaner.extra_sheets()[0])), 1 - x, 1e-9);
}

// Round a square the chain passes each corner once. When the kind of the edge that leaves the
// second corner cannot be had, the walk fails rather than turn back along the first edge.
TEST_F(TouchPoint, WalksTheBoundaryOnceRoundOrNotAtAll) {
  const Tag sheet = MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
  Tag face = FacesOf(sheet).front();
  SheetFaceCleaner cleaner(face, 1e-6, kLatestVersion);
  std::vector<Tag> chain;
  ASSERT_TRUE(cleaner.WalkBoundaryChain(chain));
  ASSERT_THAT(chain, SizeIs(9));
  EXPECT_EQ(chain.front(), chain.back());
  EXPECT_THAT(Tags(chain.begin(), chain.end() - 1), UnorderedElementsAreArray([&] {
                Tags all = EdgesOf(sheet);
                for (Tag vertex : VerticesOf(sheet)) all.push_back(vertex);
                return all;
              }()));
  FailNextCall("QK_EDGE_ask_type");
  EXPECT_FALSE(cleaner.WalkBoundaryChain(chain));
}

// A 4 x 2 rectangle with a notch from its top side whose tip, at the touch point, comes down onto
// the bottom side: `tip` holds the corners of the tip in turn.
Tag MakeNotchTouchingBottom(const Outline& tip) {
  Outline outline = {{0, 0}, {4, 0}, {4, 2}, {3, 2}};
  outline.insert(outline.end(), tip.begin(), tip.end());
  outline.insert(outline.end(), {{1, 2}, {0, 2}});
  return MakeFlatSheet({outline});
}

CheckRecord TouchOf(Tag face) {
  CheckRecord fault;
  bool found = false;
  EXPECT_EQ(ToQKApi::Face::HasFault13804(face, found, &fault), 0);
  EXPECT_TRUE(found);
  return fault;
}

// One vertex at the point, on a third near edge: the bottom side is cut there, and each side of
// the notch becomes a sheet.
TEST_F(TouchPoint, SplitsAtAVertexOnAnotherEdge) {
  const Tag sheet = MakeNotchTouchingBottom({{2, 0}});
  Tag face = FacesOf(sheet).front();
  SheetFaceCleaner cleaner(face, 1e-6, kLatestVersion);
  ASSERT_TRUE(cleaner.RepairLoopFault(TouchOf(face), 1e-6));
  ASSERT_EQ(cleaner.piece_count(), 2);
  for (int i = 0; i < 2; ++i) {
    const Tag piece = cleaner.pieces()[i];
    EXPECT_THAT(FacesOf(piece), SizeIs(1));
    EXPECT_NEAR(std::abs(AreaOf(piece)), 3, 1e-9) << "piece " << i;
  }
}

// Two vertices of one short edge at the point: the edge fault fixer runs on that edge, which it
// leaves, and the repair counts as done whatever it achieved. No split of the loop is tried.
TEST_F(TouchPoint, HandsAShortEdgeAtThePointToTheEdgeFixer) {
  const double half = 1e-7;
  const Tag sheet = MakeNotchTouchingBottom({{2 + half, 0}, {2 - half, 0}});
  Tag face = FacesOf(sheet).front();
  const int edges = static_cast<int>(EdgesOf(sheet).size());
  SheetFaceCleaner cleaner(face, 1e-6, kLatestVersion);
  EXPECT_TRUE(cleaner.RepairLoopFault(TouchOf(face), 1e-6));
  EXPECT_EQ(cleaner.piece_count(), 0);
  EXPECT_THAT(FacesOf(sheet), ElementsAre(face));
  EXPECT_THAT(EdgesOf(sheet), SizeIs(edges));
}

TEST_F(TouchPoint, JoinsNoEdgesOfOneLoop) {
  const Tag sheet = MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
  Tag face = FacesOf(sheet).front();
  SheetFaceCleaner cleaner(face, 1e-6, kLatestVersion);
  const Tag bottom = EdgeNear(sheet, {0.5, 0, 0}), top = EdgeNear(sheet, {0.5, 1, 0});
  EXPECT_EQ(cleaner.JoinEdgesAtPoint(bottom, top, {0.5, 0.5, 0}), 10002);
  EXPECT_THAT(EdgesOf(sheet), SizeIs(4));
}

TEST_F(TouchPoint, MovesAVertexOntoThePointAndWidensItToTheOldEnds) {
  const Tag sheet = MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
  Tag face = FacesOf(sheet).front();
  const Tag corner = VertexNear(sheet, {1, 1, 0});
  const Tag edges[2] = {EdgeNear(sheet, {1, 0.5, 0}), EdgeNear(sheet, {0.5, 1, 0})};
  SheetFaceCleaner cleaner(face, 1e-6, kLatestVersion);
  ASSERT_TRUE(cleaner.MoveVertexToTouchPoint(edges, corner, {1.01, 1, 0}));
  const QK_VECTOR_t moved = PositionOf(corner);
  EXPECT_NEAR(moved.x, 1.01, 1e-12);
  EXPECT_NEAR(moved.y, 1, 1e-12);
  EXPECT_NEAR(PrecisionOf(corner), 1.1 * 0.01, 1e-6);
}

using FinContact = WithOperation;

TEST_F(FinContact, LooksOnlyAtFinsThatAreNoNeighbours) {
  const Tag square = MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
  const Tags fins = FinsOf(LoopsOf(square).front());
  ASSERT_THAT(fins, SizeIs(4));
  EXPECT_THAT(AskNonAdjacentLoopFins(fins[0]), ElementsAre(fins[2]));
  const Tag triangle = MakeFlatSheet({{{0, 0}, {1, 0}, {0, 1}}});
  EXPECT_THAT(AskNonAdjacentLoopFins(FinsOf(triangle).front()), IsEmpty());
}

// A loop that runs round a face's normal agrees with it, whichever way its surface faces.
TEST_F(FinContact, FindsThatALoopTurnsWithItsFace) {
  for (const bool against : {false, true}) {
    const Tag sheet = MakeRectangleSheet(against);
    Tag face = FacesOf(sheet).front();
    SheetFaceCleaner cleaner(face, 1e-6, kLatestVersion);
    const Tags fins = FinsOf(LoopsOf(sheet).front());
    bool agrees = false;
    EXPECT_EQ(cleaner.FindLoopDirection({fins.begin(), fins.end()}, agrees), 0);
    EXPECT_TRUE(agrees) << "against " << against;
  }
}

// A notch whose tip comes down to the bottom side, or stays just above it.
TEST_F(FinContact, FindsAVertexOfOneFinOnTheEdgeOfAnother) {
  for (const double gap : {0.0, 1e-4}) {
    const Tag sheet = MakeFlatSheet({{{0, 0}, {4, 0}, {4, 2}, {3, 2}, {2, gap}, {1, 2}, {0, 2}}});
    Tag face = FacesOf(sheet).front();
    SheetFaceCleaner cleaner(face, 1e-6, kLatestVersion);
    const Tag bottom_fin = FinsOf(EdgeNear(sheet, {1.9, 0, 0})).front();
    const Tag tip = VertexNear(sheet, {2, gap, 0});
    EXPECT_EQ(cleaner.VertexOnFinEdge(bottom_fin, tip), gap == 0 ? 1 : 0);
    Vector3 point;
    bool at_vertex = false, curves_meet = false;
    for (Tag other : AskNonAdjacentLoopFins(bottom_fin)) {
      cleaner.FindFinContact(bottom_fin, other, point, at_vertex, curves_meet);
      if (at_vertex || curves_meet) break;
    }
    EXPECT_EQ(at_vertex, gap == 0) << "gap " << gap;
    EXPECT_FALSE(curves_meet);
    if (at_vertex) {
      EXPECT_NEAR(point.x, 2, 1e-12);
    }
  }
}

// Two unit squares, one above and one below the x axis, on one loop that runs along the axis
// twice the same way: once at the bottom of the upper square, once, crossing it within 1e-6, at
// the top of the lower one, which therefore runs the wrong way round.
struct DoubledSide {
  Tag sheet = kNullTag;
  Tag along = kNullTag;  // The fin of the upper square's bottom.
  Tag again = kNullTag;  // The fin of the lower square's top.
};

DoubledSide MakeDoubledSideSheet() {
  constexpr double kOff = 5e-7;
  DoubledSide made;
  made.sheet = MakeFlatSheet(
      {{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, kOff}, {1, -kOff}, {1, -1}, {0, -1}}});
  const auto fin_from = [&](double x, double y) {
    for (Tag fin : FinsOf(made.sheet)) {
      const QK_VECTOR_t start = PositionOf(VerticesOf(fin).front());
      if (start.x == x && start.y == y) return fin;
    }
    return kNullTag;
  };
  made.along = fin_from(0, 0);
  made.again = fin_from(0, kOff);
  return made;
}

TEST_F(FinContact, MakesOnePieceOfALoopThatRunsTwiceAlongOneSide) {
  const auto [sheet, along, again] = MakeDoubledSideSheet();
  ASSERT_NE(along, kNullTag);
  ASSERT_NE(again, kNullTag);
  SheetFaceCleaner cleaner(FacesOf(sheet).front(), 1e-6, kLatestVersion);
  ASSERT_NE(cleaner.RepairFinContact(along), 0);
  ASSERT_EQ(cleaner.piece_count(), 1);
  const Tag piece = cleaner.pieces()[0];
  EXPECT_THAT(FacesOf(piece), SizeIs(2));
  EXPECT_THAT(FaultsOf(piece), IsEmpty());
  EXPECT_NEAR(AreaOf(piece), 2, 1e-6);
}

// The chain from the upper square's bottom is cut off where the edge of the fin after it cannot
// be asked, though a fin further on ends where the chain must: no chain is guessed past a fin
// whose end is unknown.
TEST_F(FinContact, CutsNoChainPastAFinWhoseEndCannotBeAsked) {
  const auto [sheet, along, again] = MakeDoubledSideSheet();
  ASSERT_NE(along, kNullTag);
  ASSERT_NE(again, kNullTag);
  SheetFaceCleaner cleaner(FacesOf(sheet).front(), 1e-6, kLatestVersion);
  // The ends of the two fins, then that of the chain's first fin, are asked first.
  QK_DEBUG_fault_t fault = QK_DEBUG_fault_default();
  fault.function = "QK_FIN_ask_edge";
  fault.n_calls_before = 3;
  fault.code = QK_ERROR_failed;
  QK_DEBUG_inject_fault(&fault);
  EXPECT_EQ(cleaner.SplitLoopAtDoubledFins(along, again), -1);
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_EQ(cleaner.piece_count(), 0);
  EXPECT_THAT(FacesOf(sheet), SizeIs(1));
}

// A loop whose two diagonals cross at the origin, between a lobe on the right and one on the left.
Tag MakeBowTieSheet() { return MakeFlatSheet({{{-1, -1}, {1, 1}, {1, -1}, {-1, 1}}}); }

// The fins of the diagonals: the edges whose ends lie apart in both directions.
Tags DiagonalFinsOf(Tag sheet) {
  Tags diagonals;
  for (Tag edge : EdgesOf(sheet)) {
    const Tags ends = VerticesOf(edge);
    const QK_VECTOR_t a = PositionOf(ends[0]), b = PositionOf(ends[1]);
    if (a.x != b.x && a.y != b.y) diagonals.push_back(FinsOf(edge).front());
  }
  return diagonals;
}

// Each of the two lobes became a piece of its own, sound, and together they cover the face.
void ExpectTheTwoLobes(const SheetFaceCleaner& cleaner) {
  ASSERT_EQ(cleaner.piece_count(), 2);
  double area = 0;
  for (int i = 0; i < 2; ++i) {
    const Tag piece = cleaner.pieces()[i];
    EXPECT_THAT(FacesOf(piece), SizeIs(1));
    EXPECT_THAT(FaultsOf(piece), IsEmpty()) << "piece " << i;
    area += AreaOf(piece);
  }
  EXPECT_NEAR(area, 2, 1e-9);
}

TEST(SplitByCopy, KeepsOneLobeInTheBodyAndTheOtherInACopy) {
  const ScopedOperation operation;
  const Tag sheet = MakeBowTieSheet();
  Tag face = FacesOf(sheet).front();
  ASSERT_THAT(FaultsOf(face), Contains(QK_check_fins_touch));
  const Tags diagonals = DiagonalFinsOf(sheet);
  ASSERT_THAT(diagonals, SizeIs(2));
  const Tag rising = diagonals[0], falling = diagonals[1];
  SheetFaceCleaner cleaner(face, 1e-6, kLatestVersion);
  ASSERT_TRUE(cleaner.SplitTouchingLoopByCopy(rising, falling, {0, 0, 0}, true));
  ExpectTheTwoLobes(cleaner);
}

// A split that fails leaves no pieces and no copy. The contact vertices imprinted before it stay,
// as far as they got: a vertex that cannot be asked where it lies stops the split before any.
TEST(SplitByCopy, FailsLeavingOnlyTheContactVerticesMadeSoFar) {
  const ScopedOperation operation;
  const struct {
    const char* failing;
    int n_passing;
    size_t edges_left;
  } cases[] = {{"QK_VERTEX_ask_precision", 0, 4},
               {"QK_EDGE_imprint_point", 1, 5},
               {"QK_EDGE_euler_merge_vertices", 0, 6},
               {"QK_SURF_ask_params", 0, 6}};
  for (const auto& [failing, n_passing, edges_left] : cases) {
    SCOPED_TRACE(failing);
    const Tag sheet = MakeBowTieSheet();
    Tag face = FacesOf(sheet).front();
    const Tags diagonals = DiagonalFinsOf(sheet);
    ASSERT_THAT(diagonals, SizeIs(2));
    const Tags bodies = BodiesOfCurrentPartition();
    SheetFaceCleaner cleaner(face, 1e-6, kLatestVersion);
    FailCallAfter(failing, n_passing);
    EXPECT_FALSE(cleaner.SplitTouchingLoopByCopy(diagonals[0], diagonals[1], {0, 0, 0}, true));
    QK_DEBUG_inject_fault(nullptr);
    EXPECT_EQ(cleaner.piece_count(), 0);
    EXPECT_THAT(BodiesOfCurrentPartition(), UnorderedElementsAreArray(bodies));
    EXPECT_THAT(FacesOf(sheet), SizeIs(1));
    EXPECT_THAT(EdgesOf(sheet), SizeIs(edges_left));
  }
}

// From either diagonal the other is found crossing it, and the loop is split at the crossing.
TEST_F(FinContact, SplitsTheLoopWhereAnotherFinCrossesIt) {
  for (const int from : {0, 1}) {
    const Tag sheet = MakeBowTieSheet();
    Tag face = FacesOf(sheet).front();
    const Tags diagonals = DiagonalFinsOf(sheet);
    ASSERT_THAT(diagonals, SizeIs(2));
    SheetFaceCleaner cleaner(face, 1e-6, kLatestVersion);
    ASSERT_NE(cleaner.RepairFinContact(diagonals[from]), 0) << "from " << from;
    ExpectTheTwoLobes(cleaner);
  }
}

// A contact at an end of a fin, within that end's precision and a little more, is taken at that
// vertex; one inside the fin gets a vertex imprinted. The edge handed back leaves the vertex.
TEST(SplitByCopy, TakesTheContactAtAFinEndOrImprintsAVertex) {
  const ScopedOperation operation;
  const Tag sheet = MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
  Tag face = FacesOf(sheet).front();
  SheetFaceCleaner cleaner(face, 1e-6, kLatestVersion);
  const Tag fin = FinsOf(EdgeNear(sheet, {0.5, 0, 0})).front();
  const Tags ends = VerticesOf(fin);
  const auto beside = [](Tag vertex) {
    QK_VECTOR_t at = PositionOf(vertex);
    at.y -= PrecisionOf(vertex) + 4e-9;
    return Vector3(at);
  };
  const struct {
    Vector3 contact;
    Tag vertex;  // Null: a new one.
  } cases[] = {{beside(ends[0]), ends[0]}, {beside(ends[1]), ends[1]}, {{0.5, 0, 0}, kNullTag}};
  for (const auto& [contact, expected] : cases) {
    Tag vertex = kNullTag, edge = kNullTag;
    ASSERT_EQ(cleaner.ContactVertexOnFin(fin, contact, true, vertex, edge), 1);
    if (expected != kNullTag) {
      EXPECT_EQ(vertex, expected);
      EXPECT_THAT(EdgesOf(sheet), SizeIs(4));
    } else {
      EXPECT_NEAR(PositionOf(vertex).x, 0.5, 1e-12);
      EXPECT_THAT(EdgesOf(sheet), SizeIs(5));
    }
    EXPECT_EQ(VerticesOf(FinsOf(edge).front()).front(), vertex);
  }
}

// A remade unit square, and a piece below it whose bottom side lies so far under the square that
// the samples stepped in from that side land on the square's bottom edge. A point on the boundary
// is neither inside nor outside: the pieces do not overlap, and the remade flag is cleared.
TEST(SplitByCopy, CountsNoSampleOnTheOtherPieceBoundaryAsOutside) {
  const ScopedOperation operation;
  const Tag square = MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
  const double step = 10 * PrecisionOf(EdgesOf(square).front());
  Tag piece_1 = square;
  Tag piece_2 = MakeFlatSheet({{{0, -step}, {1, -step}, {1, 1}, {0, 1}}});
  Tag face = FacesOf(square).front();
  SheetFaceCleaner cleaner(face, 1e-6, kLatestVersion);
  std::vector<Vector3> inside, outside;
  ASSERT_TRUE(cleaner.SampleAcrossBoundary(piece_2, inside, outside));
  ASSERT_THAT(inside, Contains(Field(&Vector3::y, DoubleEq(0))));
  bool remade_1 = true, remade_2 = false;
  EXPECT_TRUE(cleaner.ResolvePieceOverlap(piece_1, piece_2, remade_1, remade_2));
  EXPECT_FALSE(remade_1);
  EXPECT_FALSE(remade_2);
  EXPECT_EQ(piece_1, square);
}

}  // namespace
}  // namespace qmr
