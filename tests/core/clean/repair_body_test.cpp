#include <gmock/gmock.h>

#include <cmath>

#include "core/clean/facefix/remove_face_errors.h"
#include "core/clean/repairbody/repair_body.h"
#include "core/frame/rollback.h"
#include "core/kernel/fin.h"
#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/damage.h"
#include "tests/support/flat_sheets.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/spline_forms.h"
#include "tests/support/surfaces.h"

namespace qmr {
namespace {

using namespace support;
using namespace testing;

class RepairBody : public Test {
 protected:
  // The first fault of a loop that does not join up.
  static CheckRecord LoopFaultOf(Tag face) {
    bool found = false;
    CheckRecord fault;
    EXPECT_OK(ToQKApi::Face::HasFault13804(face, found, &fault));
    EXPECT_TRUE(found);
    return fault;
  }

  RemoveFaceErrors Fix(Tag face, Tag body) {
    RemoveFaceErrors fixer(face, body, &options_, false, kLatestVersion, &tracks_);
    fixer.Run();
    return fixer;
  }

  ScopedOperation operation_;
  QMR_BODY_clean_o_t options_ = QMR_BODY_clean_o_default();
  std::vector<QKTrackResult> tracks_;
};

// A square sheet whose second and third corners have changed places: its boundary crosses itself.
// Each lobe becomes a sheet piece of its own, so the two touch at the crossing by two vertices:
// that contact of two faces is left to the body check, and each face on its own is sound.
const Outline kBowTie = {{0, 0}, {0.01, 0.01}, {0.01, 0}, {0, 0.01}};

TEST_F(RepairBody, SplitsABowTieSheetAtTheCrossingIntoTwoSoundFaces) {
  const Tag sheet = MakeFlatSheet({kBowTie});
  const Tag face = FacesOf(sheet).front();
  ASSERT_THAT(FaultsOf(face), Contains(QK_check_fins_touch));
  const RemoveFaceErrors fixer = Fix(face, sheet);
  EXPECT_THAT(FacesOf(fixer.body()), SizeIs(2));
  for (Tag piece : FacesOf(fixer.body())) EXPECT_THAT(FaultsOf(piece), IsEmpty());
  EXPECT_THAT(fixer.unfixed_faults(), IsEmpty());
  // Two triangles, each half the square's width by half its height.
  EXPECT_NEAR(AreaOf(fixer.body()), 5e-5, 1e-12);
  EXPECT_TRUE(fixer.made_new_faces());
}

// A square sheet with a triangular hole whose corner touches the middle of the square's lower side;
// with `vertex_on_side` the side has a vertex of its own there.
Tag MakeSquareWithTouchingHole(bool vertex_on_side) {
  BodyBuilder builder;
  std::vector<std::pair<double, double>> corners = {
      {0.0, 0.0}, {0.01, 0.0}, {0.01, 0.01}, {0.0, 0.01}};
  if (vertex_on_side) corners.insert(corners.begin() + 1, {0.005, 0.0});
  std::vector<int> outer, hole;
  for (const auto& [x, y] : corners) outer.push_back(builder.AddVertex({x, y, 0}));
  for (const auto& [x, y] : {std::pair{0.005, 0.0}, {0.004, 0.004}, {0.006, 0.004}})
    hole.push_back(builder.AddVertex({x, y, 0}));
  builder.AddFace(MakePlane(FrameAt({0, 0, 0})), true,
                  {builder.Through(outer), builder.Through(hole)});
  return builder.Build(/*solid=*/false);
}

// A triangular hole whose corner touches the outer boundary: the two loops are joined there.
TEST_F(RepairBody, JoinsAHoleToTheBoundaryThatItTouches) {
  const Tag sheet = MakeSquareWithTouchingHole(false);
  const Tag face = FacesOf(sheet).front();
  ASSERT_THAT(FaultsOf(face), Contains(QK_check_fins_touch));
  const RemoveFaceErrors fixer = Fix(face, sheet);
  ASSERT_THAT(FacesOf(fixer.body()), ElementsAre(face));
  EXPECT_THAT(FaultsOf(face), IsEmpty());
  EXPECT_THAT(LoopsOf(face), SizeIs(1));
  EXPECT_NEAR(AreaOf(face), 1e-4 - 4e-6, 1e-12);
}

TEST_F(RepairBody, FindsTheFaceAndLocatesTheCrossingOfABowTie) {
  const Tag sheet = MakeFlatSheet({kBowTie});
  const Tag face = FacesOf(sheet).front();
  QD_RepairBody repair(kLatestVersion, LoopFaultOf(face), options_);
  EXPECT_EQ(repair.face(), face);
  Tag fin_a, fin_b;
  Vector3 position;
  bool adjacent, two_loops, isolated;
  ASSERT_TRUE(repair.LocateFault(fin_a, fin_b, position, adjacent, two_loops, isolated));
  EXPECT_FALSE(adjacent || two_loops || isolated);
  EXPECT_NEAR(position.x, 0.005, 1e-9);
  EXPECT_NEAR(position.y, 0.005, 1e-9);
  bool meet = false;
  ASSERT_TRUE(repair.FinsMeet(fin_a, fin_b, meet, 0));
  EXPECT_TRUE(meet);
}

TEST_F(RepairBody, LeavesAFaultWhoseEntitiesAreGoneAlone) {
  const Tag sheet = MakeFlatSheet({kBowTie});
  CheckRecord fault = LoopFaultOf(FacesOf(sheet).front());
  ASSERT_OK(QK_ENTITY_delete(1, &sheet));
  QD_RepairBody repair(kLatestVersion, fault, options_);
  EXPECT_EQ(repair.face(), kNullTag);
  std::set<Tag> good = {1}, failed = {2};
  EXPECT_TRUE(repair.RepairFaces(good, failed));
  EXPECT_THAT(good, IsEmpty());
  EXPECT_THAT(failed, IsEmpty());
}

// A face whose check fails is failed without a repair; one for whose repair no rollback mark can
// be made is failed too, and ends the repairs.
TEST_F(RepairBody, FailsAFaceThatCannotBeCheckedOrMarked) {
  for (const auto& [function, result] :
       {std::pair{"QK_FACE_check", true}, {"QK_PARTITION_make_pmark", false}}) {
    SCOPED_TRACE(function);
    const Tag sheet = MakeFlatSheet({kBowTie});
    const Tag face = FacesOf(sheet).front();
    const std::string before = TextOf(sheet);
    QD_RepairBody repair(kLatestVersion, LoopFaultOf(face), options_);
    std::set<Tag> good, failed;
    FailCalls(function);
    EXPECT_EQ(repair.RepairFaces(good, failed), result);
    QK_DEBUG_inject_fault(nullptr);
    EXPECT_THAT(good, IsEmpty());
    EXPECT_THAT(failed, ElementsAre(face));
    EXPECT_EQ(TextOf(sheet), before);
  }
}

// Each action that may not be carried out is refused, so that the step is rolled back.
TEST_F(RepairBody, RefusesActionsWhosePreconditionsFail) {
  const Tag sheet = MakeRectangle(0.01, 0.01);
  const Tag face = FacesOf(sheet).front();
  const Tags fins = FinsOf(face);
  const CheckRecord fault(QK_check_fins_touch, fins[0], fins[2]);
  QD_RepairBody repair(kLatestVersion, fault, options_);
  LoopRepairAction none;
  LoopRepairAction only_face{.kind = kUnslitSmallLoop, .tag1 = fins[0], .tag2 = fins[1]};
  // Both edges are far longer together than the repair tolerance.
  LoopRepairAction long_edges{.kind = kShortEdges, .tag1 = fins[0], .tag2 = fins[1]};
  LoopRepairAction wide_gap{.kind = kZipStretches, .max_gap = 1.0};
  for (LoopRepairAction* action : {&none, &only_face, &long_edges, &wide_gap}) {
    Tag new_face = 1;
    EXPECT_EQ(repair.TidyAfterRepair(*action, new_face), 2) << action->kind;
    EXPECT_EQ(new_face, kNullTag);
  }
  EXPECT_EQ(CountsOf(sheet), (Counts{1, 4, 4}));
}

// A kernel query that fails inside an action ends the action, which still counts as tried: the
// face is checked again on the next pass rather than the step being rolled back.
TEST_F(RepairBody, EndsAnActionWhoseKernelQueryFailsWithoutRefusingIt) {
  const Tag sheet = MakeRectangle(0.01, 0.01);
  const Tags fins = FinsOf(FacesOf(sheet).front());
  QD_RepairBody repair(kLatestVersion, CheckRecord(QK_check_fins_touch, fins[0], fins[2]),
                       options_);
  const struct {
    const char* failing;
    LoopRepairAction action;
  } cases[] = {
      {"QK_FIN_ask_face", {.kind = kUnslitSmallLoop, .tag1 = fins[0], .tag2 = fins[1]}},
      {"QK_FIN_ask_edge", {.kind = kJoinVertices, .tag1 = fins[0], .tag2 = fins[2]}},
  };
  for (auto [failing, action] : cases) {
    SCOPED_TRACE(failing);
    FailNextCall(failing);
    Tag new_face;
    EXPECT_EQ(repair.TidyAfterRepair(action, new_face), 0);
    EXPECT_EQ(CountsOf(sheet), (Counts{1, 4, 4}));
  }
}

// A cut that the face refuses leaves half-made topology behind, which only a rollback clears.
TEST_F(RepairBody, RefusesAnActionWhoseCutFails) {
  const Tag sheet = MakeRectangle(0.01, 0.01);
  const Tag face = FacesOf(sheet).front();
  const Tags fins = FinsOf(face);
  const Tag after = Ask(QK_FIN_ask_next_in_loop, fins[0]);
  QD_RepairBody repair(kLatestVersion, CheckRecord(QK_check_fins_touch, fins[0], fins[2]),
                       options_);
  // Each cut would join a fin to itself across the face, which no face takes.
  const struct {
    const char* name;
    LoopRepairAction action;
  } cases[] = {
      {"across", {.kind = kCutAcross, .tag1 = fins[0], .tag2 = fins[0]}},
      {"before the break", {.kind = kCutBeforeBreak, .tag1 = after, .tag2 = fins[0]}},
      {"next to the break", {.kind = kCutNextFlip, .tag1 = after, .tag2 = fins[0]}},
      {"between stretches",
       {.kind = kCutStretches, .stretch = {kNullTag, fins[0], kNullTag, after}}},
      {"round a wrap", {.kind = kWrapCut, .stretch = {after, kNullTag, fins[0], kNullTag}}},
  };
  for (auto [name, cut] : cases) {
    SCOPED_TRACE(name);
    Tag new_face;
    ScopedMark mark;
    EXPECT_EQ(repair.TidyAfterRepair(cut, new_face), 2);
    mark.RollBack();
    EXPECT_EQ(CountsOf(sheet), (Counts{1, 4, 4}));
  }
}

// The vertex nearest the fault takes a precision that reaches it, unless that ball would swallow
// one of its edges.
TEST_F(RepairBody, WidensTheNearestVertexToCloseTheGapUnlessItReachesAcrossAnEdge) {
  struct Case {
    double side;
    double expected_precision;
  };
  constexpr double kGap = 3e-6;
  for (const auto& [side, expected] : {Case{0.01, kGap}, Case{2e-6, QK_EXACT_PRECISION}}) {
    const Tag sheet = MakeRectangle(side, side);
    const Tag face = FacesOf(sheet).front();
    const Tags fins = FinsOf(face);
    const Tag corner = VertexNear(face, {0, 0, 0});
    const QK_VECTOR_t at = PositionOf(corner);
    const CheckRecord fault(QK_check_fins_touch, fins[0], fins[2], {at.x - kGap, at.y, at.z});
    QD_RepairBody repair(kLatestVersion, fault, options_);
    repair.ExtendVertexPrecisions();
    EXPECT_NEAR(PrecisionOf(corner), expected, 1e-12) << side;
  }
}

// An edge at the break shorter than the tolerance is collapsed, and nothing more is needed.
TEST_F(RepairBody, CollapsesAShortEdgeAtTheBreak) {
  const Tag sheet = MakeRectangle(0.01, 0.01);
  const Tag face = FacesOf(sheet).front();
  const Tag piece = CutShortEdge(EdgesOf(face).front(), 2e-6);
  ASSERT_EQ(CountsOf(sheet), (Counts{1, 5, 5}));
  Tag short_fin = FinsOf(piece).front(), next = kNullTag;
  ASSERT_OK(QK_FIN_ask_next_in_loop(short_fin, &next));
  QD_RepairBody repair(kLatestVersion, CheckRecord(QK_check_fins_touch, short_fin, next), options_);
  EXPECT_EQ(repair.RepairByPrecision(), 0);
  EXPECT_EQ(CountsOf(sheet), (Counts{1, 4, 4}));
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), 1e-4, 1e-10);
}

