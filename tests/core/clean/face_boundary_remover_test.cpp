#include <gmock/gmock.h>

#include <algorithm>
#include <set>

#include "core/clean/cleaner/clean_report.h"
#include "core/clean/sheet/boundary/face_boundary_remover.h"
#include "core/clean/sheet/boundary/loop_edge_chains.h"
#include "core/clean/sheet/boundary/loop_feature_remover.h"
#include "core/frame/version.h"
#include "core/kernel/fin.h"
#include "qdkernel.h"
#include "tests/support/damage.h"
#include "tests/support/failing_calls.h"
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

// These passes run for sheets cleaned as before 28.0.0.
class BoundaryRemover : public Test {
 protected:
  ScopedOperation operation_{Release(27, 0)};
};

// A loop whose gaps the kernel refuses to close is still named for the report.
TEST_F(BoundaryRemover, NamesTheFacesOfClosedLoopsForTheReportOnlyWhenAsked) {
  for (const bool refused : {false, true}) {
    for (const bool collect : {false, true}) {
      SCOPED_TRACE(testing::Message() << "refused " << refused << ", collect " << collect);
      CleanReportEntitySet().clear();
      const Tag sheet = MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
      FaceBoundaryFeatureRemover remover(sheet, 1e-6, false, 1e-6, 0.1, 1e-6, 1e-6, collect);
      if (refused) FailNextCall("QK_LOOP_close_gaps");
      EXPECT_TRUE(remover.CloseLoopGaps());
      EXPECT_EQ(CleanReportEntitySet().contains(FacesOf(sheet).front()), collect);
      EXPECT_THAT(FaultsOf(sheet), IsEmpty());
      EXPECT_NEAR(AreaOf(sheet), 1, 1e-12);
    }
  }
  CleanReportEntitySet().clear();
}

TEST_F(BoundaryRemover, LeavesEdgesWithoutSpikesAsTheyAre) {
  const Tag sheet = MakeFlatSheet({{{0, 0}, {2, 0}, {2, 1}, {0, 1}}});
  const std::string before = TextOf(sheet);
  FaceBoundaryFeatureRemover remover(sheet, 1e-6, false);
  remover.RemoveEdgeSpikes();
  EXPECT_EQ(TextOf(sheet), before);
}

// A 2 x 1 rectangle whose bottom side runs on past its corner to (2.75, 0) and comes back beside
// itself, 1e-7 above, to the corner: a spike at the end of the edge's curve, which goes and leaves
// the side as long as it looks.
TEST_F(BoundaryRemover, CutsTheSpikeOffTheEndOfAnEdge) {
  constexpr double kWidth = 1e-7;
  BodyBuilder builder;
  std::vector<int> corners;
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {2.0, kWidth}, {2.0, 1.0}, {0.0, 1.0}})
    corners.push_back(builder.AddVertex({x, y, 0}));
  // The last knot puts the tip halfway, by parameter, between the curve's end and the point of
  // the way out that lies beside that end.
  builder.AddEdge(corners[0], corners[1],
                  MakeClampedBCurve(2, {0, 1, 2, 3, 4, 5.5}, 3,
                                    {0, 0, 0, 1, 0, 0, 2, 0, 0, 2.5, 0, 0, 2.75, kWidth / 2, 0, 2.5,
                                     kWidth, 0, 2, kWidth, 0}));
  builder.AddFace(MakePlane(FrameAt({0, 0, 0})), true, {builder.Through(corners)});
  const Tag sheet = builder.Build(/*solid=*/false);
  const Tags edges = EdgesOf(sheet);
  const auto bottom =
      std::ranges::find_if(edges, [](Tag edge) { return LengthOf(edge) > 2.5; });
  ASSERT_NE(bottom, edges.end());
  FaceBoundaryFeatureRemover remover(sheet, 1e-6, false);
  remover.RemoveEdgeSpikes();
  EXPECT_NEAR(LengthOf(*bottom), 2, 1e-6);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), 2, 1e-6);
}

