#include "qk/sew.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "qdkernel.h"
#include "qk/conversion.h"
#include "qk/derived_geom.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/linkage.h"
#include "tests/support/models.h"
#include "tests/support/sheets.h"

namespace support {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using testing::SizeIs;

struct Sewn {
  Tags sewn, unsewn;
  std::vector<std::pair<int, Tags>> problems;
};

Sewn Sew(const Tags& bodies, double tolerance,
         const QK_BODY_sew_bodies_o_t& options = QK_BODY_sew_bodies_o_default()) {
  int n_sewn = 0, n_unsewn = 0, n_problems = 0;
  Tag *sewn = nullptr, *unsewn = nullptr;
  QK_BODY_sew_problem_t* problems = nullptr;
  EXPECT_OK(QK_BODY_sew_bodies(bodies.size(), bodies.data(), tolerance, &options, &n_sewn, &sewn,
                               &n_unsewn, &unsewn, &n_problems, &problems));
  Sewn result{Take(n_sewn, sewn), Take(n_unsewn, unsewn)};
  for (const auto& problem : Take(n_problems, problems)) {
    result.problems.emplace_back(problem.problem, Take(problem.n_edges, problem.edges));
    // What the sewing tidied away after it found the problem is not named.
    for (const Tag edge : result.problems.back().second) EXPECT_TRUE(IsAlive(edge)) << edge;
  }
  return result;
}

// The one solid that the sheets must give.
Tag SewSolid(const Tags& sheets, double tolerance, double volume, double accuracy = 1e-4) {
  QK_BODY_sew_bodies_o_t options = QK_BODY_sew_bodies_o_default();
  options.allow_disjoint = QK_LOGICAL_true;
  options.ambiguous = QK_sew_ambiguous_nearest;
  const Sewn result = Sew(sheets, tolerance, options);
  EXPECT_THAT(result.sewn, ElementsAre(sheets.front()));
  EXPECT_THAT(result.unsewn, IsEmpty());
  EXPECT_THAT(result.problems, IsEmpty());
  const Tag body = sheets.front();
  EXPECT_TRUE(IsLinked(body));
  EXPECT_EQ(BodyTypeOf(body), QK_BODY_type_solid);
  if (BodyTypeOf(body) == QK_BODY_type_solid) {
    EXPECT_NEAR(VolumeOf(body), volume, accuracy * volume);
  }
  return body;
}

// The sides of the unit cube without its top, each drawn in by `gap` all round.
Tags OpenCube(double gap) {
  const double a = gap, b = 1 - gap;
  Tags sheets{MakePolygon({{a, a, 0}, {b, a, 0}, {b, b, 0}, {a, b, 0}})};
  for (const double side : {0, 1}) {
    sheets.push_back(MakePolygon({{side, a, a}, {side, b, a}, {side, b, b}, {side, a, b}}));
    sheets.push_back(MakePolygon({{a, side, a}, {b, side, a}, {b, side, b}, {a, side, b}}));
  }
  return sheets;
}

Tags With(Tags tags, const Tags& more) {
  tags.insert(tags.end(), more.begin(), more.end());
  return tags;
}

// The gaps that the tolerant edges span count as part of the boundary, so the cube loses no more
// than the thin wedges along its edges.
TEST(Sew, BridgesGapsWithTolerantEdges) {
  const Tag cube = SewSolid(With(OpenCube(1e-5), {MakeRectangle(1, 1, {0, 0, 1})}), 1e-4, 1, 1e-8);
  EXPECT_EQ(CountsOf(cube), (Counts{6, 12, 8}));
  EXPECT_THAT(FaultsOf(cube), IsEmpty());
  for (const Tag edge : EdgesOf(cube)) EXPECT_NEAR(PrecisionOf(edge), 1.5e-5, 0.6e-5);
}

TEST(Sew, SplitsEdgesAtJunctions) {
  const Tags top{MakeRectangle(0.3, 1, {0, 0, 1}), MakeRectangle(0.7, 0.5, {0.3, 0, 1}),
                 MakeRectangle(0.7, 0.5, {0.3, 0.5, 1})};
  const Tag cube = SewSolid(With(OpenCube(0), top), 1e-6, 1);
  EXPECT_EQ(CountsOf(cube), (Counts{8, 18, 12}));
  EXPECT_THAT(FaultsOf(cube), IsEmpty());
  for (const Tag edge : EdgesOf(cube)) EXPECT_EQ(PrecisionOf(edge), QK_EXACT_PRECISION);
}

// One side of the seam is a chain of edges each too short to reach past the tolerance from its
// vertices; the single edge on the other side must still be split at each of their vertices.
TEST(Sew, SplitsAnEdgeAlongAChainOfShortOnes) {
  const double tolerance = 1e-4, gap = 2e-5;
  std::vector<QK_VECTOR_t> chained{{0, 0, 0}};
  for (int i = 0; i <= 5; ++i) chained.push_back({1e-3, 2e-4 * i, 0});
  const Tags sheets{MakePolygon(chained),
                    MakePolygon({{1e-3 + gap, 0, gap}, {2e-3, 0, gap}, {1e-3 + gap, 1e-3, gap}})};
  const Sewn result = Sew(sheets, tolerance);
  ASSERT_THAT(result.sewn, ElementsAre(sheets[0]));
  EXPECT_THAT(result.unsewn, IsEmpty());
  EXPECT_EQ(CountsOf(sheets[0]), (Counts{2, 9, 8}));
  int joined = 0;
  for (const Tag edge : EdgesOf(sheets[0])) joined += FinsOf(edge).size() == 2;
  EXPECT_EQ(joined, 5);
  EXPECT_THAT(FaultsOf(sheets[0]), IsEmpty());
}

// The corner that takes the short edge's place stands for the three points where it was, so its
// ball reaches half across that edge, not all the way, and the edges that run into it, which meet
// their neighbours exactly, stay near exact: a wider ball would reach faces that lie closer.
TEST(Sew, CollapsesAnEdgeThatOnlyOneSideHas) {
  const double length = 1e-5;
  const Tag top =
      MakePolygon({{0, 0, 1}, {1, 0, 1}, {1, 1 - length, 1}, {1 - length, 1, 1}, {0, 1, 1}});
  const Tag cube = SewSolid(With(OpenCube(0), {top}), 1e-4, 1);
  EXPECT_EQ(CountsOf(cube), (Counts{6, 12, 8}));
  EXPECT_THAT(FaultsOf(cube), IsEmpty());
  const Tag corner = VertexNear(cube, {1, 1, 1});
  EXPECT_LT(PrecisionOf(corner), 0.8 * length);
  for (const Tag edge : EdgesOf(corner)) EXPECT_LT(PrecisionOf(edge), 0.1 * length);
}

TEST(Sew, JoinsRingsWhereverTheyHaveVertices) {
  const Tags sheets = TakeApart(MakeCylinder(1, 2));
  for (double side = 1; const Tag sheet : sheets) {
    if (EdgesOf(sheet).size() == 2) side = -1;
    const Tag ring = EdgeNear(sheet, {0, 0, 0});
    if (MiddleOf(ring).z > 0) continue;
    Tag vertex = 0, edge = 0;
    EXPECT_OK(QK_EDGE_imprint_point(ring, MakePoint({0, side, 0}), &vertex, &edge));
    side = 1;
  }
  const Tag solid = SewSolid(sheets, 1e-6, 2 * std::numbers::pi);
  EXPECT_EQ(CountsOf(solid), (Counts{3, 3, 2}));
  EXPECT_THAT(FaultsOf(solid), IsEmpty());
}

TEST(Sew, MakesAVoidOfAShellInsideAnother) {
  const Tags sheets = With(TakeApart(MakeBlock(3)), TakeApart(MakeBlock(1, {1, 1, 1})));
  const Sewn result = Sew(sheets, 1e-6);
  ASSERT_THAT(result.sewn, SizeIs(1));
  EXPECT_NEAR(VolumeOf(result.sewn[0]), 26, 1e-9);
  EXPECT_THAT(FaultsOf(result.sewn[0]), IsEmpty());
}

// A shell that earlier sewing or knitting closed comes back as a solid of its own, and still
// belongs inside the one round it, whichever of the two is sewn now.
TEST(Sew, MakesAVoidOfASolidClosedBeforehand) {
  const auto closed = [](Tag block) {
    const Tags sides = TakeApart(block);
    Sew(sides, 1e-6);
    EXPECT_EQ(BodyTypeOf(sides.front()), QK_BODY_type_solid);
    return sides.front();
  };
  for (const bool outer_closed : {false, true}) {
    SCOPED_TRACE(outer_closed);
    const Tag inner = closed(MakeBlock(1, {1, 1, 1}));
    const Tags outer = TakeApart(MakeBlock(3));
    const Tags bodies = outer_closed ? Tags{closed(MakeBlock(3)), inner} : With(outer, {inner});
    const Sewn result = Sew(bodies, 1e-6);
    ASSERT_THAT(result.sewn, ElementsAre(bodies.front()));
    EXPECT_THAT(result.unsewn, IsEmpty());
    EXPECT_FALSE(IsAlive(inner));
    EXPECT_NEAR(VolumeOf(bodies.front()), 26, 1e-9);
    EXPECT_THAT(FaultsOf(bodies.front()), IsEmpty());
  }
}

// Two sheets that share a line, one of them running on past the other's corner by less than the
// tolerance. The line lies on both planes: it stays exact, and the corner's ball takes in both
// ends.
TEST(Sew, KeepsAnEdgeExactWhoseEndsAloneLieApart) {
  const double overrun = 3e-7;
  const Tag floor = MakeRectangle(1, 1);
  const Tag wall = MakePolygon({{0, 0, 0}, {1 + overrun, 0, 0}, {1, 0, 1}, {0, 0, 1}});
  const Sewn result = Sew({floor, wall}, 1e-6);
  ASSERT_THAT(result.sewn, ElementsAre(floor));
  const Tag edge = EdgeNear(floor, {0.5, 0, 0});
  EXPECT_THAT(FinsOf(edge), SizeIs(2));
  EXPECT_EQ(PrecisionOf(edge), QK_EXACT_PRECISION);
  const Tag corner = VertexNear(floor, {1, 0, 0});
  EXPECT_NEAR(PrecisionOf(corner), overrun / 2, overrun / 4);
  EXPECT_THAT(FaultsOf(floor), IsEmpty());
}

// The wall's bottom edge came with a precision ten times its gap to the floor. Joined, that
// precision would spread over the floor's side too and reach whatever lies closer to it than that:
// the sewn edge covers the gap alone.
TEST(Sew, GivesAJoinedEdgeThePrecisionOfItsGap) {
  const double gap = 2e-6;
  const Tag floor = MakeRectangle(1, 1);
  const Tag wall = MakePolygon({{0, 0, gap}, {1, 0, gap}, {1, 0, 1}, {0, 0, 1}});
  int n_new_edges = 0;
  QK_EDGE_t* new_edges = nullptr;
  ASSERT_OK(QK_EDGE_set_precision(EdgeNear(wall, {0.5, 0, gap}), 10 * gap, &n_new_edges,
                                  &new_edges));
  Take(n_new_edges, new_edges);
  ASSERT_EQ(PrecisionOf(EdgeNear(wall, {0.5, 0, gap})), 10 * gap);
  const Sewn result = Sew({floor, wall}, 1e-4);
  ASSERT_THAT(result.sewn, ElementsAre(floor));
  const Tag edge = EdgeNear(floor, {0.5, 0, 0});
  ASSERT_THAT(FinsOf(edge), SizeIs(2));
  EXPECT_GE(PrecisionOf(edge), gap);
  EXPECT_LT(PrecisionOf(edge), 2 * gap);
  EXPECT_THAT(FaultsOf(floor), IsEmpty());
}

TEST(Sew, SetsDuplicatesAsideOnRequest) {
  const Tag top = MakeRectangle(1, 1, {0, 0, 1}), twin = MakeRectangle(1, 1, {0, 0, 1 + 1e-7});
  QK_BODY_sew_bodies_o_t options = QK_BODY_sew_bodies_o_default();
  options.duplicates = QK_sew_duplicates_remove;
  const Sewn result = Sew(With(OpenCube(0), {top, twin}), 1e-6, options);
  ASSERT_THAT(result.sewn, SizeIs(1));
  EXPECT_EQ(BodyTypeOf(result.sewn[0]), QK_BODY_type_solid);
  EXPECT_THAT(result.unsewn, ElementsAre(twin));
}

// Sheets that are near each other only at the widest tolerance are neighbours, not twins: a box
// smaller than the tolerance closes at the first.
TEST(Sew, JudgesDuplicatesAtTheClosestTolerance) {
  const std::array rising{1e-8, 1e-5};
  QK_BODY_sew_bodies_o_t options = QK_BODY_sew_bodies_o_default();
  options.duplicates = QK_sew_duplicates_remove;
  options.n_tolerances = rising.size();
  options.tolerances = rising.data();
  const Tags sides = TakeApart(MakeBlock(5e-6));
  const Sewn result = Sew(sides, rising.back(), options);
  EXPECT_THAT(result.unsewn, IsEmpty());
  ASSERT_THAT(result.sewn, ElementsAre(sides.front()));
  EXPECT_EQ(BodyTypeOf(sides.front()), QK_BODY_type_solid);
}

TEST(Sew, ReportsOrResolvesAmbiguousEdges) {
  const auto three_on_one_edge = [] {
    return Tags{MakeRectangle(1, 1), MakeRectangle(1, 1, {1 + 1e-6, 0, 0}),
                MakePolygon({{1, 0, 5e-5}, {1, 1, 5e-5}, {1, 1, 1}, {1, 0, 1}})};
  };
  const Sewn left = Sew(three_on_one_edge(), 1e-4);
  EXPECT_THAT(left.sewn, IsEmpty());
  EXPECT_THAT(left.problems, ElementsAre(Pair(QK_sew_problem_ambiguous, SizeIs(3))));

  const std::array rising{1e-5, 1e-4};
  std::array<QK_BODY_sew_bodies_o_t, 3> ways;
  ways.fill(QK_BODY_sew_bodies_o_default());
  ways[0].ambiguous = QK_sew_ambiguous_clearest;
  ways[1].ambiguous = QK_sew_ambiguous_nearest;
  ways[2].n_tolerances = rising.size();
  ways[2].tolerances = rising.data();
  for (const QK_BODY_sew_bodies_o_t& options : ways) {
    const Tags sheets = three_on_one_edge();
    const Sewn resolved = Sew(sheets, 1e-4, options);
    EXPECT_THAT(resolved.sewn, ElementsAre(sheets[0]));
    EXPECT_THAT(resolved.unsewn, ElementsAre(sheets[2]));
  }
}

// Edges that lie on each other are joined before the tolerance brings rivals within reach: two
// sheets that meet exactly are sewn, and a third that stands within the tolerance of their seam is
// left out.
TEST(Sew, JoinsEdgesThatLieOnEachOtherBeforeAnyRival) {
  const Tags sheets{MakeRectangle(1, 1), MakeRectangle(1, 1, {1, 0, 0}),
                    MakePolygon({{1, 0, 5e-6}, {1, 1, 5e-6}, {1, 1, 1}, {1, 0, 1}})};
  const Sewn sewn = Sew(sheets, 1e-5);
  EXPECT_THAT(sewn.sewn, ElementsAre(sheets[0]));
  EXPECT_THAT(sewn.unsewn, ElementsAre(sheets[2]));
  EXPECT_EQ(FreeEdgesOf({sheets[0]}), 6);
}

// Solids taken apart and sewn at a tolerance wider than some of their faces come back whole, with
// every edge as exact as it was: the prism's corner is cut by a strip a micron wide, whose sides
// would otherwise each have two partners within the tolerance; on the battery holder a flat ring
// eighteen microns wide leaves its edge at a tangent to a rounded rim, and lies within the
// tolerance of it.
TEST(Sew, PutsBackSolidsWithFacesNarrowerThanTheTolerance) {
  const double cut = 1e-6, size = 1e-3, tolerance = 1e-5;
  Tags solids{MakePrism({{0, 0}, {size - cut, 0}, {size, cut}, {size, size}, {0, size}}, size)};
  if (const std::string model = "kicad/solids/BatteryHolder_Seiko_MS621F.qx";
      std::filesystem::exists(ModelPath(model))) {
    solids.push_back(ReceiveModel(model));
  }
  for (const Tag original : solids) {
    SCOPED_TRACE(original);
    const Tags sheets = TakeApart(original);
    const Sewn sewn = Sew(sheets, tolerance);
    ASSERT_THAT(sewn.sewn, ElementsAre(sheets[0]));
    EXPECT_THAT(sewn.problems, IsEmpty());
    EXPECT_EQ(BodyTypeOf(sheets[0]), QK_BODY_type_solid);
    EXPECT_EQ(CountsOf(sheets[0]), CountsOf(original));
    for (const Tag edge : EdgesOf(sheets[0])) EXPECT_EQ(PrecisionOf(edge), QK_EXACT_PRECISION);
  }
}

TEST(Sew, NeitherCrushesASliverNorFoldsSheetsOntoEachOther) {
  const Tag sliver = MakeRectangle(1, 1e-5);
  EXPECT_THAT(Sew({sliver}, 1e-4).unsewn, ElementsAre(sliver));

  const Sewn folded =
      Sew({MakeRectangle(1, 1), MakePolygon({{0, 0, 0}, {1, 0, 0}, {0.5, 0.5, 0}})}, 1e-6);
  EXPECT_THAT(folded.problems, ElementsAre(Pair(QK_sew_problem_overlap, SizeIs(2))));
}

// Two plates, a step of `height` apart, and the riser between them, each plate drawn back from
// the riser by `gap`.
Tags StepSheets(double height, double gap) {
  return {
      MakePolygon({{0, 0, 0}, {1, 0, 0}, {1, 1 - gap, 0}, {0, 1 - gap, 0}}),
      MakePolygon({{0, 1, 0}, {1, 1, 0}, {1, 1, height}, {0, 1, height}}),
      MakePolygon({{0, 1 + gap, height}, {1, 1 + gap, height}, {1, 2, height}, {0, 2, height}})};
}

// Sewn into both plates, a riser narrower than the two gaps would lie within its edges'
// precisions of itself, and the plates within theirs of each other: it is crushed, and the plates
// are sewn across it, unless they lie too far apart for that.
TEST(Sew, CrushesAStripNarrowerThanTheGapsAcrossIt) {
  QK_BODY_sew_bodies_o_t options = QK_BODY_sew_bodies_o_default();
  options.ambiguous = QK_sew_ambiguous_nearest;
  const Tags step = StepSheets(2e-6, 3e-6);
  const Sewn crushed = Sew(step, 1e-5, options);
  ASSERT_THAT(crushed.sewn, ElementsAre(step[0]));
  EXPECT_THAT(FacesOf(step[0]), SizeIs(2));
  EXPECT_EQ(FreeEdgesOf({step[0]}), 6);
  EXPECT_THAT(FaultsOf(step[0]), IsEmpty());

  const Tags apart = StepSheets(8e-6, 4.5e-6);
  const Sewn kept = Sew(apart, 1e-5, options);
  ASSERT_THAT(kept.sewn, ElementsAre(apart[0]));
  EXPECT_THAT(FacesOf(apart[0]), SizeIs(3));
}

// A sheet that fills its B-surface, 1 long and `width` wide.
Tag MakeSplineStrip(double width) {
  const QK_UVBOX_t box{0, 0, 1, width};
  const Tag plane = MakePlane({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}});
  const QK_SURF_make_bsurf_2_o_t options = QK_SURF_make_bsurf_2_o_default();
  int accuracy = 0, level = 0;
  double deviation = 0;
  Tag bsurf = 0, sheet = 0;
  EXPECT_OK(QK_SURF_make_bsurf_2(plane, box, &options, &accuracy, &bsurf, &deviation, &level));
  EXPECT_OK(QK_SURF_make_sheet_body(bsurf, box, &sheet));
  return sheet;
}