// The corner of two adjacent fins lies just outside its precision of the break. It is slid there
// when neither end of the break is known, but not when the break is known to end at another vertex.
TEST_F(RepairBody, SlidesTheCornerOfAdjacentFinsOnlyWhenNoEndOfTheBreakIsKnown) {
  options_.tolerance = 1e-4;
  for (const bool end_known : {false, true}) {
    SCOPED_TRACE(end_known);
    const Tag sheet = MakeRectangle(0.01, 0.01);
    const Tag fin_a = FinsOf(FacesOf(sheet).front()).front();
    Tag fin_b = kNullTag, corner = kNullTag, other = kNullTag, start = kNullTag, end = kNullTag;
    ASSERT_OK(QK_FIN_ask_next_in_loop(fin_a, &fin_b));
    ASSERT_OK(ToQKApi::Fin::AskCommonVertices(fin_a, fin_b, corner, other));
    ASSERT_OK(ToQKApi::Fin::AskVertexPair(fin_a, start, end));
    ASSERT_EQ(end, corner);
    ASSERT_OK(QK_VERTEX_set_precision(corner, 1e-5));
    Vector3 position = PositionOf(corner) + Vector3(0, 0, 2e-5);
    QD_RepairBody repair(kLatestVersion, CheckRecord(QK_check_fins_touch, fin_a, fin_b), options_);
    LoopRepairAction action;
    repair.RebuildAdjacentBreak(fin_a, fin_b, end_known ? start : kNullTag, kNullTag, position,
                                action);
    if (end_known) {
      EXPECT_NE(action.kind, kSlideVertex);
    } else {
      EXPECT_EQ(action.kind, kSlideVertex);
      EXPECT_EQ(action.tag3, corner);
    }
  }
}