// A unit square with a hole whose corners are given clockwise.
Tag MakeSheetWithHole(const Outline& hole) {
  BodyBuilder builder;
  std::vector<int> outside, inside;
  for (const auto& [x, y] : Outline{{0, 0}, {1, 0}, {1, 1}, {0, 1}})
    outside.push_back(builder.AddVertex({x, y, 0}));
  for (const auto& [x, y] : hole) inside.push_back(builder.AddVertex({x, y, 0}));
  builder.AddFace(MakePlane(FrameAt({0, 0, 0})), true,
                  {builder.Through(outside), builder.Through(inside)});
  return builder.Build(/*solid=*/false);
}

// With a least length of 0.1, a hole goes when each of its edges is at most that long and all of
// them together less than twice that.
TEST_F(BoundaryRemover, FillsAHoleOnlyWhenItIsSmall) {
  const struct {
    Outline hole;
    bool filled;
  } cases[] = {
      {{{0.5, 0.5}, {0.5, 0.55}, {0.55, 0.5}}, true},                 // 0.17 round
      {{{0.5, 0.5}, {0.5, 0.51}, {0.65, 0.51}, {0.65, 0.5}}, false},  // a side of 0.15
  };
  for (const auto& [hole, filled] : cases) {
    const Tag sheet = MakeSheetWithHole(hole);
    ASSERT_THAT(LoopsOf(sheet), SizeIs(2));
    const double area = AreaOf(sheet);
    FaceBoundaryFeatureRemover remover(sheet, 1e-6, false, 1e-6, 0.1, 0.1, 1e-6, false);
    remover.RemoveSmallFeatures();
    EXPECT_THAT(LoopsOf(sheet), SizeIs(filled ? 1 : 2));
    EXPECT_THAT(FaultsOf(sheet), IsEmpty());
    EXPECT_NEAR(AreaOf(sheet), filled ? 1.0 : area, 1e-9);
  }
}

// A vertex moved 5e-5 off the ends of its edges is widened to reach them.
TEST(LoopEdgeChains, WidensAVertexThatLiesOffItsCurves) {
  const ScopedOperation operation{Release(27, 0)};
  const Tag sheet = MakeFlatSheet({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
  const Tag vertex = VerticesOf(sheet).front();
  ShiftVertex(vertex, {0, 0, 5e-5});
  ASSERT_THAT(FaultsOf(sheet), Contains(QK_check_vertex_off_curve));
  EXPECT_EQ(FixOffCurveVertices(sheet), 0);
  EXPECT_NEAR(PrecisionOf(vertex), 5e-5, 1e-9);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
}

// The bottom side of a unit square in four short edges, of which the last three, in a line after
// the corner, make one chain: their fins are put on one fitted curve.
TEST(LoopEdgeChains, PutsTheFinsOfAChainOnOneCurve) {
  const ScopedOperation operation{Release(27, 0)};
  const Tag sheet =
      MakeFlatSheet({{{0, 0}, {0.25, 0}, {0.5, 0}, {0.75, 0}, {1, 0}, {1, 1}, {0, 1}}});
  LoopEdgeChains chains(LoopsOf(sheet).front(), 0.3, 0.01);
  EXPECT_EQ(chains.MergeLoopEdgeChains(), 0);
  ASSERT_THAT(chains.chains(), ElementsAre(SizeIs(3)));
  std::set<Tag> curves;
  for (const Tag fin : chains.chains().front()) {
    Tag curve = kNullTag;
    ASSERT_EQ(ToQKApi::Fin::AskCurve(fin, curve), 0);
    curves.insert(curve);
  }
  EXPECT_THAT(curves, ElementsAre(Ne(kNullTag)));
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), 1, 1e-9);
}

