#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/clean/cleaner/clean_report.h"
#include "core/clean/edgefix/remove_edge_errors.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/topol.h"
#include "qdkernel.h"
#include "qmr/clean.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/failing_calls.h"
#include "tests/support/flat_sheets.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/spline_forms.h"
#include "tests/support/surfaces.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

using namespace support;
using namespace testing;

constexpr double kBlockSize = 0.01;
constexpr double kBlockVolume = kBlockSize * kBlockSize * kBlockSize;

// The edge of the block whose middle is there.
Tag BlockEdgeAt(Tag block, const QK_VECTOR_t& middle) { return EdgeNear(block, middle); }

// A square sheet whose edge along y = 0 is put on the curve, which runs from (0, 0) to (size, 0).
Tag SquareWithEdgeOn(Tag curve, double size) {
  const Tag sheet = MakePolygon({{0, 0, 0}, {size, 0, 0}, {size, size, 0}, {0, size, 0}});
  const Tag edge = EdgeNear(sheet, {size / 2, 0, 0});
  const bool along = PositionOf(VerticesOf(edge)[0]).x < size / 2;
  SwapCurve(edge, curve, along);
  return sheet;
}

constexpr double kKinkRise = kBlockSize / 2 * 0.2679491924311227;  // tan 15 degrees

// The square of the block's size whose edge at y = 0 turns by 30 degrees in its middle.
Tag MakeKinkedSquare() {
  return SquareWithEdgeOn(
      MakeSpline(1, {0, 1, 2}, {{0, 0, 0}, {kBlockSize / 2, kKinkRise, 0}, {kBlockSize, 0, 0}}),
      kBlockSize);
}

struct EdgeDamage {
  const char* name;
  int state;                             // That the edge check then finds.
  std::function<Tag(Tag block)> damage;  // Returns the edge to be fixed.
};

void PrintTo(const EdgeDamage& damage, std::ostream* out) { *out << damage.name; }

class EdgeFixerRun : public Test {
 protected:
  ~EdgeFixerRun() override {
    for (QKTrackResult& result : tracks_) QK_TOPOL_track_r_f(&result);
    CleanReportList().clear();
    CleanReportEntitySet().clear();
  }

  // Runs the fixer on the edge with the default clean options.
  std::vector<CheckRecord> Fix(Tag edge) {
    RemoveEdgeErrors fixer(edge, &options_, kLatestVersion, &tracks_);
    fixer.Run();
    return fixer.remaining_faults();
  }

  ScopedOperation operation_;
  QMR_BODY_clean_o_t options_ = [] {
    QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
    options.clean_report = QMR_clean_report_yes;
    return options;
  }();
  std::vector<QKTrackResult> tracks_;
};

class EdgeFixer : public EdgeFixerRun, public WithParamInterface<EdgeDamage> {};

TEST_P(EdgeFixer, CuresTheFaultAndKeepsTheShape) {
  const Tag block = MakeBlock(kBlockSize);
  const Counts counts = CountsOf(block);
  const Tag edge = GetParam().damage(block);
  ASSERT_THAT(FaultsOf(edge), Contains(GetParam().state));

  EXPECT_THAT(Fix(edge), IsEmpty());
  EXPECT_THAT(FaultsOf(edge), IsEmpty());
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_EQ(CountsOf(block), counts);
  EXPECT_NEAR(VolumeOf(block), kBlockVolume, 1e-12);
  EXPECT_THAT(CleanReportList(), IsEmpty());
}

const EdgeDamage kBlockDamages[] = {
    {"VertexOffItsCurves", QK_check_vertex_off_curve,
     [](Tag block) {
       const Tag vertex = VertexNear(block, {0, 0, 0});
       ShiftVertex(vertex, {5e-6, 0, 0});
       return BlockEdgeAt(block, {0, kBlockSize / 2, 0});
     }},
    {"LineAttachedBackwards", QK_check_edge_reversed,
     [](Tag block) {
       const Tag edge = BlockEdgeAt(block, {kBlockSize / 2, 0, 0});
       FlipCurveSense(edge);
       return edge;
     }},
    {"CurveDetached", QK_check_missing_geometry,
     [](Tag block) {
       const Tag edge = BlockEdgeAt(block, {kBlockSize / 2, 0, 0});
       StripGeometry(edge);
       return edge;
     }},
};

INSTANTIATE_TEST_SUITE_P(Block, EdgeFixer, ValuesIn(kBlockDamages),
                         [](const auto& info) { return info.param.name; });

// The block's edge along the x axis, made tolerant, with that nominal curve.
Tag TolerantEdgeWithNominal(Tag block, Tag nominal) {
  const Tag edge = EdgeNear(block, {kBlockSize / 2, 0, 0});
  EXPECT_OK(ToQKApi::Edge::SetPrecision(edge, 1e-5, false));
  if (nominal) {
    EXPECT_OK(ToQKApi::Edge::AttachNmnlCurve(edge, nominal, true));
  }
  ForcePrecision(edge, 1e-6);
  return edge;
}

const EdgeDamage kTolerantDamages[] = {
    {"NominalApart", QK_check_nominal_apart,
     [](Tag block) {
       return TolerantEdgeWithNominal(
           block,
           MakeSpline(2, {0, 1}, {{0, 0, 0}, {kBlockSize / 2, 0, 8e-6}, {kBlockSize, 0, 0}}));
     }},
    {"VertexOffNominal", QK_check_vertex_off_nominal,
     [](Tag block) {
       const Tag edge = TolerantEdgeWithNominal(block, MakeLine({0, 0, 0}, {kBlockSize, 0, 4e-6}));
       ForcePrecision(VerticesOf(edge)[1], 1e-6);
       return edge;
     }},
};

INSTANTIATE_TEST_SUITE_P(TolerantBlock, EdgeFixer, ValuesIn(kTolerantDamages),
                         [](const auto& info) { return info.param.name; });

TEST_F(EdgeFixerRun, HandsOnAFaultThatCameBackAndLooksPastIt) {
  options_.remove_discontinuity = QK_LOGICAL_false;
  const Tag sheet = MakeKinkedSquare();
  const Tag edge = EdgeNear(sheet, {kBlockSize / 2, kKinkRise, 0});

  const std::vector<CheckRecord> remaining = Fix(edge);
  // Each round after the first finds it first again, and hands it on.
  ASSERT_EQ(remaining.size(), 2u);
  EXPECT_EQ(remaining[0].state, QK_check_tangent_break);
  EXPECT_TRUE(CheckRecordsSame(remaining[0], remaining[1]));
  EXPECT_EQ(EdgesOf(sheet).size(), 4u);
  ASSERT_EQ(CleanReportList().size(), 1u);
  EXPECT_EQ(CleanReportList().front().fault.state, QK_check_tangent_break);
  EXPECT_EQ(CleanReportList().front().code, edge);
}

// A check that the kernel cannot make finds nothing: the run changes and reports nothing.
TEST_F(EdgeFixerRun, LeavesAnEdgeThatCannotBeCheckedAsItWas) {
  const Tag block = MakeBlock(kBlockSize);
  const Tag edge = BlockEdgeAt(block, {kBlockSize / 2, 0, 0});
  FlipCurveSense(edge);
  const std::string before = TextOf(block);
  FailCalls("QK_EDGE_check");
  EXPECT_THAT(Fix(edge), IsEmpty());
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_EQ(TextOf(block), before);
  EXPECT_THAT(CleanReportList(), IsEmpty());
  EXPECT_THAT(FaultsOf(edge), Contains(QK_check_edge_reversed));
}