// A strip narrower than the tolerance is not crushed either where it ends with its surface.
TEST(Sew, CrushesNoStripThatFillsItsSurface) {
  const Tag strip = MakeSplineStrip(1e-5);
  EXPECT_THAT(Sew({strip}, 2e-4).unsewn, ElementsAre(strip));
  EXPECT_THAT(EdgesOf(strip), SizeIs(4));
}

TEST(Sew, PutsEveryRealSolidTogetherAgain) {
  for (const char* folder : {"solids", "splines"}) {
    for (const std::string& model : ModelsIn(folder)) {
      SCOPED_TRACE(model);
      const Tag original = ReceiveModel(model);
      const double volume = VolumeOf(original);
      const Tag solid = SewSolid(TakeApart(original), 1e-7, volume);
      EXPECT_EQ(CountsOf(solid), CountsOf(original));
      EXPECT_LE(FaultsOf(solid).size(), FaultsOf(original).size());
    }
  }
}

// The faces whose mean width, twice their area over the length of their boundary, is below the
// tolerance.
std::size_t StripsOf(Tag body, double tolerance) {
  return std::ranges::count_if(FacesOf(body), [&](Tag face) {
    double boundary = 0;
    for (const Tag edge : EdgesOf(face)) boundary += LengthOf(edge);
    return 2 * AreaOf(face) < tolerance * boundary;
  });
}