TEST_F(RepairBody, CollapsesOnlyBetweenExactlyTwoVerticesAtTheFault) {
  const Tag sheet = MakeRectangle(0.01, 0.01);
  const Tag face = FacesOf(sheet).front();
  RemoveFaceErrors fixer(face, sheet, &options_, false, kLatestVersion, &tracks_);
  EXPECT_FALSE(fixer.CollapseShortFinEdge(VerticesOf(face)));
  EXPECT_EQ(CountsOf(sheet), (Counts{1, 4, 4}));
}

// A triangular hole whose corner lies on a vertex of the outer boundary, a vertex of its own: the
// loops are joined by those two. A vertex that cannot be asked about refuses the join.
TEST_F(RepairBody, JoinsTwoLoopsAtTheirCoincidentVerticesOnlyWhenEveryVertexAnswers) {
  const Tag sheet = MakeSquareWithTouchingHole(true);
  const Tag face = FacesOf(sheet).front();
  std::vector<Tag> at_touch;
  for (Tag vertex : VerticesOf(face)) {
    const QK_VECTOR_t at = PositionOf(vertex);
    if (std::hypot(at.x - 0.005, at.y, at.z) < 1e-12) at_touch.push_back(vertex);
  }
  ASSERT_THAT(at_touch, SizeIs(2));
  RemoveFaceErrors fixer(face, sheet, &options_, false, kLatestVersion, &tracks_);

  EXPECT_FALSE(fixer.JoinLoopsAtVertices({at_touch[0], at_touch[1], kNullTag}));
  EXPECT_THAT(LoopsOf(face), SizeIs(2));

  EXPECT_TRUE(fixer.JoinLoopsAtVertices(at_touch));
  EXPECT_THAT(LoopsOf(face), SizeIs(1));
  EXPECT_THAT(FaultsOf(face), IsEmpty());
  EXPECT_NEAR(AreaOf(face), 1e-4 - 4e-6, 1e-12);
}