TEST_F(EdgeFixerRun, StopsAtAFaultBeyondItsFixers) {
  const Tag sheet = MakePolygon({{0, 0, 0}, {501, 0, 0}, {0, 1, 0}});
  const Tag edge = EdgeNear(sheet, {250.5, 0, 0});
  ASSERT_THAT(FaultsOf(edge), Contains(QK_check_outside_size_box));

  const std::vector<CheckRecord> remaining = Fix(edge);
  ASSERT_EQ(remaining.size(), 1u);
  EXPECT_EQ(remaining[0].state, QK_check_outside_size_box);
}

TEST_F(EdgeFixerRun, ReportsNothingWhenNoCleanReportIsWanted) {
  options_.remove_discontinuity = QK_LOGICAL_false;
  options_.clean_report = QMR_clean_report_no;
  const Tag sheet = MakeKinkedSquare();
  const Tag edge = EdgeNear(sheet, {kBlockSize / 2, kKinkRise, 0});
  Fix(edge);
  RemoveEdgeErrors(edge, &options_, kLatestVersion, &tracks_).RunForReport();
  EXPECT_THAT(CleanReportList(), IsEmpty());
  EXPECT_THAT(CleanReportEntitySet(), IsEmpty());
}

TEST_F(EdgeFixerRun, RepairsForTheReport) {
  const Tag block = MakeBlock(kBlockSize);
  const Tag sound = EdgeNear(block, {kBlockSize / 2, 0, 0});
  EXPECT_TRUE(RemoveEdgeErrors(sound, &options_, kLatestVersion, &tracks_).RunForReport());
  EXPECT_THAT(CleanReportEntitySet(), Contains(sound));

  // An edge with no curve at all is remade from its faces, but not counted as repaired.
  const Tag bare = EdgeNear(block, {kBlockSize, kBlockSize / 2, 0});
  StripGeometry(bare);
  EXPECT_FALSE(RemoveEdgeErrors(bare, &options_, kLatestVersion, &tracks_).RunForReport());
}

// A fin curve moved off its edge by more than the tolerance is made again from the edge.
TEST_F(EdgeFixerRun, RemakesAFinCurveThatLiesOffItsEdge) {
  const Tag block = MakeBlock(kBlockSize);
  const Tag edge = EdgeNear(block, {kBlockSize / 2, 0, 0});
  ASSERT_OK(ToQKApi::Edge::SetPrecision(edge, 1e-5, false));
  const Tag fin = FinsOf(edge).front();
  Tag uv_curve = kNullTag, surf = kNullTag, shifted = kNullTag, moved = kNullTag;
  ASSERT_OK(ToQKApi::AskSPCurve(Ask(QK_FIN_ask_curve, fin), uv_curve, surf));
  QKBCurveFormHolder form;
  ASSERT_OK(ToQKApi::AskBCurveForm(uv_curve, form));
  for (int i = 0; i < form.n_vertices; ++i) {
    form.vertices[i * form.vertex_dim] += 4e-5;
    form.vertices[i * form.vertex_dim + 1] += 4e-5;
  }
  ASSERT_OK(ToQKApi::CreateBCurve(form, shifted));
  ASSERT_OK(ToQKApi::CreateSpcurveOnSurf(shifted, surf, moved, true));
  Interval range;
  ASSERT_OK(ToQKApi::Fin::FindInterval(fin, range));
  ASSERT_OK(ToQKApi::Topol::DetachGeom(fin, true));
  ASSERT_OK(ToQKApi::Fin::AttachCurve(fin, moved, range, true));
  ASSERT_THAT(FaultsOf(edge), Contains(QK_check_fin_curves_apart));

  EXPECT_THAT(Fix(edge), IsEmpty());
  EXPECT_NE(Ask(QK_FIN_ask_curve, fin), moved);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_LE(Ask(QK_EDGE_ask_precision, edge), 1e-5);
  EXPECT_NEAR(VolumeOf(block), kBlockVolume, 1e-12);
}

// A ring edge whose curve stops short of closing gains a vertex where the curve starts.
TEST_F(EdgeFixerRun, GivesARingThatDoesNotCloseAVertexAtItsStart) {
  const Tag disc = MakeDisc(1);
  const Tag ring = EdgesOf(disc).front();
  std::vector<QK_VECTOR_t> points;
  for (int i = 0; i <= 64; ++i) {
    const double angle = (2 * M_PI - 4e-6) * i / 64;
    points.push_back({std::cos(angle), std::sin(angle), 0});
  }
  std::vector<double> knots;
  for (int i = 0; i <= 62; ++i) knots.push_back(i);
  SwapCurve(ring, MakeSpline(3, knots, points));
  ASSERT_THAT(FaultsOf(ring), Contains(QK_check_open_ring));

  EXPECT_THAT(Fix(ring), IsEmpty());
  EXPECT_THAT(FaultsOf(disc), IsEmpty());
  EXPECT_EQ(VerticesOf(disc).size(), 1u);
}

// A sheet with one edge damaged: by default the unit square's edge at y = 0.
struct SheetDamage {
  const char* name;
  int state;
  std::function<Tag()> sheet;
  QK_VECTOR_t middle = {0.5, 0, 0};  // Of the damaged edge.
};

void PrintTo(const SheetDamage& damage, std::ostream* out) { *out << damage.name; }

class EdgeFixerOnSheet : public TestWithParam<SheetDamage> {
 protected:
  ~EdgeFixerOnSheet() override {
    for (QKTrackResult& result : tracks_) QK_TOPOL_track_r_f(&result);
    CleanReportList().clear();
    CleanReportEntitySet().clear();
  }

  ScopedOperation operation_;
  QMR_BODY_clean_o_t options_ = QMR_BODY_clean_o_default();
  std::vector<QKTrackResult> tracks_;
};

TEST_P(EdgeFixerOnSheet, LeavesEveryEdgeSound) {
  const Tag sheet = GetParam().sheet();
  const Tag edge = EdgeNear(sheet, GetParam().middle);
  const double area = AreaOf(sheet);
  ASSERT_THAT(FaultsOf(edge), Contains(GetParam().state));

  RemoveEdgeErrors fixer(edge, &options_, kLatestVersion, &tracks_);
  fixer.Run();

  for (const Tag each : EdgesOf(sheet)) EXPECT_THAT(FaultsOf(each), IsEmpty());
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), area, 1e-3 * area);
}