TEST(Sew, ClosesTheGapsBetweenScatteredRealFaces) {
  const double tolerance = 1e-5;
  for (const std::string& model : ModelsIn("solids")) {
    SCOPED_TRACE(model);
    const Tag original = ReceiveModel(model);
    const Tags sheets = TakeApart(original);
    Scatter(sheets, tolerance / 5);
    const Reference reference = ReferenceOf(model);
    const Tag solid = SewSolid(sheets, tolerance, reference.volume,
                               tolerance * reference.area / reference.volume);
    // Only strips narrower than the tolerance may have been crushed.
    EXPECT_LE(FacesOf(solid).size(), FacesOf(original).size());
    EXPECT_GE(FacesOf(solid).size(), FacesOf(original).size() - StripsOf(original, tolerance));
  }
}

// The bottle has a long face that tapers to a point at either end between edges that leave it
// tangent to each other: once they are tolerant, the balls there must reach as far as the edges
// stay within their precisions of each other, or the face touches itself and its neighbours meet
// across it.
TEST(Sew, WidensTheBallsWhereTolerantEdgesLeaveTangent) {
  const std::string model = "solids/bottle.qx";
  SKIP_UNLESS_MODELS_IN("solids");
  const double tolerance = 1e-5;
  for (const unsigned seed : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(seed);
    const Tag original = ReceiveModel(model);
    const Tags sheets = TakeApart(original);
    Scatter(sheets, tolerance / 5, seed);
    const Reference reference = ReferenceOf(model);
    const Tag solid = SewSolid(sheets, tolerance, reference.volume,
                               tolerance * reference.area / reference.volume);
    EXPECT_THAT(FaultsOf(solid), IsEmpty());
  }
}