// A square with a spur: two edges out to a tip and back along themselves, which the fins of the
// loop run over each other on.
TEST_F(RepairBody, MergesTheTwoFinsOfASpurThatRunOverEachOther) {
  const Tag sheet = MakeFlatSheet(
      {{{0, 0}, {0.01, 0}, {0.01, 0.01}, {0.005, 0.01}, {0.005, 0.02}, {0.005, 0.01}, {0, 0.01}}});
  const Tag face = FacesOf(sheet).front();
  ASSERT_THAT(FaultsOf(face), Not(IsEmpty()));
  const Tags fins = FinsOf(face);
  const CheckRecord fault(QK_check_fins_touch, fins[3], fins[4], {0.005, 0.02, 0});
  QD_RepairBody repair(kLatestVersion, fault, options_);
  EXPECT_EQ(repair.RepairIntersectedFault(), 0);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_EQ(CountsOf(sheet)[1], 5);
  EXPECT_NEAR(AreaOf(sheet), 1e-4, 1e-12);
}

// Spurs whose way back is shorter or longer than their way out.
constexpr QK_UV_t kSpurTip = {0.005, 0.02};
const struct {
  const char* name;
  Outline outline;
} kUnequalSpurs[] = {
    {"shorter back",
     {{0, 0}, {0.01, 0}, {0.01, 0.01}, {0.005, 0.01}, kSpurTip, {0.005, 0.012}, {0, 0.01}}},
    {"longer back",
     {{0, 0}, {0.01, 0}, {0.01, 0.01}, {0.005, 0.012}, kSpurTip, {0.005, 0.01}, {0, 0.01}}},
};