const SheetDamage kSheetDamages[] = {
    {"LoopedCurve", QK_check_self_intersecting,
     [] {
       return SquareWithEdgeOn(
           MakeSpline(3, {0, 1}, {{0, 0, 0}, {2, -1e-3, 0}, {-1, -1e-3, 0}, {1, 0, 0}}), 1);
     }},
    {"StationaryCurve", QK_check_degenerate,
     [] {
       return SquareWithEdgeOn(
           MakeSpline(2, {0, 1, 2}, {{0, 0, 0}, {0.5, 0, 0}, {0.5, 0, 0}, {1, 0, 0}}), 1);
     }},
    {"CloseKnots", QK_check_close_knots,
     [] {
       // Knots that crowd the start: the curve is refitted short of them.
       constexpr double knot = 2e-6;
       return SquareWithEdgeOn(
           MakeSpline(2, {0, knot, knot + 1e-12, 1},
                      {{0, 0, 0}, {knot / 2, 0, 0}, {knot, 0, 0}, {0.5, 0, 0}, {1, 0, 0}}),
           1);
     }},
    {"VerticesTouch",
     QK_check_vertices_touch,
     [] {
       const Tag sheet = MakePolygon({{0, 0, 0}, {1e-5, 0, 0}, {1, 1, 0}, {0, 1, 0}});
       ForcePrecision(VertexNear(sheet, {0, 0, 0}), 1e-5);
       return sheet;
     },
     {5e-6, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Square, EdgeFixerOnSheet, ValuesIn(kSheetDamages),
                         [](const auto& info) { return info.param.name; });

// A 2 x 1 rectangle with a slit down from the middle of its top side: two straight edges that run
// down to (1, 0.5) and back up along each other, from and to two vertices at (1, 1). At the foot of
// the slit the loop turns on a collapsed edge, a small teardrop whose two vertices are one point.
struct SlitSheet {
  Tag sheet, foot;
};

SlitSheet MakeSlitSheet() {
  BodyBuilder builder;
  std::vector<int> around;
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {2.0, 0.0}, {2.0, 1.0}, {1.0, 1.0}, {1.0, 0.5},
                             {1.0, 0.5}, {1.0, 1.0}, {0.0, 1.0}})
    around.push_back(builder.AddVertex({x, y, 0}));
  constexpr double kDrop = 1e-7;
  builder.AddEdge(
      around[4], around[5],
      MakeBezierCurve(3, {1, 0.5, 0, 1 + kDrop, 0.5 - kDrop, 0, 1 - kDrop, 0.5 - kDrop, 0, 1, 0.5, 0}));
  builder.AddFace(MakePlane(FrameAt({0, 0, 0})), true, {builder.Through(around)});
  const Tag sheet = builder.Build(/*solid=*/false);
  return {sheet, EdgeNear(sheet, {1, 0.5 - 0.75 * kDrop, 0})};
}

// The slit's two edges lie on one line and run apart from its foot in opposite directions: the
// last rung of the vertex separation repair merges them, and the foot's vertices become one. (From
// 33.1.1 a rung before it takes the foot away with the small faces at it, and the slit stays.)
TEST_F(EdgeFixerRun, MergesTheTwoSidesOfASlitAtWhoseFootTheVerticesTouch) {
  const auto [sheet, foot] = MakeSlitSheet();
  ASSERT_THAT(EdgesOf(sheet), SizeIs(8));
  ASSERT_THAT(FaultsOf(foot), Contains(QK_check_vertices_touch));

  RemoveEdgeErrors fixer(foot, &options_, Release(33, 1, 0), &tracks_);
  fixer.InitCheckOptions();
  fixer.SetCurrentFault({QK_check_vertices_touch, foot, VerticesOf(foot)[1], {1, 0.5, 0}});
  EXPECT_TRUE(fixer.FixVertexSeparation());
  EXPECT_THAT(EdgesOf(sheet), SizeIs(7));
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), 2, 1e-9);
}

// From 33.1.1 the rung that removes the small faces at the slit's foot takes the foot itself away,
// and the fault with it. The ladder stops there: the failed check of an edge that is gone is no
// fault that stays, and the hair-pin merge is not tried about a fin that no longer is, which before
// 33.1.4 asked the kernel about a null fin and ended the clean.
TEST_F(EdgeFixerRun, StopsOnceARungTakesTheEdgeAway) {
  for (const int version : {kLatestVersion, Release(33, 1, 3)}) {
    SCOPED_TRACE(version);
    const auto [sheet, foot] = MakeSlitSheet();
    RemoveEdgeErrors fixer(foot, &options_, version, &tracks_);
    fixer.InitCheckOptions();
    fixer.SetCurrentFault({QK_check_vertices_touch, foot, VerticesOf(foot)[1], {1, 0.5, 0}});
    bool gone = false;
    ASSERT_NO_THROW(gone = fixer.FixVertexSeparation());
    EXPECT_TRUE(gone);
    EXPECT_FALSE(IsAlive(foot));
    EXPECT_THAT(EdgesOf(sheet), SizeIs(7));
    // The slit's sides still touch along it, which is the face fixer's to repair.
    EXPECT_THAT(FaultsOf(sheet), AllOf(Not(IsEmpty()), Each(QK_check_fins_touch)));
  }
}

TEST(EdgeFixerOnKinkedEdge, SplitsTheEdgeAtTheKink) {
  ScopedOperation operation;
  const double size = kBlockSize, rise = kKinkRise;
  const Tag sheet = MakeKinkedSquare();
  const Tag edge = EdgeNear(sheet, {size / 2, rise, 0});
  const double area = AreaOf(sheet);
  ASSERT_THAT(FaultsOf(edge), Contains(QK_check_tangent_break));

  const QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
  std::vector<QKTrackResult> tracks;
  RemoveEdgeErrors fixer(edge, &options, kLatestVersion, &tracks);
  fixer.Run();

  EXPECT_EQ(EdgesOf(sheet).size(), 5u);
  for (const Tag each : EdgesOf(sheet)) EXPECT_THAT(FaultsOf(each), IsEmpty());
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), area, 1e-12);
  EXPECT_THAT(PositionOf(VertexNear(sheet, {size / 2, rise, 0})), IsAt({size / 2, rise, 0}));
}

// When the basis of a trimmed curve cannot be attached, what the edge or fin had before stays.
TEST_F(EdgeFixerRun, KeepsTheOldCurveWhenTheBasisOfATrimmedCurveIsRefused) {
  const Tag block = MakeBlock(kBlockSize);
  const Tag edge = TolerantEdgeWithNominal(block, MakeLine({0, 0, 0}, {kBlockSize, 0, 0}));
  const Tag fin = FinsOf(edge)[0];
  const Tag nominal = Ask(QK_EDGE_ask_curve_nmnl, edge), fin_curve = Ask(QK_FIN_ask_curve, fin);
  ASSERT_NE(nominal, QK_ENTITY_null);
  const Tag far = MakeLine({0, 1, 1}, {kBlockSize, 1, 1});
  const QK_TRCURVE_sf_t form{far, {0, kBlockSize}};
  Tag trimmed = QK_ENTITY_null;
  ASSERT_OK(QK_TRCURVE_create(&form, &trimmed));

  RemoveEdgeErrors fixer(edge, &options_, kLatestVersion, &tracks_);
  fixer.SetCurrentFault({QK_check_bad_geometry, trimmed, QK_ENTITY_null});
  EXPECT_FALSE(fixer.ReplaceTrimmedCurve(1, edge));
  EXPECT_EQ(Ask(QK_EDGE_ask_curve_nmnl, edge), nominal);
  FailNextCall("QK_FIN_attach_curves");
  EXPECT_FALSE(fixer.ReplaceTrimmedCurve(2, fin));
  EXPECT_EQ(Ask(QK_FIN_ask_curve, fin), fin_curve);
  EXPECT_THAT(FaultsOf(edge), IsEmpty());
}