TEST(Sew, LeavesFewFreeEdgesInExchangedFaces) {
  SKIP_UNLESS_MODELS_IN("faces");
  const std::array rising{1e-8, 1e-7, 3e-7, 1e-6, 3e-6, 1e-5};
  QK_BODY_sew_bodies_o_t options = QK_BODY_sew_bodies_o_default();
  options.n_tolerances = rising.size();
  options.tolerances = rising.data();
  for (const int duplicates : {QK_sew_duplicates_ignore, QK_sew_duplicates_remove}) {
    options.duplicates = duplicates;
    for (const auto& [model, most] :
         {std::pair{"faces/bearing.qx", 25}, {"faces/transistor.qx", 7}}) {
      const Sewn result = Sew(ReceiveBodies(model), rising.back(), options);
      EXPECT_LE(FreeEdgesOf(With(result.sewn, result.unsewn)), most) << model << " " << duplicates;
    }
  }
}

TEST(Knit, JoinsBodiesAndTurnsTheSecondOver) {
  const Tag first = MakeRectangle(1, 1);
  const Tag second = MakePolygon({{1.001, 0, 0}, {1.001, 1, 0}, {2, 1, 0}, {2, 0, 0}});
  const Tag edge = EdgeNear(first, {1, 0.5, 0}), match = EdgeNear(second, {1, 0.5, 0});
  const QK_BODY_knit_pattern_t pattern{1, &edge, &match};
  QK_BODY_knit_result_t result{};
  ASSERT_EQ(QK_BODY_apply_knit_pattern(first, &pattern, nullptr, &result), QK_ERROR_none);
  EXPECT_EQ(result.status, QK_knit_done);
  EXPECT_FALSE(IsAlive(second) || IsAlive(match));
  EXPECT_EQ(CountsOf(first), (Counts{2, 7, 6}));
  EXPECT_NEAR(PrecisionOf(edge), 1.1e-3, 1e-4);
  EXPECT_THAT(FaultsOf(first), IsEmpty());
}