// The longer edge is cut where the shorter one ends, and the piece of it that runs along the
// shorter edge, out to the tip, is the one to merge.
TEST_F(RepairBody, PairsTheShorterSpurEdgeWithThePieceOfTheLongerOneThatItRunsAlong) {
  const QK_UV_t tip = kSpurTip;
  for (const auto& [name, outline] : kUnequalSpurs) {
    SCOPED_TRACE(name);
    const Tag sheet = MakeFlatSheet({outline});
    const Tags fins = FinsOf(FacesOf(sheet).front());
    QD_RepairBody repair(kLatestVersion, CheckRecord(QK_check_fins_touch, fins[3], fins[4], {}),
                         options_);
    Tag edge_a, edge_b;
    ASSERT_EQ(repair.FindIntersectedEdges(fins[3], fins[4], edge_a, edge_b), 0);
    for (Tag edge : {edge_a, edge_b}) {
      const Tags ends = VerticesOf(edge);
      const bool at_tip = std::ranges::any_of(ends, [&](Tag vertex) {
        const QK_VECTOR_t at = PositionOf(vertex);
        return std::hypot(at.x - tip.u, at.y - tip.v) < 1e-9;
      });
      EXPECT_TRUE(at_tip) << edge;
      EXPECT_NEAR(LengthOf(edge), 0.008, 1e-9);
    }
  }
}

// Edges that run over each other for 8 mm cannot be merged within the tolerance: the attempt is
// rolled back and reported as failed.
TEST_F(RepairBody, RollsBackWhenOverlappingEdgesCannotBeMerged) {
  for (const auto& [name, outline] : kUnequalSpurs) {
    SCOPED_TRACE(name);
    const Tag sheet = MakeFlatSheet({outline});
    const Counts counts = CountsOf(sheet);
    const std::vector<int> faults = FaultsOf(sheet);
    const Tags fins = FinsOf(FacesOf(sheet).front());
    QD_RepairBody repair(
        kLatestVersion,
        CheckRecord(QK_check_fins_touch, fins[3], fins[4], {kSpurTip.u, kSpurTip.v, 0}), options_);
    EXPECT_EQ(repair.RepairIntersectedFault(), 1);
    EXPECT_EQ(CountsOf(sheet), counts);
    EXPECT_EQ(FaultsOf(sheet), faults);
  }
}

// A square with a thin spike on its top and, at its top left corner, a closed edge that runs out
// and straight back. The walk round the loop meets the spike first; the hair pin goes, and the
// spike is listed once.
TEST_F(RepairBody, ListsTheSpikesOfALoopOnceWhenAHairPinGoesOnTheWay) {
  BodyBuilder builder;
  std::vector<int> corners;
  for (const auto& [x, y] : {std::pair{0.0, 0.0},
                             {0.01, 0.0},
                             {0.01, 0.005},
                             {0.01, 0.01},
                             {0.005005, 0.01},
                             {0.005, 0.02},
                             {0.005, 0.01},
                             {0.0, 0.01}})
    corners.push_back(builder.AddVertex({x, y, 0}));
  // The pin runs out from the last corner and straight back, turning within far less than the
  // tolerance; it is shorter than the sides next to it.
  const int pin = builder.AddEdge(
      corners[7], corners[7],
      MakeSpline(
          3, {0, 1},
          {{0, 0.01, 0}, {-0.0015, 0.01 + 1e-8, 0}, {-0.0015, 0.01 - 1e-8, 0}, {0, 0.01, 0}}));
  BodyBuilder::Loop loop = builder.Through(corners);
  loop.insert(loop.begin() + 7, BodyBuilder::Use(pin, true));
  builder.AddFace(MakePlane(FrameAt({0, 0, 0})), true, {loop});
  const Tag sheet = builder.Build(/*solid=*/false);
  const Tag face = FacesOf(sheet).front();
  ASSERT_THAT(EdgesOf(sheet), SizeIs(9));
  const Tags fins = FinsOf(face);
  QD_RepairBody repair(kLatestVersion, CheckRecord(QK_check_fins_touch, fins[0], fins[1]),
                       options_);
  repair.CollectSpikes(LoopsOf(face).front());
  EXPECT_THAT(EdgesOf(sheet), SizeIs(8));
  EXPECT_THAT(repair.spikes(), SizeIs(1));
}