// The edge's curve is trimmed from a spline that runs against the edge, and the trim starts short
// of where the spline does. The geometry check finds the bad trim; the edge takes the spline
// itself, the other way round.
TEST_F(EdgeFixerRun, UntrimsABadlyTrimmedEdgeCurveAndTurnsItWithTheEdge) {
  const Tag block = MakeBlock(kBlockSize);
  const Tag edge = BlockEdgeAt(block, {kBlockSize / 2, 0, 0});
  const Tag against = MakeSpline(1, {0, 1}, {{kBlockSize, 0, 0}, {0, 0, 0}});
  const QK_TRCURVE_sf_t form{against, {-0.1, 1}};
  Tag trimmed = QK_ENTITY_null;
  ASSERT_OK(QK_TRCURVE_create(&form, &trimmed));
  SwapCurve(edge, trimmed, true);
  std::vector<CheckRecord> faults;
  ASSERT_OK(ToQKApi::Geom::Check(trimmed, faults, 20, false, false));
  ASSERT_THAT(faults, Contains(Field(&CheckRecord::state, QK_check_bad_trim)));

  RemoveEdgeErrors fixer(edge, &options_, kLatestVersion, &tracks_);
  fixer.SetCurrentFault({QK_check_bad_geometry, trimmed, QK_ENTITY_null});
  EXPECT_TRUE(fixer.FixCurveFault());
  const Tag now = Ask(QK_EDGE_ask_curve, edge);
  EXPECT_EQ(ClassOf(now), QK_CLASS_bcurve);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_NEAR(VolumeOf(block), kBlockVolume, 1e-12);
}

// A tolerant edge along a side of a spline sheet whose fin curve bows out past that side, through a
// control vertex beyond the surface's parameters. That vertex is dropped, and the fin curve runs
// along the side again.
TEST_F(EdgeFixerRun, DropsTheControlVertexOfAFinCurveThatLiesBeyondTheSurface) {
  const Tag surface = MakeSplineSurface(
      {{{0, 0, 0}, {0, kBlockSize, 0}}, {{kBlockSize, 0, 0}, {kBlockSize, kBlockSize, 0}}});
  const Tag sheet = SheetOn(surface);
  const Tag edge = EdgeNear(sheet, {kBlockSize / 2, 0, 0});
  ASSERT_OK(ToQKApi::Edge::SetPrecision(edge, 1e-5, false));
  const Tag fin = FinsOf(edge)[0];
  const bool along_u = PositionOf(VerticesOf(fin)[0]).x < kBlockSize / 2;
  const double bow = 4e-4;  // Of the parameter square, which is the sheet's size.
  std::vector<double> plan = {0, 0, 0.25, 0, 0.5, -bow, 0.75, 0, 1, 0};
  if (!along_u)
    for (size_t i = 0; i < plan.size(); i += 2) plan[i] = 1 - plan[i];
  const Tag uv_curve = MakeClampedBCurve(2, {0, 1, 2, 3}, 2, plan);
  Tag bowed = QK_ENTITY_null;
  const QK_SPCURVE_sf_t sp{surface, uv_curve};
  ASSERT_OK(QK_SPCURVE_create(&sp, &bowed));
  StripGeometry(fin);
  ASSERT_OK(QK_FIN_force_curve(fin, bowed, {0, 3}, QK_LOGICAL_true));
  std::vector<CheckRecord> faults;
  ASSERT_OK(ToQKApi::Geom::Check(bowed, faults, 20, false, false));
  ASSERT_THAT(faults, Contains(Field(&CheckRecord::state, QK_check_spcurve_outside)));

  RemoveEdgeErrors fixer(edge, &options_, kLatestVersion, &tracks_);
  fixer.SetCurrentFault({QK_check_bad_geometry, bowed, QK_ENTITY_null});
  EXPECT_TRUE(fixer.FixCurveFault());
  const Tag now = Ask(QK_FIN_ask_curve, fin);
  ASSERT_NE(now, bowed);
  EXPECT_EQ(ClassOf(now), QK_CLASS_spcurve);
  faults.clear();
  EXPECT_OK(ToQKApi::Geom::Check(now, faults, 20, false, false));
  EXPECT_THAT(faults, IsEmpty());
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), kBlockSize * kBlockSize, 1e-12);
}

// A tolerant edge along a side of a sheet whose fin curve runs through the plan's vertices in the
// parameters of the sheet's surface: degree two, with a double knot at 1 where the sides meet; or,
// with `bezier`, one span of the degree that the vertices give.
Tag GiveFinCurve(Tag surface, Tag edge, std::vector<double> plan, bool bezier = false) {
  EXPECT_OK(ToQKApi::Edge::SetPrecision(edge, 1e-5, false));
  const Tag fin = FinsOf(edge)[0];
  if (PositionOf(VerticesOf(fin)[0]).x > kBlockSize / 2)
    for (size_t i = 0; i < plan.size(); i += 2) plan[i] = 1 - plan[i];
  const int vertices = static_cast<int>(plan.size() / 2);
  const Tag uv_curve = bezier ? MakeBCurve(vertices - 1, {0, 1}, {vertices, vertices}, 2, plan)
                              : MakeBCurve(2, {0, 1, 2}, {3, 2, 3}, 2, plan);
  Tag curve = QK_ENTITY_null;
  const QK_SPCURVE_sf_t sp{surface, uv_curve};
  EXPECT_OK(QK_SPCURVE_create(&sp, &curve));
  StripGeometry(fin);
  EXPECT_OK(QK_FIN_force_curve(fin, curve, {0, bezier ? 1.0 : 2.0}, QK_LOGICAL_true));
  return curve;
}

std::vector<int> GeometryStates(Tag curve) {
  std::vector<CheckRecord> faults;
  EXPECT_OK(ToQKApi::Geom::Check(curve, faults, 20, false, false));
  std::vector<int> states;
  for (const CheckRecord& fault : faults) states.push_back(fault.state);
  return states;
}

// The fin curve turns a little in the surface's parameters halfway along. The nested geometry heal
// smooths it, and the smooth curve takes its place on the fin.
TEST_F(EdgeFixerRun, HealsAFinCurveThatTurnsInTheSurfaceParameters) {
  const Tag surface = MakeSplineSurface(
      {{{0, 0, 0}, {0, kBlockSize, 0}}, {{kBlockSize, 0, 0}, {kBlockSize, kBlockSize, 0}}});
  const Tag sheet = SheetOn(surface);
  const Tag edge = EdgeNear(sheet, {kBlockSize / 2, 0, 0});
  const Tag kinked = GiveFinCurve(surface, edge, {0, 0, 0.25, 0, 0.5, 1e-4, 0.75, 0, 1, 0});
  ASSERT_THAT(GeometryStates(kinked), Contains(QK_check_uv_curve_not_g1));

  RemoveEdgeErrors fixer(edge, &options_, kLatestVersion, &tracks_);
  fixer.SetCurrentFault({QK_check_bad_geometry, kinked, QK_ENTITY_null});
  EXPECT_TRUE(fixer.FixCurveFault());
  const Tag now = Ask(QK_FIN_ask_curve, FinsOf(edge)[0]);
  ASSERT_NE(now, kinked);
  EXPECT_EQ(ClassOf(now), QK_CLASS_spcurve);
  EXPECT_THAT(GeometryStates(now), IsEmpty());
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), kBlockSize * kBlockSize, 1e-8);
}