// On a cylinder, whose parameter closes on itself, the fins' ends are fitted in space and the curve
// is put on the surface: a side along the axis cut into three short edges and a long one.
TEST(LoopEdgeChains, FitsAChainOnAClosedSurfaceInSpace) {
  const ScopedOperation operation{Release(27, 0)};
  Tag wall = kNullTag;
  for (const Tag face : FacesOf(MakeCylinder(1, 1))) {
    const Tag surf = Ask(QK_FACE_ask_surf, face);
    if (ClassOf(surf) == QK_CLASS_cyl) wall = surf;
  }
  ASSERT_NE(wall, kNullTag);
  Tag copy = kNullTag;
  ASSERT_OK(QK_ENTITY_copy(wall, &copy));
  const Tag sheet = SheetOn(copy, {0, 0, 1, 1});
  const double area = AreaOf(sheet);
  Tag side = kNullTag;
  for (const Tag edge : EdgesOf(sheet)) {
    if (ClassOf(Ask(QK_EDGE_ask_curve, edge)) == QK_CLASS_line) side = edge;
  }
  ASSERT_NE(side, kNullTag);
  for (int i = 0; i < 3; ++i) CutShortEdge(side, 0.1);
  ASSERT_THAT(FaultsOf(sheet), IsEmpty());

  LoopEdgeChains chains(LoopsOf(sheet).front(), 0.2, 0.01);
  EXPECT_EQ(chains.MergeLoopEdgeChains(), 0);
  ASSERT_THAT(chains.chains(), ElementsAre(SizeIs(3)));
  std::set<Tag> curves;
  for (const Tag fin : chains.chains().front()) curves.insert(Ask(QK_FIN_ask_curve, fin));
  EXPECT_THAT(curves, ElementsAre(Ne(kNullTag)));
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), area, 1e-9);
}

struct LoopCase {
  Outline outline;
  bool small;
};

// Limit 1: every edge at most 1 long, and all together shorter than 2.
TEST(LoopEdgeChains, FindsALoopSmallWhenItsEdgesAndItsLengthAreShort) {
  const ScopedOperation operation{Release(27, 0)};
  const LoopCase cases[] = {
      {{{0, 0}, {0.3, 0}, {0.3, 0.3}, {0, 0.3}}, true},   // 1.2 round
      {{{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}}, false},  // 2.0 round
      {{{0, 0}, {1.2, 0}, {0, 0.1}}, false},              // one edge too long
  };
  for (const LoopCase& c : cases) {
    const Tag sheet = MakeFlatSheet({c.outline});
    bool small = !c.small;
    EXPECT_EQ(LoopEdgeChains(LoopsOf(sheet).front(), 1.0, 0.3).IsSmallLoop(small), 0);
    EXPECT_EQ(small, c.small) << LengthOf(EdgesOf(sheet).front());
  }
}