// A square whose left side gains a loop out to the left that comes back just below where it left:
// its ends are far closer than its middle, but it turns gently. Its curve runs on past the edge's
// end, and may there turn back on itself within far less than the tolerance. The tightest bend of
// the whole curve decides whether the edge is a hair pin, which is then offered to the boundary
// remover (that cannot glue so wide a loop, and leaves the sheet as it was).
TEST_F(RepairBody, TakesTheTightestBendOfTheWholeCurveForAHairPin) {
  constexpr QK_VECTOR_t kLeaves = {0, 0.01, 0}, kReturns = {0, 0.0098, 0};
  // Onwards from where the loop returns, along its way in, out to a turn.
  constexpr QK_VECTOR_t kOn = {0.0004, 0.01008, 0}, kTurn = {0.0008, 0.01036, 0};
  for (const auto& [name, back, offered] :
       {std::tuple{"turning back within a hair", QK_VECTOR_t{0.0004, 0.01008 + 1e-8, 0}, true},
        {"running smoothly on", QK_VECTOR_t{0.0012, 0.01064, 0}, false}}) {
    SCOPED_TRACE(name);
    BodyBuilder builder;
    std::vector<int> corners;
    for (const QK_VECTOR_t& at : {QK_VECTOR_t{0, 0, 0}, {0.01, 0, 0}, {0.01, 0.01, 0}, kLeaves,
                                  kReturns})
      corners.push_back(builder.AddVertex(at));
    const std::vector<double> points = {kLeaves.x, kLeaves.y, 0, -0.004, 0.013, 0, -0.004, 0.007, 0,
                                        kReturns.x, kReturns.y, 0, kOn.x, kOn.y, 0, kTurn.x,
                                        kTurn.y, 0, back.x, back.y, 0};
    builder.AddEdge(corners[3], corners[4], MakeBCurve(3, {0, 1, 2}, {4, 3, 4}, 3, points));
    builder.AddFace(MakePlane(FrameAt({0, 0, 0})), true, {builder.Through(corners)});
    const Tag sheet = builder.Build(/*solid=*/false);
    const Tag loop_edge = EdgeNear(sheet, {-0.003, 0.00996, 0});
    const Tags fins = FinsOf(FacesOf(sheet).front());
    const std::string before = TextOf(sheet);
    QD_RepairBody repair(kLatestVersion, CheckRecord(QK_check_fins_touch, fins[0], fins[1]),
                         options_);
    FailCalls("QK_EDGE_imprint_point", QK_ERROR_none);
    EXPECT_FALSE(repair.RemoveHairPin(loop_edge));
    QK_DEBUG_counts_t counts;
    QK_DEBUG_ask_counts(&counts);
    QK_DEBUG_inject_fault(nullptr);
    EXPECT_EQ(counts.n_hits > 0, offered);
    EXPECT_EQ(TextOf(sheet), before);
  }
}

// Fins that do not run over each other are left as they were.
TEST_F(RepairBody, RollsBackWhenTheFinsDoNotOverlap) {
  const Tag sheet = MakeRectangle(0.01, 0.01);
  const Tags fins = FinsOf(FacesOf(sheet).front());
  QD_RepairBody repair(kLatestVersion, CheckRecord(QK_check_fins_touch, fins[0], fins[1]),
                       options_);
  EXPECT_EQ(repair.RepairIntersectedFault(), 1);
  EXPECT_EQ(CountsOf(sheet), (Counts{1, 4, 4}));
  EXPECT_THAT(repair.spikes(), IsEmpty());
}

TEST_F(RepairBody, FindsNoLoopFaultsOnTheFacesOfASoundModel) {
  SKIP_UNLESS_MODELS("solids/bracket.qx");
  const Tag body = ReceiveModel("solids/bracket.qx");
  const Counts before = CountsOf(body);
  for (Tag face : FacesOf(body)) {
    // A fault record that names the face alone: the repair checks it and finds it good.
    QD_RepairBody repair(kLatestVersion, CheckRecord(QK_check_fins_touch, face, kNullTag),
                         options_);
    std::set<Tag> good, failed;
    ASSERT_TRUE(repair.RepairFaces(good, failed));
    EXPECT_THAT(good, ElementsAre(face));
    EXPECT_THAT(failed, IsEmpty());
  }
  EXPECT_EQ(CountsOf(body), before);
  EXPECT_NEAR(VolumeOf(body), ReferenceOf("solids/bracket.qx").volume, 1e-12);
}