// The fin curve of a laminar tolerant edge runs along it, turns back and runs on again, crossing
// itself in the surface's parameters. The fin is given a healed curve that runs the right way.
TEST_F(EdgeFixerRun, HealsAFinCurveThatCrossesItself) {
  const Tag surface = MakeSplineSurface(
      {{{0, 0, 0}, {0, kBlockSize, 0}}, {{kBlockSize, 0, 0}, {kBlockSize, kBlockSize, 0}}});
  const Tag sheet = SheetOn(surface);
  const Tag edge = EdgeNear(sheet, {kBlockSize / 2, 0, 0});
  const Tag fin = FinsOf(edge)[0];
  const Tag looped = GiveFinCurve(surface, edge, {0, 0, 2, 1e-2, -1, 1e-2, 1, 0}, true);
  ASSERT_THAT(FaultsOf(edge), Contains(QK_check_self_intersecting));

  RemoveEdgeErrors fixer(edge, &options_, kLatestVersion, &tracks_);
  fixer.SetCurrentFault({QK_check_self_intersecting, looped, QK_ENTITY_null});
  EXPECT_TRUE(fixer.FixSelfIntersection());
  const Tag now = Ask(QK_FIN_ask_curve, fin);
  ASSERT_NE(now, looped);
  EXPECT_THAT(GeometryStates(now), IsEmpty());
  for (const Tag each : EdgesOf(sheet)) EXPECT_THAT(FaultsOf(each), IsEmpty());
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  // The loop stood at most 3/4 of a hundredth of the side off the edge.
  EXPECT_NEAR(AreaOf(sheet), kBlockSize * kBlockSize, 0.0075 * kBlockSize * kBlockSize);
}

// A crossing reported on the edge itself, not on one of its curves, goes straight to the kernel's
// repair of the edge's curve: here a loop a fifth of a micrometre across in a straight run,
// which the kernel cuts out, and whose one piece the edge then takes.
TEST_F(EdgeFixerRun, LetsTheKernelRepairACrossingReportedOnTheEdge) {
  constexpr double kSide = 0.1, kLoop = 2e-7, kMiddle = kSide / 2;
  const Tag sheet = SquareWithEdgeOn(
      MakeSpline(3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                 {{0, 0, 0},
                  {0.3 * kSide, 0, 0},
                  {kMiddle - 3 * kLoop, 0, 0},
                  {kMiddle - kLoop, 0, 0},
                  {kMiddle + kLoop, 0, 0},
                  {kMiddle + kLoop, kLoop, 0},
                  {kMiddle - kLoop, kLoop, 0},
                  {kMiddle - kLoop, 0, 0},
                  {kMiddle + kLoop, 0, 0},
                  {kMiddle + 3 * kLoop, 0, 0},
                  {0.7 * kSide, 0, 0},
                  {kSide, 0, 0}}),
      kSide);
  const Tag edge = EdgeNear(sheet, {kSide / 4, 0, 0});
  const Tag looped = Ask(QK_EDGE_ask_curve, edge);
  ASSERT_THAT(FaultsOf(edge), Contains(QK_check_self_intersecting));

  RemoveEdgeErrors fixer(edge, &options_, kLatestVersion, &tracks_);
  fixer.InitCheckOptions();
  fixer.SetCurrentFault({QK_check_self_intersecting, edge, QK_ENTITY_null});
  EXPECT_TRUE(fixer.FixSelfIntersection());
  const Tag now = Ask(QK_EDGE_ask_curve, edge);
  ASSERT_NE(now, looped);
  EXPECT_THAT(GeometryStates(now), IsEmpty());
  EXPECT_THAT(EdgesOf(sheet), SizeIs(4));
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), kSide * kSide, 1e-9);
}

// The sheet's surface folds along its middle, and a fin curve that runs straight in the parameters
// turns in space where it crosses the fold. The edge is split there.
TEST_F(EdgeFixerRun, SplitsAnEdgeWhereItsFinCurveTurnsInSpace) {
  const double rise = kKinkRise * 2;
  const Tag surface = MakeSplineSurface({{{0, 0, 0}, {0, kBlockSize, 0}},
                                         {{kBlockSize / 2, 0, 0}, {kBlockSize / 2, kBlockSize, 0}},
                                         {{kBlockSize, 0, rise}, {kBlockSize, kBlockSize, rise}}});
  const Tag sheet = SheetOn(surface);
  const Tag edge = EdgeNear(sheet, {kBlockSize / 4, 0, 0});
  const size_t edges = EdgesOf(sheet).size();
  const Tag kinked = GiveFinCurve(surface, edge, {0, 0, 0.25, 0, 0.5, 0, 0.75, 0, 1, 0});
  ASSERT_THAT(GeometryStates(kinked), Contains(QK_check_spcurve_not_g1));

  RemoveEdgeErrors fixer(edge, &options_, kLatestVersion, &tracks_);
  fixer.SetCurrentFault({QK_check_bad_geometry, kinked, QK_ENTITY_null});
  EXPECT_TRUE(fixer.FixCurveFault());
  EXPECT_EQ(EdgesOf(sheet).size(), edges + 1);
  EXPECT_THAT(PositionOf(VertexNear(sheet, {kBlockSize / 2, 0, 0})), IsAt({kBlockSize / 2, 0, 0}));
  for (const Tag piece : EdgesOf(VertexNear(sheet, {kBlockSize / 2, 0, 0}))) {
    for (const Tag fin : FinsOf(piece)) {
      const Tag curve = Ask(QK_FIN_ask_curve, fin);
      if (curve != QK_ENTITY_null) {
        EXPECT_THAT(GeometryStates(curve), IsEmpty());
      }
    }
  }
}