// A square whose bottom side is four short edges in a line, and whose first fin is the third. The
// first of the four turns from the side before it, so it starts no chain.
TEST(LoopEdgeChains, KeepsARunThroughTheFirstFinAsTwoChains) {
  const ScopedOperation operation{Release(27, 0)};
  const Tag sheet =
      MakeFlatSheet({{{0.5, 0}, {0.75, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {0.25, 0}}});
  LoopEdgeChains chains(LoopsOf(sheet).front(), 0.3, 0.01);
  chains.CollectChains();
  std::vector<size_t> sizes;
  for (const auto& chain : chains.chains()) sizes.push_back(chain.size());
  EXPECT_THAT(sizes, ElementsAre(2, 1));
}

// A rectangle whose corner (0, 1) is cut off by two short edges that meet there at a right angle.
// Their merged vertex needs a tolerance of 1e-5, which a repair tolerance of 1e-6 refuses.
// Two short edges at a corner, and a short edge between two long ones on the top side, are each
// merged into one vertex, unless that vertex would need more than the repair tolerance.
TEST(LoopShortEdges, MergesShortEdgesIntoOneVertexWithinTheRepairTolerance) {
  const ScopedOperation operation{Release(27, 0)};
  const double cut = 2e-5;
  const Outline corner = {{0, 0}, {2, 0}, {2, 1}, {cut, 1}, {0, 1}, {0, 1 - cut}};
  const Outline side = {{0, 0}, {2, 0}, {2, 1}, {1 + cut, 1}, {1, 1}, {0, 1}};
  const struct {
    const Outline& outline;
    double repair_tolerance;
    size_t edges;
  } cases[] = {{corner, 1e-4, 4}, {corner, 1e-6, 6}, {side, 1e-4, 5}, {side, 1e-8, 6}};
  for (const auto& [outline, repair_tolerance, edges] : cases) {
    const Tag sheet = MakeFlatSheet({outline});
    ASSERT_THAT(EdgesOf(sheet), SizeIs(6));
    QIM_LoopFeatureRemover remover(LoopsOf(sheet).front());
    EXPECT_TRUE(remover.RemoveShortEdges(1e-4, repair_tolerance));
    EXPECT_THAT(EdgesOf(sheet), SizeIs(edges)) << repair_tolerance;
    EXPECT_THAT(FaultsOf(sheet), IsEmpty());
    EXPECT_NEAR(AreaOf(sheet), 2, 1e-8);
  }
}

// The merged vertex is refused its new point: it keeps the one it had.
TEST(LoopShortEdges, KeepsAVertexOnItsPointWhenTheMoveIsRefused) {
  const ScopedOperation operation{Release(27, 0)};
  const double cut = 2e-5;
  const Tag sheet = MakeFlatSheet({{{0, 0}, {2, 0}, {2, 1}, {cut, 1}, {0, 1}, {0, 1 - cut}}});
  QIM_LoopFeatureRemover remover(LoopsOf(sheet).front());
  FailNextCall("QK_VERTEX_attach_points");
  EXPECT_TRUE(remover.RemoveShortEdges(1e-4, 1e-4));
  for (const Tag vertex : VerticesOf(sheet)) {
    QK_POINT_t point = QK_ENTITY_null;
    EXPECT_OK(QK_VERTEX_ask_point(vertex, &point));
    EXPECT_NE(point, QK_ENTITY_null);
  }
  EXPECT_NEAR(AreaOf(sheet), 2, 1e-8);
}

// A needle 5e-7 wide on the top side of a 2 x 1 rectangle: its two sides are collapsed onto the
// middle of its base.
TEST(LoopSpikes, CollapsesANeedleOntoItsBase) {
  const ScopedOperation operation{Release(27, 0)};
  const double width = 5e-7;
  const Tag sheet =
      MakeFlatSheet({{{0, 0}, {2, 0}, {2, 1}, {1 + width, 1}, {1 + width / 2, 2}, {1, 1}, {0, 1}}});
  ASSERT_THAT(EdgesOf(sheet), SizeIs(7));
  QIM_LoopFeatureRemover remover(LoopsOf(sheet).front());
  EXPECT_TRUE(remover.RemoveSpikes(1e-6));
  EXPECT_THAT(EdgesOf(sheet), SizeIs(5));
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), 2, 1e-6);
}

// A needle 5e-7 wide whose second side comes down lower than the first, onto a top side that
// steps down there. Sides that differ by less than twice the spike tolerance are collapsed at
// once; the longer side of a greater difference is first split where the shorter one ends.
TEST(LoopSpikes, SplitsTheLongerSideOfAnUnevenNeedle) {
  const ScopedOperation operation{Release(27, 0)};
  const double width = 5e-7;
  for (const auto& [step, edges] : {std::pair{5e-7, 5}, {3e-6, 6}}) {
    const Tag sheet = MakeFlatSheet({{{0, 0},
                                      {2, 0},
                                      {2, 1},
                                      {1 + width, 1},
                                      {1 + width / 2, 2},
                                      {1, 1 - step},
                                      {0, 1 - step}}});
    QIM_LoopFeatureRemover remover(LoopsOf(sheet).front());
    EXPECT_TRUE(remover.RemoveSpikes(1e-6));
    EXPECT_THAT(EdgesOf(sheet), SizeIs(edges)) << step;
    EXPECT_THAT(FaultsOf(sheet), IsEmpty()) << step;
    EXPECT_NEAR(AreaOf(sheet), 2 - step, 1e-6) << step;
    QK_BOX_t box{};
    EXPECT_EQ(QK_TOPOL_find_box(sheet, &box), QK_ERROR_none);
    EXPECT_LT(box.max_y, 1.5) << step;
  }
}