// A four-edged face of a real part, copied out as a sheet, with two of its corners exchanged so
// that two of its fins cross.
TEST_F(RepairBody, SplitsAFaceOfARealPartWhoseFinsCross) {
  SKIP_UNLESS_MODELS("solids/wedge.qx");
  const Tag part = ReceiveModel("solids/wedge.qx");
  Tag face_of_part = kNullTag;
  for (Tag face : FacesOf(part))
    if (EdgesOf(face).size() == 4) face_of_part = face;
  ASSERT_NE(face_of_part, kNullTag);
  Tag sheet;
  ASSERT_OK(QK_FACE_make_sheet_body(1, &face_of_part, &sheet));
  const Tag face = FacesOf(sheet).front();
  const double area = AreaOf(face);
  const Tags corners = VerticesOf(LoopsOf(face).front());
  ASSERT_THAT(corners, SizeIs(4));
  const QK_VECTOR_t p1 = PositionOf(corners[1]), p2 = PositionOf(corners[2]);
  ShiftVertex(corners[1], {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z});
  ShiftVertex(corners[2], {p1.x - p2.x, p1.y - p2.y, p1.z - p2.z});
  for (Tag edge : EdgesOf(face)) {
    const Tags ends = VerticesOf(edge);
    SwapCurve(edge, MakeLine(PositionOf(ends[0]), PositionOf(ends[1])));
  }
  ASSERT_THAT(FaultsOf(face), Contains(QK_check_fins_touch));
  const RemoveFaceErrors fixer = Fix(face, sheet);
  EXPECT_THAT(FacesOf(fixer.body()), SizeIs(2));
  for (Tag piece : FacesOf(fixer.body())) EXPECT_THAT(FaultsOf(piece), IsEmpty());
  EXPECT_GT(AreaOf(fixer.body()), 0);
  EXPECT_LT(AreaOf(fixer.body()), area);
}

// The walk along a chain counts its fins, those on laminar edges, and the widest edge precision.
TEST_F(RepairBody, ScansAChainOfFinsAlongItsLoop) {
  const Tag sheet = MakeRectangle(0.01, 0.01);
  const Tags fins = FinsOf(FacesOf(sheet).front());
  ForcePrecision(EdgesOf(sheet)[2], 1e-5);
  QD_RepairBody repair(kLatestVersion, CheckRecord(QK_check_fins_touch, fins[0], fins[1]),
                       options_);
  int count = 0, laminar = 0;
  double precision = 0;
  EXPECT_TRUE(repair.ScanFinChain(fins[1], fins[0], count, laminar, precision));
  EXPECT_EQ(count, 4);
  EXPECT_EQ(laminar, 4);
  EXPECT_EQ(precision, 1e-5);
  EXPECT_TRUE(repair.ScanFinChain(fins[0], fins[1], count, laminar, precision));
  EXPECT_EQ(count, 2);
  // A fin of another loop is never reached.
  const Tag other = FinsOf(FacesOf(MakeRectangle(0.01, 0.01)).front())[0];
  EXPECT_FALSE(repair.ScanFinChain(fins[0], other, count, laminar, precision));
}

// A face of one loop is open, unless its surface closes round both ways; a face of several loops
// counts as closed.
TEST_F(RepairBody, TellsAFaceOfOneOpenLoopFromOneOfSeveralLoops) {
  const auto kind_of = [&](Tag face) {
    const Tag fin = FinsOf(face).front();
    QD_RepairBody repair(kLatestVersion, CheckRecord(QK_check_fins_touch, fin, fin), options_);
    int kind = -1;
    EXPECT_TRUE(repair.FaceLoopKind(fin, kind));
    return kind;
  };
  EXPECT_EQ(kind_of(FacesOf(MakeRectangle(0.01, 0.01)).front()), 1);
  const Tag drilled = MakeDrilledBlock(0.01, 0.002);
  const Tag bore = FaceAt(drilled, {0.005 + 0.002, 0.005, 0.005});
  ASSERT_THAT(LoopsOf(bore), SizeIs(2));
  EXPECT_EQ(kind_of(bore), 4);
  // A patch of a cylinder closes round the axis only; one of a torus closes round both ways.
  const QK_FRAME_t frame = FrameAt({0, 0, 0});
  const QK_CYL_sf_t cylinder{frame, 0.01};
  const QK_TORUS_sf_t torus{frame, 0.02, 0.005};
  Tag cylinder_surf = kNullTag, torus_surf = kNullTag;
  ASSERT_OK(QK_CYL_create(&cylinder, &cylinder_surf));
  ASSERT_OK(QK_TORUS_create(&torus, &torus_surf));
  EXPECT_EQ(kind_of(FacesOf(SheetOn(cylinder_surf, {0, 0, 1, 0.01})).front()), 1);
  EXPECT_EQ(kind_of(FacesOf(SheetOn(torus_surf, {0, 0, 1, 1})).front()), 4);
}

