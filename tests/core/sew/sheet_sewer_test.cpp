#include "core/sew/sheet_sewer.h"

#include <algorithm>
#include <numbers>
#include <stdexcept>

#include "core/frame/errors.h"
#include "core/sew/sew_faults.h"
#include "qk/regions.h"
#include "qk/sew.h"
#include "qk/topology_edit.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/failing_calls.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/sheets.h"

namespace qmr {
namespace {

using namespace support;
using testing::DoubleNear;
using testing::ElementsAre;
using testing::Pointwise;
using testing::SizeIs;
using testing::UnorderedElementsAre;

Tags With(Tags tags, const Tags& more) {
  tags.insert(tags.end(), more.begin(), more.end());
  return tags;
}

// The sides of the unit cube without its top, each drawn in by `gap` all round, the first and the
// last turned over.
Tags OpenCube(double gap) {
  const double a = gap, b = 1 - gap;
  Tags sheets{MakePolygon({{a, a, 0}, {b, a, 0}, {b, b, 0}, {a, b, 0}})};
  for (const double side : {0, 1}) {
    sheets.push_back(MakePolygon({{side, a, a}, {side, b, a}, {side, b, b}, {side, a, b}}));
    sheets.push_back(MakePolygon({{a, side, a}, {b, side, a}, {b, side, b}, {a, side, b}}));
  }
  EXPECT_OK(QK_BODY_reverse_orientation(sheets.front()));
  EXPECT_OK(QK_BODY_reverse_orientation(sheets.back()));
  return sheets;
}

Tag Top(double gap = 0) {
  const double a = gap, b = 1 - gap;
  return MakePolygon({{a, a, 1}, {b, a, 1}, {b, b, 1}, {a, b, 1}});
}

int FreeEdgesOf(const Tags& bodies) {
  int free_edges = 0;
  for (const Tag body : bodies) {
    for (const Tag edge : EdgesOf(body)) free_edges += FinsOf(edge).size() == 1;
  }
  return free_edges;
}

int FaceCountOf(const Tags& bodies) {
  int faces = 0;
  for (const Tag body : bodies) faces += static_cast<int>(FacesOf(body).size());
  return faces;
}

double TotalAreaOf(const Tags& bodies) {
  double area = 0;
  for (const Tag body : bodies) area += AreaOf(body);
  return area;
}

class SheetSewing : public testing::Test {
 protected:
  // Sews as heal-and-sew does, without cleaning the sheets first.
  Tags Sew(const Tags& sheets, double tolerance, bool fill_holes = false) {
    sewer_.emplace(tolerance, 0.1, kLatestVersion);
    EXPECT_EQ(sewer_->Sew(sheets), QMR_ERROR_no_errors);
    if (fill_holes) sewer_->FillHoles();
    return sewer_->Results();
  }

  // The one solid that the sheets must give, with no more faults than `faults`.
  Tag SewSolid(const Tags& sheets, double tolerance, double volume, double accuracy = 1e-4,
               size_t faults = 0) {
    const Tags results = Sew(sheets, tolerance, /*fill_holes=*/true);
    EXPECT_THAT(results, SizeIs(1));
    if (results.size() != 1) return kNullTag;
    EXPECT_EQ(BodyTypeOf(results[0]), QK_BODY_type_solid);
    EXPECT_LE(FaultsOf(results[0]).size(), faults);
    if (BodyTypeOf(results[0]) == QK_BODY_type_solid) {
      EXPECT_NEAR(VolumeOf(results[0]), volume, accuracy * volume);
    }
    return results[0];
  }