int LiveEntities() {
  QK_DEBUG_counts_t counts{};
  EXPECT_OK(QK_DEBUG_ask_counts(&counts));
  return counts.n_entities;
}

// A face that is itself a needle, a kite 1 long and 5e-7 wide: the spike along its long sides lies
// on a sliver, so the walk stops there and changes nothing, and the look leaves nothing behind.
TEST(LoopSpikes, LeavesASliverAndNoScratchGeometry) {
  const ScopedOperation operation{Release(27, 0)};
  const double width = 5e-7;
  const Tag sheet = MakeFlatSheet({{{0, 0}, {1, width / 2}, {0, width}, {-width, width / 2}}});
  const std::string before = TextOf(sheet);
  const int entities = LiveEntities();
  QIM_LoopFeatureRemover remover(LoopsOf(sheet).front());
  EXPECT_TRUE(remover.RemoveSpikes(1e-6));
  EXPECT_EQ(TextOf(sheet), before);
  EXPECT_EQ(LiveEntities(), entities);
}

// Wider than the spike tolerance, it is no spike.
TEST(LoopSpikes, LeavesANeedleWiderThanTheTolerance) {
  const ScopedOperation operation{Release(27, 0)};
  const double width = 1e-4;
  const Tag sheet =
      MakeFlatSheet({{{0, 0}, {2, 0}, {2, 1}, {1 + width, 1}, {1 + width / 2, 2}, {1, 1}, {0, 1}}});
  QIM_LoopFeatureRemover remover(LoopsOf(sheet).front());
  EXPECT_TRUE(remover.RemoveSpikes(1e-6));
  EXPECT_THAT(EdgesOf(sheet), SizeIs(7));
}

// A 2 x 1 rectangle with a hair pin at the middle of its top side: a closed edge that runs down to
// (1, 0.5) and back along itself.
Tag MakeHairPinSheet() {
  BodyBuilder builder;
  std::vector<int> corners;
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {2.0, 0.0}, {2.0, 1.0}, {1.0, 1.0}, {0.0, 1.0}})
    corners.push_back(builder.AddVertex({x, y, 0}));
  const int pin =
      builder.AddEdge(corners[3], corners[3], MakeBezierCurve(3, {1, 1, 0, 1, 0, 0, 1, 1, 0}));
  BodyBuilder::Loop loop = builder.Through(corners);
  loop.insert(loop.begin() + 3, BodyBuilder::Use(pin, true));
  builder.AddFace(MakePlane(FrameAt({0, 0, 0})), true, {loop});
  return builder.Build(/*solid=*/false);
}

TEST(BoundaryHairPins, GluesTheTwoHalvesOfAHairPin) {
  const ScopedOperation operation{Release(27, 0)};
  const Tag sheet = MakeHairPinSheet();
  ASSERT_THAT(EdgesOf(sheet), SizeIs(6));
  FaceBoundaryFeatureRemover remover(sheet, 1e-6, false);
  remover.RemoveEdgeSpikes();
  EXPECT_THAT(EdgesOf(sheet), SizeIs(5));
  EXPECT_NEAR(AreaOf(sheet), 2, 1e-9);
}

}  // namespace
}  // namespace qmr