TEST(Knit, ClosesOverAFaceInTwoCalls) {
  const double width = 1e-4;
  const Tag prism = MakePrism({{0, 0}, {1, 0}, {1, 1 - width}, {1 - width, 1}, {0, 1}}, 1);
  const Tag chamfer = FacesOf(prism)[2];
  // Edges with no face between them are no pair.
  const std::string before = TextOf(prism);
  const Tags apart{EdgeNear(prism, {0.5, 0, 0}), EdgeNear(prism, {0.5, 1, 1})};
  EXPECT_EQ(QK_BODY_knit(prism, 1, &apart[0], &apart[1], nullptr, nullptr), QK_ERROR_cannot_glue);
  EXPECT_EQ(TextOf(prism), before);
  const auto knit = [&](const Tags& edges, const Tags& matches) {
    EXPECT_OK(QK_BODY_knit(prism, edges.size(), edges.data(), matches.data(), nullptr, nullptr));
    EXPECT_TRUE(IsLinked(prism));
  };
  Tags halves, other_halves;
  for (const double z : {0, 1}) {
    const QK_VECTOR_t middle{1 - width / 2, 1 - width / 2, z};
    Tag vertex = 0;
    halves.push_back(EdgeNear(chamfer, middle));
    EXPECT_OK(QK_EDGE_imprint_point(halves.back(), MakePoint(middle), &vertex,
                                    &other_halves.emplace_back()));
  }
  const Tag side = EdgeNear(chamfer, {1, 1 - width, 0.5}),
            other = EdgeNear(chamfer, {1 - width, 1, 0.5});
  StripGeometry(chamfer);
  knit({side}, {other});
  ASSERT_TRUE(IsAlive(chamfer));
  knit(halves, other_halves);
  EXPECT_FALSE(IsAlive(chamfer));
  EXPECT_EQ(FacesOf(prism).size(), 6);
  EXPECT_EQ(BodyTypeOf(prism), QK_BODY_type_solid);
  // The spurs that the halves leave where the chamfer was go too.
  EXPECT_EQ(CountsOf(prism), (Counts{6, 12, 8}));
  EXPECT_THAT(FaultsOf(prism), IsEmpty());
  // The faces still end where the chamfer was, and the tolerant edge spans the gap between them as
  // the chamfer did: the volume is the chamfered prism's, but for the corners of the ends, which
  // now go round the merged vertices.
  EXPECT_NEAR(VolumeOf(prism), 1 - width * width / 2, width * width);
}

}  // namespace
}  // namespace support