// A vertex at the break is kept only when its ball spans a third of the loop's box.
TEST_F(RepairBody, KeepsOnlyTheVerticesWhoseBallsSpanTheLoop) {
  const Tag sheet = MakeRectangle(0.02, 0.005);
  const Tags fins = FinsOf(FacesOf(sheet).front());
  const Tags vertices = VerticesOf(sheet);
  // The box's diagonal is some 0.0206 long.
  ForcePrecision(vertices[1], 0.0075);
  ForcePrecision(vertices[2], 0.0065);
  QD_RepairBody repair(kLatestVersion, CheckRecord(QK_check_fins_touch, fins[0], fins[1]),
                       options_);
  Tag vertex_a = vertices[0], vertex_b = vertices[1];
  bool found = false;
  repair.KeepWideVertices(fins[0], 1e-5, kLatestVersion, vertex_a, vertex_b, found);
  EXPECT_TRUE(found);
  EXPECT_EQ(vertex_a, vertices[1]);
  EXPECT_EQ(vertex_b, kNullTag);
  vertex_a = vertices[2];
  vertex_b = vertices[0];
  repair.KeepWideVertices(fins[0], 1e-5, kLatestVersion, vertex_a, vertex_b, found);
  EXPECT_FALSE(found);
  EXPECT_EQ(vertex_a, kNullTag);
}

// A slit out to a tip and back, a micron wide at its foot and with edges of wider precision than
// that: its two sides are the stretch that runs together, and the fins next to them, which end a
// micron apart, are not. Nothing is imprinted, as the ends of the sides face each other already.
TEST_F(RepairBody, FindsTheStretchAlongWhichTheTwoSidesOfASlitRun) {
  constexpr double kFoot = 1e-6;
  const Tag sheet = MakeFlatSheet({{{0, 0},
                                    {0.01, 0},
                                    {0.01, 0.01},
                                    {0.005 + kFoot, 0.01},
                                    {0.005, 0.02},
                                    {0.005, 0.01},
                                    {0, 0.01}}});
  const Tags fins = FinsOf(FacesOf(sheet).front());
  for (const Tag fin : {fins[3], fins[4]}) ForcePrecision(Ask(QK_FIN_ask_edge, fin), 1e-5);
  QD_RepairBody repair(kLatestVersion, CheckRecord(QK_check_fins_touch, fins[3], fins[4], {}),
                       options_);
  Tag fin_a = fins[3], fin_b = fins[4], end_a = kNullTag, end_b = kNullTag;
  double gap = -1;
  bool closes = true;
  EXPECT_TRUE(repair.FindCoincidentStretch(fin_b, fin_a, end_b, end_a, gap, closes));
  EXPECT_FALSE(closes);
  EXPECT_EQ(end_a, fins[3]);
  EXPECT_EQ(end_b, fins[4]);
  EXPECT_NEAR(gap, kFoot, kFoot / 10);
  EXPECT_EQ(CountsOf(sheet), (Counts{1, 7, 7}));
}

// Where the way back along a spur ends short of the way out, the way out is given a vertex where
// the way back ends, and the piece of it that faces the way back takes its place.
TEST_F(RepairBody, ImprintsTheEndOfTheShorterSideOnTheLongerOne) {
  const Tag sheet = MakeFlatSheet({kUnequalSpurs[0].outline});
  const Tags fins = FinsOf(FacesOf(sheet).front());
  QD_RepairBody repair(kLatestVersion, CheckRecord(QK_check_fins_touch, fins[3], fins[4], {}),
                       options_);
  Tag out = fins[3], back = fins[4];
  repair.ImprintFacingVertex(out, back, -1, 1);
  EXPECT_EQ(CountsOf(sheet), (Counts{1, 8, 8}));
  EXPECT_EQ(back, fins[4]);
  const Tag piece = Ask(QK_FIN_ask_edge, out);
  EXPECT_NEAR(LengthOf(piece), 0.008, 1e-9);
  EXPECT_NEAR(LengthOf(Ask(QK_FIN_ask_edge, back)), 0.008, 1e-9);
}

}  // namespace
}  // namespace qmr