  ScopedOperation operation_;
  std::optional<SheetSewer> sewer_;
};

TEST(SheetCleanTolerance, RisesEverMoreSlowlyFrom15_1) {
  struct Case {
    double tolerance;
    int version;
    double expected;
  };
  for (const auto [tolerance, version, expected] : {
           Case{1e-8, kLatestVersion, 1e-7},
           Case{1e-6, kLatestVersion, 3.25e-7},
           Case{1e-3, kLatestVersion, 1.01575e-4},
           Case{0.01, kLatestVersion, 1.91575e-4},
           Case{1, Release(15, 1), 1.991575e-3},
           Case{1000, kLatestVersion, 0.100991575},
           Case{1e-7, Release(15, 0), 4e-9},
           Case{1000, Release(15, 0), 40},
       }) {
    EXPECT_NEAR(SheetCleanTolerance(tolerance, version), expected, 1e-12 + 1e-9 * expected)
        << tolerance << " " << version;
  }
}

TEST(SheetCleanTolerance, OptionsCleanInPlaceWithTheRepairToleranceFrom15_1) {
  const QMR_BODY_clean_sheet_o_t newer = MakeCleanSheetOptions(1e-5, 0.2, 7, kLatestVersion);
  EXPECT_EQ(newer.clean_copy, QMR_ENTITY_copy_input_no);
  EXPECT_EQ(newer.clean_report, QMR_clean_report_no);
  EXPECT_EQ(newer.shared_pmark, 7);
  EXPECT_EQ(newer.angular_tolerance, 0.2);
  EXPECT_TRUE(newer.use_repair_tolerance);
  EXPECT_EQ(newer.repair_tolerance, 2e-5);
  const QMR_BODY_clean_sheet_o_t older = MakeCleanSheetOptions(1e-5, 0.2, 7, Release(15, 0));
  EXPECT_FALSE(older.use_repair_tolerance);
  EXPECT_EQ(older.repair_tolerance, 1e-6);
}

TEST(IncrementalSewTolerances, StartLowerForLargerTolerances) {
  EXPECT_THAT(IncrementalSewTolerances(1e-6, kLatestVersion),
              Pointwise(DoubleNear(1e-20), {1e-6 / 16, 1e-6 / 8, 1e-6 / 4, 1e-6 / 2, 1e-6}));
  EXPECT_EQ(IncrementalSewTolerances(1e-6, Release(33, 1, 3)).back(), 1.5e-6);
  EXPECT_EQ(IncrementalSewTolerances(1e-5, kLatestVersion).front(), 1e-5 / 64);
  const std::vector<double> wide = IncrementalSewTolerances(1e-4, kLatestVersion);
  EXPECT_THAT(wide, SizeIs(9));
  EXPECT_EQ(wide.front(), 1e-4 / 256);
}

TEST(SameProblems, ComparesCodesAndCountsInAnyOrder) {
  const SewProblems a{{QK_sew_problem_ambiguous, {1, 2, 3}}, {QK_sew_problem_overlap, {4, 5}}};
  const SewProblems b{{QK_sew_problem_overlap, {6, 7, 8}}, {QK_sew_problem_ambiguous, {9, 10}}};
  const SewProblems c{{QK_sew_problem_overlap, {6, 7}}, {QK_sew_problem_ambiguous, {9, 10}}};
  EXPECT_TRUE(SameProblems(a, b));
  EXPECT_FALSE(SameProblems(a, c));
  EXPECT_FALSE(SameProblems(a, {a[0]}));
}

TEST_F(SheetSewing, GroupsNoRivalsTogether) {
  const Tag first = MakeRectangle(1, 1), second = MakeRectangle(1, 1, {1, 0, 0}),
            third = MakeRectangle(1, 1, {5, 0, 0});
  const SewProblems problems{
      {QK_sew_problem_ambiguous, {EdgeNear(first, {1, 0.5, 0}), EdgeNear(second, {1, 0.5, 0})}}};
  EXPECT_THAT(GroupBodiesForSewing(Tags{first, second, third}, problems),
              ElementsAre(std::set{first, third}, std::set{second}));
}

// A strip whose two long sides are each just short of a neighbour: both sides of the gap are
// knitted to their own nearest edges, and the three sheets become one.
TEST_F(SheetSewing, KnitsBothSidesOfANarrowGapToTheirNearestEdges) {
  constexpr double kWidth = 1e-3, kGap = 1e-6;
  sewer_.emplace(1e-5, 0.1, kLatestVersion);
  const Tag strip = MakeRectangle(1, kWidth), below = MakeRectangle(1, 1, {0, -1 - kGap, 0}),
            above = MakeRectangle(1, 1, {0, kWidth + kGap, 0});
  const Tag low = EdgeNear(strip, {0.5, 0, 0}), high = EdgeNear(strip, {0.5, kWidth, 0});
  const SewProblems problems{{QK_sew_problem_ambiguous,
                              {low, high, EdgeNear(below, {0.5, -kGap, 0}),
                               EdgeNear(above, {0.5, kWidth + kGap, 0})}}};
  Tags bodies{strip, below, above};
  sewer_->KnitGapPairs(bodies, problems);
  ASSERT_THAT(bodies, SizeIs(1));
  EXPECT_THAT(FacesOf(bodies[0]), SizeIs(3));
  EXPECT_EQ(FreeEdgesOf(bodies), 8);
}

TEST_F(SheetSewing, KeepsTheBodiesOfAGroupThatFailsToSew) {
  sewer_.emplace(1e-5, 0.1, kLatestVersion);
  const Tag first = MakeRectangle(1, 1), second = MakeRectangle(1, 1, {1, 0, 0}),
            third = MakeRectangle(1, 1, {1, 1, 0});
  FailNextCall("QK_BODY_sew_bodies");
  Tags out;
  EXPECT_FALSE(sewer_->SewGroups({{first, second}, {third}}, out));
  EXPECT_THAT(out, ElementsAre(first, second, third));
  EXPECT_THAT(FacesOf(first), SizeIs(1));
}

int OpenMarks() {
  QK_DEBUG_counts_t counts{};
  EXPECT_OK(QK_DEBUG_ask_counts(&counts));
  return counts.n_pmarks;
}

// An exception that is neither the kernel's nor the application's breaks off one cleaning only:
// that sheet is sewn as it was, and its mark goes as after a cleaning that ends well.
TEST_F(SheetSewing, SewsASheetUncleanedWhenItsCleaningBreaksOff) {
  sewer_.emplace(1e-5, 0.1, kLatestVersion);
  Tags sound;
  ASSERT_EQ(sewer_->CleanSheets(Tags{MakeRectangle(1, 1, {5, 0, 0})}, sound), QMR_ERROR_no_errors);
  const int marks = OpenMarks();
  const Tag first = MakeRectangle(1, 1), second = MakeRectangle(1, 1, {1, 0, 0});
  const std::string before = TextOf(first);
  QK_DEBUG_fault_t fault = QK_DEBUG_fault_default();
  fault.function = "QK_ENTITY_ask_class";
  fault.callback = [](void*) { throw std::runtime_error("broken off"); };
  QK_DEBUG_inject_fault(&fault);
  Tags bodies;
  EXPECT_EQ(sewer_->CleanSheets(Tags{first, second}, bodies), QMR_ERROR_no_errors);
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_THAT(bodies, ElementsAre(first, second));
  EXPECT_EQ(TextOf(first), before);
  EXPECT_EQ(OpenMarks(), marks);
}

// A loose sheet's corner has the ball that its neighbours need too: off the sheet's own corner,
// and wider than that needs. Cleaned and sewn, the sheet keeps the ball as it came, so that the
// neighbours' copies of the corner would still meet it.
TEST_F(SheetSewing, LeavesTheBallsOfTheSheetsAsTheyCame) {
  const double tolerance = 1e-6, precision = 1e-7;
  sewer_.emplace(tolerance, 0.1, kLatestVersion);
  const Tag sheet = MakeRectangle(1, 1);
  const Tag corner = VertexNear(sheet, {1, 1, 0});
  ForcePrecision(corner, precision);
  ShiftVertex(corner, {precision / 2, precision / 2, 0});
  const QK_VECTOR_t position = PositionOf(corner);
  ASSERT_EQ(sewer_->CleanAndSew(Tags{sheet}, /*fill_holes=*/false), QMR_ERROR_no_errors);
  ASSERT_THAT(sewer_->Results(), ElementsAre(sheet));
  ASSERT_TRUE(IsAlive(corner));
  EXPECT_EQ(PrecisionOf(corner), precision);
  EXPECT_THAT((std::array{PositionOf(corner).x, PositionOf(corner).y}),
              ElementsAre(position.x, position.y));
  EXPECT_THAT(FaultsOf(sheet), testing::IsEmpty());
}

TEST_F(SheetSewing, ClosesAGappedCubeWithFlippedSides) {
  const Tag cube = SewSolid(With(OpenCube(1e-5), {Top(1e-5)}), 1e-4, 1);
  EXPECT_THAT(EdgesOf(cube), SizeIs(12));
}

TEST_F(SheetSewing, JoinsRingEdgesAndTJunctions) {
  SewSolid(TakeApart(MakeCylinder(1, 2)), 1e-6, 2 * std::numbers::pi);
  const Tag cube = SewSolid(
      With(OpenCube(0), {MakeRectangle(1, 0.5, {0, 0, 1}), MakeRectangle(1, 0.5, {0, 0.5, 1})}),
      1e-6, 1);
  EXPECT_THAT(FacesOf(cube), SizeIs(7));
}

TEST_F(SheetSewing, HandsADuplicateSideBackLoose) {
  const Tag twin =
      MakePolygon({{0, 0, 1 + 1e-7}, {1, 0, 1 + 1e-7}, {1, 1, 1 + 1e-7}, {0, 1, 1 + 1e-7}});
  const Tags results = Sew(With(OpenCube(0), {Top(), twin}), 1e-5);
  ASSERT_THAT(results, SizeIs(2));
  EXPECT_EQ(BodyTypeOf(results[0]), QK_BODY_type_solid);
  EXPECT_NEAR(VolumeOf(results[0]), 1, 1e-6);
  EXPECT_EQ(BodyTypeOf(results[1]), QK_BODY_type_sheet);
  EXPECT_THAT(FacesOf(results[1]), SizeIs(1));
}

// Of each group of bodies that lie on one another face by face, one stays to be sewn.
TEST_F(SheetSewing, SetsAsideAllButOneOfEachGroupOfCoincidentBodies) {
  sewer_.emplace(1e-5, 0.1, kLatestVersion);
  const Tag apart = Top(0.25);
  const Tags twins{Top(), Top(), Top()};
  Tags bodies{twins[0], apart, twins[1], twins[2]}, duplicates;
  EXPECT_FALSE(sewer_->SeparateDuplicateBodies(bodies, sewer_->SmallTolerance(), duplicates));
  ASSERT_THAT(bodies, SizeIs(2));
  EXPECT_THAT(duplicates, SizeIs(2));
  EXPECT_THAT(bodies, testing::Contains(apart));
  EXPECT_THAT(With(duplicates, bodies), UnorderedElementsAre(twins[0], twins[1], twins[2], apart));
}

// The sides of a block drilled through, without the wall of the hole: two have a hole of 0.1.
Tags DrilledSides() {
  Tags sheets;
  for (const Tag sheet : TakeApart(MakeDrilledBlock(1, 0.05))) {
    if (AreaOf(sheet) > 0.5) sheets.push_back(sheet);
  }
  EXPECT_THAT(sheets, SizeIs(6));
  return sheets;
}

TEST_F(SheetSewing, FillsSmallHolesButNotAMissingSide) {
  SewSolid(DrilledSides(), 1e-5, 1, 1e-3);

  const Tags unfilled = Sew(DrilledSides(), 1e-5);
  ASSERT_THAT(unfilled, SizeIs(1));
  EXPECT_EQ(BodyTypeOf(unfilled[0]), QK_BODY_type_sheet);
  EXPECT_THAT(FacesOf(unfilled[0]), SizeIs(6));

  const Tags open = Sew(OpenCube(0), 1e-5, /*fill_holes=*/true);
  ASSERT_THAT(open, SizeIs(1));
  EXPECT_EQ(BodyTypeOf(open[0]), QK_BODY_type_sheet);
  EXPECT_EQ(FreeEdgesOf(open), 4);
}

// A slit is left open: each piece of its boundary runs along another edge. A hole that has a
// slit for a mouth is no slit, nor is one whose edges stay apart.
TEST_F(SheetSewing, TellsASlitFromAHole) {
  const struct {
    std::vector<QK_VECTOR_t> outline;
    bool slit;
  } cases[] = {
      {{{0, 0, 0}, {1, 0, 0}, {1, 1e-5, 0}, {0, 1e-5, 0}}, true},
      {{{0, 0, 0}, {1, 0, 0}, {1, 1e-5, 0}, {0.5, 1e-5, 0}, {0.5, 0.5, 0}, {0, 0.5, 0}}, false},
      {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, false},
  };
  for (const auto& [outline, slit] : cases) {
    Tags edges = EdgesOf(LoopsOf(MakePolygon(outline)).front());
    // The longest edge first: it is the one that the rest are measured from.
    std::ranges::rotate(edges, std::ranges::max_element(edges, {}, LengthOf));
    EXPECT_EQ(IsSliverLoop(edges, 1e-4), slit) << outline.size() << " corners";
  }
  EXPECT_TRUE(IsSliverLoop({}, 1e-4));
}

TEST_F(SheetSewing, LeavesTheSheetAsItWasWhenAFillFails) {
  const Tags sheets = DrilledSides();
  FailCalls("QK_BODY_fill_hole", QK_ERROR_run_time);
  const Tags results = Sew(sheets, 1e-5, /*fill_holes=*/true);
  QK_DEBUG_inject_fault(nullptr);
  ASSERT_THAT(results, SizeIs(1));
  EXPECT_EQ(BodyTypeOf(results[0]), QK_BODY_type_sheet);
  EXPECT_THAT(FacesOf(results[0]), SizeIs(6));
  EXPECT_THAT(FaultsOf(results[0]), testing::IsEmpty());
  EXPECT_EQ(PeekLastError().code, QMR_ERROR_no_errors);
}

TEST_F(SheetSewing, JoinsTwoOfThreeSheetsOnOneEdge) {
  const Tag flap = MakePolygon({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
  const Tags results = Sew({MakeRectangle(1, 1), MakeRectangle(1, 1, {0, -1, 0}), flap}, 1e-5);
  ASSERT_THAT(results, SizeIs(2));
  EXPECT_EQ(FacesOf(results[0]).size() + FacesOf(results[1]).size(), 3);
  EXPECT_EQ(FreeEdgesOf(results), 6 + 4);
}

// The types of the faults of each body, and the entities of each.
std::vector<std::vector<std::pair<int, Tags>>> TakeFaultLists(QMR_BODY_fault_list_r_t* lists,
                                                              size_t n_bodies) {
  std::vector<std::vector<std::pair<int, Tags>>> taken(n_bodies);
  for (size_t i = 0; i < n_bodies; ++i) {
    for (const QMR_BODY_fault_r_t& fault : std::span(lists[i].faults, lists[i].n_faults))
      taken[i].emplace_back(fault.type, Take(fault.n_entities, fault.entities));
    QK_MEMORY_free(lists[i].faults);
  }
  QK_MEMORY_free(lists);
  return taken;
}

TEST_F(SheetSewing, ListsEachFaultUnderTheBodiesItNames) {
  const Tag left = MakeRectangle(1, 1), right = MakeRectangle(1, 1, {2, 0, 0});
  const Tag left_side = EdgeNear(left, {1, 0.5, 0}), left_base = EdgeNear(left, {0.5, 0, 0}),
            right_side = EdgeNear(right, {2, 0.5, 0});
  const Tag corner = VertexNear(left, {1, 0, 0});
  const SewProblems problems{{QK_sew_problem_ambiguous, {left_side, left_base}},
                             {QK_sew_problem_ambiguous, {left_side, right_side}},
                             {QK_sew_problem_orientation, {right_side}},
                             {12345, {left_base}}};
  using testing::Pair;
  EXPECT_THAT(
      TakeFaultLists(MakeFaultLists(Tags{left, right}, problems), 2),
      ElementsAre(
          ElementsAre(Pair(QMR_BODY_fault_non_manifold_vertex, ElementsAre(corner)),
                      Pair(QMR_BODY_fault_non_manifold_edges, ElementsAre(left_side, right_side)),
                      Pair(QMR_BODY_fault_unknown, ElementsAre(left_base))),
          ElementsAre(Pair(QMR_BODY_fault_non_manifold_edges, ElementsAre(left_side, right_side)),
                      Pair(QMR_BODY_fault_not_orientable, ElementsAre(right_side)))));
  EXPECT_EQ(MakeFaultLists({}, problems), nullptr);
}

TEST_F(SheetSewing, PutsEveryRealSolidTogetherAgain) {
  for (const std::string& model : ModelsIn("solids")) {
    SCOPED_TRACE(model);
    const Tag original = ReceiveModel(model);
    const double volume = VolumeOf(original);
    const Tag solid = SewSolid(TakeApart(original), 1e-5, volume, 1e-4, FaultsOf(original).size());
    if (solid != kNullTag) {
      EXPECT_EQ(FacesOf(solid).size(), FacesOf(original).size());
    }
  }
}

// Two of the bearing's free edges are the end of a face narrower than the tolerance on its open
// rim: the face's sides lie on those of its neighbours and are joined to them first, so it is kept.
TEST_F(SheetSewing, LeavesFewFreeEdgesInExchangedFaces) {
  SKIP_UNLESS_MODELS_IN("faces");
  for (const auto& [model, most] :
       {std::pair{"faces/bearing.qx", 25}, {"faces/transistor.qx", 7}}) {
    const Tags sheets = ReceiveBodies(model);
    const Reference reference = ReferenceOf(model);
    const Tags results = Sew(sheets, 1e-5, /*fill_holes=*/true);
    const int free_edges = FreeEdgesOf(results);
    EXPECT_LE(free_edges, most) << model;
    // No face is lost, nor folded onto another.
    EXPECT_EQ(FaceCountOf(results), reference.faces) << model;
    EXPECT_NEAR(TotalAreaOf(results), reference.area, 1e-4 * reference.area) << model;
  }
}

// Once cleaned, the bearing's sheets have edges shorter than the tolerance, which the joins of the
// sewing that settles ambiguous edges close on themselves next to places where more than two edges
// meet. The sewing removes them as it ends, and then names none of them.
TEST_F(SheetSewing, NamesOnlyEdgesThatTheSewingLeaves) {
  SKIP_UNLESS_MODELS_IN("faces");
  const double tolerance = 1e-5;
  for (const bool clearest_only : {true, false}) {
    sewer_.emplace(tolerance, 0.1, kLatestVersion);
    Tags cleaned;
    ASSERT_EQ(sewer_->CleanSheets(ReceiveBodies("faces/bearing.qx"), cleaned), QMR_ERROR_no_errors);
    std::vector<Tag> sewn, unsewn;
    SewProblems problems;
    ASSERT_OK(ToQKApi::Body::SewBodiesByMode(cleaned, tolerance, clearest_only, false, sewn, unsewn,
                                             problems));
    EXPECT_FALSE(problems.empty());
    for (const SewProblem& problem : problems) {
      for (const Tag edge : problem.entities) EXPECT_TRUE(IsAlive(edge)) << edge;
    }
  }
}

int TwoEdgeLoopsOf(const Tags& bodies) {
  int loops = 0;
  for (const Tag body : bodies) {
    for (const Tag loop : LoopsOf(body)) loops += FinsOf(loop).size() == 2;
  }
  return loops;
}

// The joins across the bearing's strips fuse the corners of faces a few microns across, and each
// fused corner takes an edge out of a face's loop. No face is left with two edges that are both
// shorter than the tolerance: they would run between the same two vertices, whose balls would
// overlap, and nothing could merge those while the face stands.
TEST_F(SheetSewing, LeavesNoFaceOfTwoShortEdgesWhereCornersFuse) {
  SKIP_UNLESS_MODELS_IN("faces");
  const double tolerance = 1e-5;
  sewer_.emplace(tolerance, 0.1, kLatestVersion);
  Tags cleaned;
  ASSERT_EQ(sewer_->CleanSheets(ReceiveBodies("faces/bearing.qx"), cleaned), QMR_ERROR_no_errors);
  const int before = TwoEdgeLoopsOf(cleaned);
  EXPECT_EQ(TwoEdgeLoopsOf(Sew(cleaned, tolerance, /*fill_holes=*/true)), before);
}

}  // namespace
}  // namespace qmr