// One branch of where a plane meets a torus, which the kernel keeps as an intersection curve.
Tag MakeIntersectionCurve() {
  const Tag torus = Ask(QK_FACE_ask_surf, FacesOf(MakeTorus(0.03, 0.01))[0]);
  const Tag plane = MakePlane({{0.001, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  QK_SURF_intersect_surf_o_t options = QK_SURF_intersect_surf_o_default();
  options.have_position = QK_LOGICAL_true;
  options.position = {0, 0.04, 0};
  int n_points = 0, n_curves = 0;
  Tag* curves = nullptr;
  EXPECT_OK(QK_SURF_intersect_surf(torus, plane, &options, &n_points, nullptr, &n_curves, &curves,
                                   nullptr, nullptr));
  const std::vector<Tag> made = Take(n_curves, curves);
  return made.empty() ? QK_ENTITY_null : made.front();
}

// Bad data in an intersection curve is met by making the edge's curve again from its faces; an
// ellipse is beyond that repair, and the edge is left as it was.
TEST_F(EdgeFixerRun, RemakesTheEdgeCurveForAFaultyIntersectionCurveOnly) {
  const Tag block = MakeBlock(kBlockSize);
  const Tag edge = EdgeNear(block, {kBlockSize / 2, 0, 0});
  const Tag before = Ask(QK_EDGE_ask_curve, edge);
  RemoveEdgeErrors fixer(edge, &options_, kLatestVersion, &tracks_);

  Tag ellipse = QK_ENTITY_null;
  const QK_ELLIPSE_sf_t form{FrameAt({}), 0.02, 0.01};
  ASSERT_OK(QK_ELLIPSE_create(&form, &ellipse));
  fixer.SetCurrentFault({QK_check_bad_geometry, ellipse, QK_ENTITY_null});
  EXPECT_FALSE(fixer.FixCurveFault());
  EXPECT_EQ(Ask(QK_EDGE_ask_curve, edge), before);

  const Tag intersection = MakeIntersectionCurve();
  ASSERT_EQ(ClassOf(intersection), QK_CLASS_icurve);
  fixer.SetCurrentFault({QK_check_bad_geometry, intersection, QK_ENTITY_null});
  EXPECT_TRUE(fixer.FixCurveFault());
  EXPECT_NE(Ask(QK_EDGE_ask_curve, edge), before);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_NEAR(VolumeOf(block), kBlockVolume, 1e-12);
}

// A B-curve whose data the kernel finds bad, and which no detailed repair takes on, goes to the
// healer of its class: a corner that turns by a hair is smoothed within the tolerance.
TEST_F(EdgeFixerRun, HealsAFaultyBCurveOfTheEdgeByItsOwnHealer) {
  constexpr double kHair = 2e-7;
  const Tag curve = MakeSpline(
      1, {0, 1, 2}, {{0, 0, 0}, {kBlockSize / 2, kHair, 0}, {kBlockSize, 0, 0}});
  const Tag sheet = SquareWithEdgeOn(curve, kBlockSize);
  const Tag edge = EdgeNear(sheet, {kBlockSize / 2, kHair, 0});
  ASSERT_THAT(FaultsOf(edge), Contains(QK_check_tangent_break));

  RemoveEdgeErrors fixer(edge, &options_, kLatestVersion, &tracks_);
  fixer.InitCheckOptions();
  fixer.SetCurrentFault({QK_check_bad_geometry, curve, QK_ENTITY_null});
  EXPECT_TRUE(fixer.FixCurveFault());
  EXPECT_NE(Ask(QK_EDGE_ask_curve, edge), curve);
  EXPECT_THAT(FaultsOf(edge), IsEmpty());
  EXPECT_EQ(EdgesOf(sheet).size(), 4u);
}

TEST_F(EdgeFixerRun, ReplacesACurveWhereverItIsUsed) {
  const Tag block = MakeBlock(kBlockSize);
  const Tag edge = EdgeNear(block, {kBlockSize / 2, 0, 0});
  const Tag old_curve = Ask(QK_EDGE_ask_curve, edge);
  const Tag unused = MakeLine({0, 1, 0}, {1, 1, 0}), spare = MakeLine({0, 2, 0}, {1, 2, 0});

  // Nothing to put it on: the new curve goes.
  EXPECT_EQ(RemoveEdgeErrors::ReplaceCurveOnTopology(unused, spare, 1e-5, true, true, false),
            RepairOutcome::kUnchanged);
  EXPECT_FALSE(IsAlive(spare));

  const Tag copy = MakeLine({0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(RemoveEdgeErrors::ReplaceCurveOnTopology(old_curve, copy, 1e-5, true, true, false),
            RepairOutcome::kRepaired);
  EXPECT_EQ(Ask(QK_EDGE_ask_curve, edge), copy);
  EXPECT_FALSE(IsAlive(old_curve));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
}

// A short edge goes with one of its vertices; the vertex that stays takes in the ends of the edges
// that came over to it.
TEST_F(EdgeFixerRun, RemovesAShortEdgeAndKeepsItsNeighboursOnTheVertexThatStays) {
  constexpr double kShort = 2e-6;
  const Tag sheet = MakePolygon({{0, 0, 0},
                                 {kBlockSize, 0, 0},
                                 {kBlockSize, kBlockSize, 0},
                                 {kShort, kBlockSize, 0},
                                 {0, kBlockSize, 0}});
  const Tag edge = EdgeNear(sheet, {kShort / 2, kBlockSize, 0});
  RemoveEdgeErrors fixer(edge, &options_, kLatestVersion, &tracks_);
  // Longer than the tolerance: left alone.
  EXPECT_FALSE(fixer.RemoveShortEdge(edge, kShort / 2));
  EXPECT_THAT(EdgesOf(sheet), SizeIs(5));

  EXPECT_TRUE(fixer.RemoveShortEdge(edge, 1e-5));
  EXPECT_THAT(EdgesOf(sheet), SizeIs(4));
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
}

TEST_F(EdgeFixerRun, RebuildsAnEdgeOnlyBetweenTwoFaces) {
  const Tag sheet = MakePolygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  Tag laminar = EdgeNear(sheet, {0.5, 0, 0});
  const Tag curve = Ask(QK_EDGE_ask_curve, laminar);
  RemoveEdgeErrors fixer(laminar, &options_, kLatestVersion, &tracks_);
  EXPECT_FALSE(fixer.RebuildEdgeCurve(laminar, 1e-5, -1));
  EXPECT_EQ(Ask(QK_EDGE_ask_curve, laminar), curve);

  // Between two planes the line where they meet, for either hint.
  const Tag block = MakeBlock(kBlockSize);
  for (const int mode : {-1, 1, 2}) {
    Tag edge = EdgeNear(block, {kBlockSize / 2, 0, 0});
    const Tag before = Ask(QK_EDGE_ask_curve, edge);
    RemoveEdgeErrors rebuilder(edge, &options_, kLatestVersion, &tracks_);
    EXPECT_TRUE(rebuilder.RebuildEdgeCurve(edge, 1e-5, mode)) << mode;
    EXPECT_NE(Ask(QK_EDGE_ask_curve, edge), before);
    EXPECT_THAT(FaultsOf(block), IsEmpty()) << mode;
  }
}

// A new curve that runs against the edge is turned round; when the edge's vertices cannot be asked,
// no comparison is made and the curve is handed back as it came.
TEST_F(EdgeFixerRun, TurnsANewCurveToRunLikeTheEdge) {
  const Tag block = MakeBlock(kBlockSize);
  const Tag edge = BlockEdgeAt(block, {kBlockSize / 2, 0, 0});
  Tag backwards = kNullTag;
  ASSERT_OK(ToQKApi::Curve::MakeReversed(Ask(QK_EDGE_ask_curve, edge), backwards));
  RemoveEdgeErrors fixer(edge, &options_, kLatestVersion, &tracks_);
  Tag out = kNullTag;
  ASSERT_TRUE(fixer.OrientCurveLikeEdge(edge, backwards, false, out));
  EXPECT_NE(out, backwards);
  FailNextCall("QK_EDGE_ask_vertices");
  EXPECT_FALSE(fixer.OrientCurveLikeEdge(edge, backwards, false, out));
  EXPECT_EQ(out, backwards);
}

// An edge between two faces of one plane goes with the faces' other edges kept. When the faces'
// edges cannot all be asked, nothing is deleted: the edges to keep would be unknown.
TEST_F(EdgeFixerRun, RemovesAnEdgeBetweenFacesOfOnePlaneOnlyKnowingWhatToKeep) {
  const Tag sheet = MakeFlatSheet({{{0, 0}, {0.01, 0}, {0.01, 0.01}, {0, 0.01}},
                                   {{0.01, 0}, {0.02, 0}, {0.02, 0.01}, {0.01, 0.01}}},
                                  /*one_plane=*/true);
  const Tag edge = EdgeNear(sheet, {0.01, 0.005, 0});
  ASSERT_EQ(CountsOf(sheet), (Counts{2, 7, 6}));
  RemoveEdgeErrors fixer(edge, &options_, kLatestVersion, &tracks_);
  fixer.SetCurrentFault({QK_check_missing_geometry, edge, kNullTag});
  FailCalls("QK_FACE_ask_edges");
  EXPECT_FALSE(fixer.FixEdgeVertexFault());
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_EQ(CountsOf(sheet), (Counts{2, 7, 6}));

  EXPECT_TRUE(fixer.FixEdgeVertexFault());
  EXPECT_THAT(FacesOf(sheet), SizeIs(1));
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), 2e-4, 1e-12);
}

bool IsExact(Tag topol) { return PrecisionOf(topol) <= QK_EXACT_PRECISION; }

// The faces' intersection takes the place of a tolerant edge's fin curves, and the edge becomes
// exact on it rather than keep a precision with no fin curves under it.
TEST_F(EdgeFixerRun, MakesATolerantEdgeExactOnTheCurveWhereItsFacesMeet) {
  const Tag block = MakeBlock(kBlockSize);
  Tag edge = TolerantEdgeWithNominal(block, QK_ENTITY_null);
  const Tags fins = FinsOf(edge);
  ASSERT_NE(Ask(QK_FIN_ask_curve, fins[0]), QK_ENTITY_null);
  RemoveEdgeErrors rebuilder(edge, &options_, kLatestVersion, &tracks_);
  EXPECT_TRUE(rebuilder.RebuildEdgeCurve(edge, 1e-5, -1));
  EXPECT_TRUE(IsExact(edge));
  EXPECT_NE(Ask(QK_EDGE_ask_curve, edge), QK_ENTITY_null);
  for (const Tag fin : fins) EXPECT_EQ(Ask(QK_FIN_ask_curve, fin), QK_ENTITY_null);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_NEAR(VolumeOf(block), kBlockVolume, 1e-12);

  // A tolerant edge that lost its fin curves is made whole the same way.
  const Tag other = MakeBlock(kBlockSize);
  edge = TolerantEdgeWithNominal(other, QK_ENTITY_null);
  for (const Tag fin : FinsOf(edge)) StripGeometry(fin);
  ASSERT_THAT(FaultsOf(edge), Contains(QK_check_missing_geometry));
  EXPECT_THAT(Fix(edge), IsEmpty());
  EXPECT_THAT(FaultsOf(other), IsEmpty());
  EXPECT_TRUE(IsExact(edge));
  EXPECT_NEAR(VolumeOf(other), kBlockVolume, 1e-12);
}

// An exact edge whose line stands off both its faces by many tolerances: no ball at the vertex can
// hold the ends within the tolerance, so the edge is made again where its faces meet.
TEST_F(EdgeFixerRun, RemakesAnEdgeThatStraysFromItsFacesAtItsVertex) {
  const Tag block = MakeBlock(kBlockSize);
  const Counts counts = CountsOf(block);
  const Tag edge = BlockEdgeAt(block, {kBlockSize / 2, 0, 0});
  const double offset = 20 * options_.tolerance;
  SwapCurve(edge, MakeLine({0, -offset, -offset}, {kBlockSize, -offset, -offset}));
  const Tag vertex = VertexNear(block, {0, 0, 0});
  ASSERT_THAT(FaultsOf(edge), Contains(QK_check_vertex_off_curve));

  RemoveEdgeErrors fixer(edge, &options_, kLatestVersion, &tracks_);
  fixer.SetCurrentFault({QK_check_vertex_off_curve, edge, vertex});
  EXPECT_TRUE(fixer.FixVertexNotOnCurve());
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_EQ(CountsOf(block), counts);
  EXPECT_LT(PrecisionOf(vertex), options_.tolerance);
  EXPECT_NEAR(VolumeOf(block), kBlockVolume, 1e-12);
}

// An edge whose precision lies just under the linear resolution, by more than the margin of the
// test, counts as exact: its curve put on backwards is turned round, and its vertices stay.
TEST_F(EdgeFixerRun, TurnsTheBackwardsCurveOfAnEdgeJustUnderTheResolution) {
  const Tag block = MakeBlock(kBlockSize);
  const Tag edge = BlockEdgeAt(block, {kBlockSize / 2, 0, 0});
  const Tags ends = VerticesOf(edge);
  const QK_VECTOR_t start = PositionOf(ends[0]), end = PositionOf(ends[1]);
  SwapCurve(edge, MakeLine(end, start), true);
  ForcePrecision(edge, 9e-9);
  const Tag backwards = Ask(QK_EDGE_ask_curve, edge);

  RemoveEdgeErrors fixer(edge, &options_, kLatestVersion, &tracks_);
  fixer.SetCurrentFault({QK_check_vertex_off_curve, edge, ends[0]});
  EXPECT_TRUE(fixer.FixVertexNotOnCurve());
  EXPECT_NE(Ask(QK_EDGE_ask_curve, edge), backwards);
  EXPECT_THAT(PositionOf(ends[0]), IsAt(start));
  EXPECT_THAT(PositionOf(ends[1]), IsAt(end));
  EXPECT_LT(PrecisionOf(ends[0]), 1e-8);
  EXPECT_LT(PrecisionOf(ends[1]), 1e-8);
}

// The curves made since `first` that nothing uses: neither topology nor other geometry.
Tags LooseCurvesSince(Tag first) {
  Tags loose;
  for (Tag tag = first + 1, last = MakePoint({}); tag < last; ++tag) {
    bool curve = false;
    Tag part = kNullTag;
    std::vector<Tag> owners;
    if (IsAlive(tag) && ToQKApi::IsCurve(tag, curve) == 0 && curve &&
        ToQKApi::Geom::AskPart(tag, part) == 0 && !part &&
        ToQKApi::Geom::AskOwners(tag, owners) == 0 && owners.empty())
      loose.push_back(tag);
  }
  return loose;
}

// The edge of `sheet` between x = 1 and 2 blocks is given a straight curve that stops `gap` short
// of its vertex at 2 blocks; returns the edge and that vertex.
std::pair<Tag, Tag> FallShortOfVertex(Tag sheet, double gap) {
  const Tag edge = EdgeNear(sheet, {1.5 * kBlockSize, 0, 0});
  const bool along = PositionOf(VerticesOf(edge)[0]).x < 1.5 * kBlockSize;
  SwapCurve(edge, MakeSpline(1, {0, 1}, {{kBlockSize, 0, 0}, {2 * kBlockSize - gap, 0, 0}}),
            along);
  return {edge, VertexNear(sheet, {2 * kBlockSize, 0, 0})};
}

// A sheet on a spline surface, cut in three across it, whose middle edge along the side v = 0 falls
// short of a vertex by five tolerances. The edge is made again from the surface's iso curve there,
// which is not left behind.
TEST_F(EdgeFixerRun, RemakesAnEdgeAlongTheSideOfItsSurfaceFromTheIsoCurveThere) {
  constexpr double kShort = 5e-5, kSize = 3 * kBlockSize;
  const Tag sheet =
      SheetOn(MakeSplineSurface({{{0, 0, 0}, {0, kSize, 0}}, {{kSize, 0, 0}, {kSize, kSize, 0}}}));
  for (const double x : {kBlockSize, 2 * kBlockSize}) {
    const QK_CURVE_t cut = MakeSpline(1, {0, 1}, {{x, -kBlockSize, 0}, {x, 2 * kSize, 0}});
    const QK_INTERVAL_t whole = {0, 1};
    int n_edges = 0, n_faces = 0;
    QK_EDGE_t* new_edges = nullptr;
    QK_FACE_t* new_faces = nullptr;
    ASSERT_OK(QK_BODY_imprint_curves_normal(sheet, 1, &cut, &whole, 1e-6, &n_edges, &new_edges,
                                            &n_faces, &new_faces));
    QK_MEMORY_free(new_edges);
    QK_MEMORY_free(new_faces);
  }
  const auto [edge, vertex] = FallShortOfVertex(sheet, kShort);
  ASSERT_THAT(FaultsOf(edge), Contains(QK_check_vertex_off_curve));
  const Tag first = MakePoint({});

  RemoveEdgeErrors fixer(edge, &options_, kLatestVersion, &tracks_);
  fixer.SetCurrentFault({QK_check_vertex_off_curve, edge, vertex});
  EXPECT_TRUE(fixer.FixVertexNotOnCurve());
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), kSize * kSize, 1e-12);
  EXPECT_THAT(LooseCurvesSince(first), IsEmpty());
}

// On real parts: one edge damaged, the fixer run on the edges it touches.
struct ModelDamage {
  const char* name;
  std::function<bool(Tag edge)> suits;  // An exact edge with a curve of its own.
  // Damages the body at the edge, and returns the edges whose faults it makes.
  std::function<Tags(Tag edge)> damage;
};

const ModelDamage kModelDamages[] = {
    {"VertexMoved",
     [](Tag edge) {
       const Tags vertices = VerticesOf(edge);
       return vertices[0] && vertices[0] != vertices[1] && IsExact(vertices[0]);
     },
     [](Tag edge) {
       const Tag vertex = VerticesOf(edge)[0];
       ShiftVertex(vertex, {3e-6, -3e-6, 2e-6});
       return EdgesOf(vertex);
     }},
    // On a closed curve the edge would only bound the other arc of it.
    {"LineBackwards",
     [](Tag edge) { return ClassOf(Ask(QK_EDGE_ask_curve, edge)) == QK_CLASS_line; },
     [](Tag edge) {
       FlipCurveSense(edge);
       return Tags{edge};
     }},
    {"CurveDetached", [](Tag) { return true; },
     [](Tag edge) {
       StripGeometry(edge);
       return Tags{edge};
     }},
};

class EdgeFixerOnModel : public EdgeFixerRun,
                         public WithParamInterface<std::tuple<std::string, ModelDamage>> {};

TEST_P(EdgeFixerOnModel, CuresTheEdgesAndKeepsTheVolume) {
  const auto& [model, damage] = GetParam();
  const Tag body = ReceiveModel(model);
  const std::vector<int> own = FaultsOf(body);
  const double volume = VolumeOf(body);
  const Tags edges = EdgesOf(body);
  const auto edge = std::ranges::find_if(edges, [&](Tag each) {
    return Ask(QK_EDGE_ask_curve, each) && IsExact(each) && damage.suits(each);
  });
  if (edge == edges.end()) GTEST_SKIP() << "no edge to damage so";

  const Tags damaged = damage.damage(*edge);
  std::vector<int> found;
  for (const Tag each : damaged) {
    const std::vector<int> states = FaultsOf(each);
    found.insert(found.end(), states.begin(), states.end());
  }
  ASSERT_THAT(found, Not(IsEmpty()));
  for (const Tag each : damaged) {
    if (IsAlive(each)) Fix(each);
  }
  for (const Tag each : damaged) {
    if (!IsAlive(each)) continue;
    EXPECT_THAT(FaultsOf(each), IsEmpty()) << each;
  }
  EXPECT_EQ(FaultsOf(body), own);
  EXPECT_NEAR(VolumeOf(body), volume, 1e-4 * std::abs(volume));
}

// The faces meet in a closed curve, of which the edge was one arc: the edge must come back on that
// arc and not on the rest of the curve.
TEST_F(EdgeFixerRun, RebuildsADetachedCurveOnTheArcItWas) {
  const struct {
    const char* model;
    QK_VECTOR_t middle;  // Of the edge.
  } arcs[] = {
      {"solids/sink.qx", {0.155155, 0.372176, 0.061}},             // torus and plane
      {"solids/motor.qx", {-0.0469153, -0.00354719, -0.0638028}},  // two cylinders
      {"solids/link-rods.qx", {0.00747792, 0.00341958, 0.000599931}},
  };
  SKIP_UNLESS_MODELS("solids/sink.qx", "solids/motor.qx", "solids/link-rods.qx");
  for (const auto& [model, middle] : arcs) {
    SCOPED_TRACE(model);
    const Tag body = ReceiveModel(model);
    const std::vector<int> own = FaultsOf(body);
    const double volume = VolumeOf(body);
    const Tag edge = EdgeNear(body, middle);
    StripGeometry(edge);
    Fix(edge);
    EXPECT_THAT(FaultsOf(edge), IsEmpty());
    EXPECT_EQ(FaultsOf(body), own);
    EXPECT_NEAR(VolumeOf(body), volume, 1e-4 * std::abs(volume));
  }
}

INSTANTIATE_TEST_SUITE_P(Solids, EdgeFixerOnModel,
                         Combine(ValuesIn(ModelsIn("solids")), ValuesIn(kModelDamages)),
                         [](const auto& info) {
                           std::string name = std::get<0>(info.param);
                           name = name.substr(name.find('/') + 1);
                           name = name.substr(0, name.find('.'));
                           std::ranges::replace(name, '-', '_');
                           return name + "_" + std::get<1>(info.param).name;
                         });
// The collection of real parts may be absent.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EdgeFixerOnModel);

// The straight edge where the round of a block meets a side falls short of its top vertex by five
// tolerances. Between tangent faces it is given the straight line between its vertices in the
// parameters of its first face.
TEST_F(EdgeFixerRun, RemakesASmoothEdgeThatFallsShortOfAVertexAlongTheLineBetweenItsVertices) {
  constexpr double kRound = kBlockSize / 4, kShort = 5e-5;
  const Tag block = MakeFilletedBlock(kBlockSize, kRound);
  const double volume = VolumeOf(block);
  const Tag edge = EdgeNear(block, {kBlockSize - kRound, kBlockSize, kBlockSize / 2});
  const bool along = PositionOf(VerticesOf(edge)[0]).z < kBlockSize / 2;
  SwapCurve(edge,
            MakeSpline(1, {0, 1},
                       {{kBlockSize - kRound, kBlockSize, 0},
                        {kBlockSize - kRound, kBlockSize, kBlockSize - kShort}}),
            along);
  const Tag vertex = VertexNear(block, {kBlockSize - kRound, kBlockSize, kBlockSize});
  ASSERT_THAT(FaultsOf(edge), Contains(QK_check_vertex_off_curve));

  RemoveEdgeErrors fixer(edge, &options_, kLatestVersion, &tracks_);
  fixer.SetCurrentFault({QK_check_vertex_off_curve, edge, vertex});
  EXPECT_TRUE(fixer.FixVertexNotOnCurve());
  EXPECT_EQ(ClassOf(Ask(QK_EDGE_ask_curve, edge)), QK_CLASS_spcurve);
  EXPECT_TRUE(IsExact(edge));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  EXPECT_NEAR(VolumeOf(block), volume, 1e-12);
}

// An edge in the boundary of a sheet falls short of a vertex by five tolerances. With one face
// there is nothing to make it from, so its curve is fitted again through the vertex, and its
// precision comes down to what the fit needs.
TEST_F(EdgeFixerRun, RefitsALaminarEdgeThatFallsShortOfAVertexThroughIt) {
  constexpr double kShort = 5e-5;
  const Tag sheet = MakeGridSheet(3, 1, kBlockSize);
  const auto [edge, vertex] = FallShortOfVertex(sheet, kShort);
  ASSERT_THAT(FaultsOf(edge), Contains(QK_check_vertex_off_curve));

  RemoveEdgeErrors fixer(edge, &options_, kLatestVersion, &tracks_);
  fixer.SetCurrentFault({QK_check_vertex_off_curve, edge, vertex});
  EXPECT_TRUE(fixer.FixVertexNotOnCurve());
  // The curve reaches the vertex: its ball need not grow to take in the gap.
  EXPECT_LE(PrecisionOf(vertex), options_.tolerance / 2);
  EXPECT_LT(PrecisionOf(edge), options_.tolerance / 10);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_NEAR(AreaOf(sheet), 3 * kBlockSize * kBlockSize, 1e-12);
}

}  // namespace
}  // namespace qmr
