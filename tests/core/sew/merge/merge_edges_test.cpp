/*
 * Runs edge merging and its separate steps on small bodies, and checks the topology that is left,
 * the change records and the refusals. Cases of whole merges go through the fixture's Run, which
 * calls MergeEdges at kTolerance; successful ones end in ExpectSound, which counts, repairs and
 * checks the body. Other cases call a single step directly, such as knitting, zipping, joining
 * loops or collapsing an edge. Where a merge is refused or fails, the bodies' text before and
 * after shows that nothing changed.
 */
#include "core/sew/merge/merge_edges.h"

#include "core/algo/edge/knit.h"
#include "core/kernel/edge.h"
#include "core/kernel/vertex.h"
#include "core/math/model/entities.h"
#include "core/sew/merge/common_part.h"
#include "core/sew/merge/edge_pair.h"
#include "core/sew/merge/euler_steps.h"
#include "core/sew/merge/zip.h"
#include "qk/debug.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/failing_calls.h"
#include "tests/support/linkage.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr double kTolerance = 1e-5;
// Less than kTolerance, as is the diagonal kGap * sqrt(2), about 5.7e-6, so corners set this far
// apart can be merged.
constexpr double kGap = 4e-6;

// A sheet in z = 0 with a face for each list of loops through the numbered points.
Tag MakeSheet(const std::vector<QK_UV_t>& points,
              const std::vector<std::vector<std::vector<int>>>& faces) {
  // Points are numbered from 0 in the order given. Outer loops run anticlockwise and holes
  // clockwise, and faces that name the same two points in succession share that edge.
  BodyBuilder builder;
  for (const QK_UV_t& point : points) builder.AddVertex({point.u, point.v, 0});
  for (const auto& face : faces) {
    std::vector<BodyBuilder::Loop> loops;
    for (const std::vector<int>& loop : face) loops.push_back(builder.Through(loop));
    builder.AddFace(MakePlane(FrameAt({})), true, loops);
  }
  return builder.Build(false);
}

// A square with a slit between two edges that join the same vertices.
Tag MakeSlitSheet() {
  BodyBuilder builder;
  for (const QK_VECTOR_t& point :
       {QK_VECTOR_t{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.2, 0.5, 0}, {0.8, 0.5, 0}})
    builder.AddVertex(point);
  // Both edges join vertices 4 and 5. The inner loop goes out along one and back along the other,
  // so it encloses no area.
  const auto side = [&] { return builder.AddEdge(4, 5, MakeLine({0.2, 0.5, 0}, {0.8, 0.5, 0})); };
  const int upper = side(), lower = side();
  builder.AddFace(MakePlane(FrameAt({})), true,
                  {builder.Through({0, 1, 2, 3}),
                   {BodyBuilder::Use(upper, true), BodyBuilder::Use(lower, false)}});
  return builder.Build(false);
}

FeatureGroupRecord Deleted(Tag tag, QK_CLASS_t entity_class) {
  return {kKindDeleted, {tag}, {entity_class}};
}

class Merge : public testing::Test {
 protected:
  // The caller's skip_edge_repair is overridden in this copy of the choices. groups holds the
  // records of the latest run alone, so a case may run more than once; faults is not cleared.
  int Run(Tag edge_1, Tag edge_2, MergeChoices choices = {}) {
    choices.skip_edge_repair = true;
    groups.clear();
    return MergeEdges(edge_1, edge_2, kTolerance, groups, faults, choices);
  }

  // The merge is topological, so the edges and vertices are made to fit before the check.
  void ExpectSound(Tag body, const Counts& counts) {
    // Counts are faces, edges and vertices, so a plain block is {6, 12, 8}. Links and counts are
    // compared before the repairs touch the edges.
    EXPECT_TRUE(IsLinked(body));
    EXPECT_EQ(CountsOf(body), counts);
    for (const Tag edge : EdgesOf(body))
      EXPECT_OK(ToQKApi::Edge::Repair(edge, false, true, kTolerance));
    EXPECT_THAT(FaultsOf(body), IsEmpty());
  }

  const ScopedOperation operation;
  FeatureGroupRecords groups;
  std::vector<CheckRecord> faults;
};

TEST_F(Merge, KnitsASlit) {
  const Tag sheet = MakeSlitSheet();
  const Tags sides = EdgesOf(VertexNear(sheet, {0.2, 0.5, 0}));
  ASSERT_EQ(Run(sides[0], sides[1], {.match_geometry = true, .check_faces = true}), kMerged);
  EXPECT_EQ(FinsOf(sides[0]).size(), 2u);
  EXPECT_THAT(groups, ElementsAre(Deleted(sides[1], QK_CLASS_edge)));
  EXPECT_THAT(faults, IsEmpty());
  ExpectSound(sheet, {1, 5, 6});
}

TEST_F(Merge, KnittingFindsTheTwinAndLoosensAnEdge) {
  for (const bool at_tolerance : {false, true}) {
    const Tag sheet = MakeSlitSheet();
    const Tags sides = EdgesOf(VertexNear(sheet, {0.2, 0.5, 0}));
    EXPECT_TRUE(at_tolerance
                    ? KnitEdgesAtTolerance(sides[0], sides[1], kTolerance, true, true, true)
                    : KnitParallelEdge(sides[0], kTolerance, true));
    // The precision must reach kTolerance in the round that asks for it, and must stay below it in
    // the other.
    EXPECT_EQ(PrecisionOf(sides[0]) >= kTolerance, at_tolerance);
    ExpectSound(sheet, {1, 5, 6});
  }
}

TEST_F(Merge, KnitsANotchOnlyWhenAllowed) {
  const Tag sheet =
      MakeSheet({{0, 0}, {1, 0}, {1, 0.5}, {0.5, 0.5}, {1, 0.5 + kGap}, {1, 1}, {0, 1}},
                {{{0, 1, 2, 3, 4, 5, 6}}});
  const Tags sides = EdgesOf(VertexNear(sheet, {0.5, 0.5, 0}));
  // Both sides of the notch bound the same face, which is refused by default; the unchanged sheet
  // then serves the second run. Merging the sides also joins the two corners at the mouth, so 7
  // edges and 7 vertices become 6 and 6.
  EXPECT_EQ(Run(sides[0], sides[1]), kMergeWithinOneFace);
  EXPECT_EQ(Run(sides[0], sides[1], {.allow_common_face = true}), kMerged);
  ExpectSound(sheet, {1, 6, 6});
}

TEST_F(Merge, SplitsOffWhatSticksOutOnlyWhenAllowed) {
  for (const bool reversed : {false, true}) {
    const Tag a = MakeRectangle(1, 1), b = MakeRectangle(0.4, 1, {0.3, 1 + kGap, 0});
    const Tag longer = EdgeNear(a, {0.5, 1, 0}), shorter = EdgeNear(b, {0.5, 1, 0});
    if (reversed) {
      ASSERT_OK(ToQKApi::Edge::Reverse(longer));
    }
    EXPECT_EQ(Run(longer, shorter, {.match_geometry = true}), kMergePartialOverlap);
    ASSERT_EQ(Run(longer, shorter, {.match_geometry = true, .allow_partial_overlap = true}),
              kMerged);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[1], FeatureGroupRecord::OneToOne(kKindSplit, longer, QK_CLASS_edge,
                                                      groups[1].products.at(0)));
    EXPECT_NEAR(LengthOf(longer), 0.4, kTolerance);
    // The two rectangles have 8 edges and 8 vertices. Splitting the longer edge at 0.3 and 0.7
    // adds two of each, and the merge takes away one edge and two vertices, which leaves 9 and 8.
    // Either body may be the survivor.
    ExpectSound(IsAlive(a) ? a : b, {2, 9, 8});
  }
}

// An end within the tolerance of the edge's own end counts as covering it, to the last bit.
TEST_F(Merge, CoverageTakesTheToleranceAtItsBound) {
  const Tag edge = EdgeNear(MakeRectangle(1, 1), {0.5, 0, 0});
  Interval whole;
  ASSERT_OK(ToQKApi::Edge::FindInterval(edge, whole));
  ASSERT_EQ(whole.Length(), 1.0);
  constexpr double kWide = 0.3;
  // Each end falls short by 0.3, exactly the tolerance. In the next check the same 0.6 is missing
  // at one end alone and is too much: the bound holds for each end, not for their sum.
  EXPECT_TRUE(IntervalCoversEdge(edge, {whole.low + kWide, whole.high - kWide}, kWide));
  EXPECT_FALSE(IntervalCoversEdge(edge, {whole.low, whole.high - 2 * kWide}, kWide));
}

TEST_F(Merge, ClosesAThinFaceOfASolid) {
  // The chamfer puts two upright edges 5.7e-6 apart where a block has one. Merging them removes
  // the narrow face, and 7 faces, 15 edges and 10 vertices go down to a block's 6, 12 and 8.
  const Tag solid = MakePrism({{0, 0}, {1, 0}, {1, 1 - kGap}, {1 - kGap, 1}, {0, 1}}, 1);
  const Tag chamfer = FacesOf(solid)[2];
  ASSERT_EQ(Run(EdgeNear(solid, {1, 1 - kGap, 0.5}), EdgeNear(solid, {1 - kGap, 1, 0.5}),
                {.match_geometry = true, .check_faces = true}),
            kMerged);
  EXPECT_THAT(groups, testing::Contains(Deleted(chamfer, QK_CLASS_face)));
  ExpectSound(solid, {6, 12, 8});
  EXPECT_NEAR(VolumeOf(solid), 1, kTolerance);
}

TEST_F(Merge, ZipsTheSidesOfANeedle) {
  // The first face narrows to a needle between points 0, 1 and 2, whose long sides meet at point 0
  // and end kGap apart. The merge leaves that face as the triangle 1, 3, 4.
  const Tag sheet = MakeSheet({{0, 0}, {1, 0}, {1, kGap}, {2, -1}, {2, 1}, {0, -1}, {0, 1}},
                              {{{0, 1, 3, 4, 2}}, {{0, 5, 3, 1}}, {{0, 2, 4, 6}}});
  const Tag lower = EdgeNear(sheet, {0.5, 0, 0}), upper = EdgeNear(sheet, {0.5, kGap / 2, 0});
  ASSERT_EQ(Run(lower, upper), kMerged);
  EXPECT_THAT(groups, ElementsAre(Deleted(upper, QK_CLASS_edge)));
  ExpectSound(sheet, {3, 8, 6});
}

TEST_F(Merge, TakesAThinFringeOffASheet) {
  const struct {
    const char* name;
    std::vector<int> fringe;
    Counts left;
  } cases[] = {{"strip", {3, 2, 4, 5}, {1, 4, 4}},
               {"wedge", {3, 2, 4}, {1, 4, 4}},
               {"spike of a larger face", {3, 2, 6, 7, 4}, {2, 7, 6}}};
  for (const auto& [name, fringe, left] : cases) {
    SCOPED_TRACE(name);
    std::vector<QK_UV_t> points{{0, -1}, {1, -1}, {1, 0}, {0, 0}, {1, kGap}};
    std::vector<int> loop = fringe;
    // The length of the list selects the shape: four points add the strip's last corner as point
    // 5, while five add points 5 and 6 and replace the loop. The strip and the wedge disappear
    // whole; the spike's face keeps its part beyond x = 1.
    if (fringe.size() == 4) points.push_back({0, kGap});
    if (fringe.size() == 5) {
      points.insert(points.end(), {{2, 0}, {2, 1}});
      loop = {3, 2, 5, 6, 4};
    }
    const Tag sheet = MakeSheet(points, {{{0, 1, 2, 3}}, {loop}});
    ASSERT_EQ(Run(EdgeNear(sheet, {0.5, kGap, 0}), EdgeNear(sheet, {0.5, 0, 0})), kMerged);
    ExpectSound(sheet, left);
  }
}

// Two lobes, one with a round hole, joined by a thin neck between two other faces.
TEST_F(Merge, CutsAFaceAtItsNeckAndKeepsItsHole) {
  BodyBuilder builder;
  for (const QK_UV_t& p :
       {QK_UV_t{0, 0}, {1, 0}, {3, -2}, {3, 2}, {1, kGap}, {0, kGap}, {-2, 2}, {-2, -2}})
    builder.AddVertex({p.u, p.v, 0});
  const int hole =
      builder.AddEdge(QK_BODY_no_vertex, QK_BODY_no_vertex, MakeCircle(FrameAt({2.5, 1, 0}), 0.1));
  builder.AddFace(MakePlane(FrameAt({})), true,
                  {builder.Through({0, 1, 2, 3, 4, 5, 6, 7}), {BodyBuilder::Use(hole, false)}});
  builder.AddFace(MakePlane(FrameAt({})), true, {builder.Through({1, 0, 7, 2})});
  builder.AddFace(MakePlane(FrameAt({})), true, {builder.Through({5, 4, 3, 6})});
  const Tag sheet = builder.Build(false);
  const double area = AreaOf(sheet);
  ASSERT_EQ(
      Run(EdgeNear(sheet, {0.5, 0, 0}), EdgeNear(sheet, {0.5, kGap, 0}), {.check_faces = true}),
      kMerged);
  // The pinched face becomes two, so 3 faces make 4. One of 11 edges goes, and the neck's four
  // corners become two, which takes 8 vertices to 6. The right lobe must then own both its outline
  // and the hole's loop.
  ExpectSound(sheet, {4, 10, 6});
  EXPECT_EQ(LoopsOf(FaceAt(sheet, {2, 0, 0})).size(), 2u);
  EXPECT_NEAR(AreaOf(sheet), area, kTolerance);
}

TEST_F(Merge, ARefusalChangesNothing) {
  const Tag block = MakeBlock(1), disc = MakeDisc(1), slit = MakeSlitSheet();
  const Tag edge = EdgeNear(block, {0.5, 0, 0});
  const Tags sides = EdgesOf(VertexNear(slit, {0.2, 0.5, 0}));
  const std::string before = TextOf({block, slit});
  EXPECT_EQ(Run(edge, edge), kMergeSameEdge);
  EXPECT_EQ(Run(edge, kNullTag), kMergeDeadEdge);
  EXPECT_EQ(Run(edge, EdgesOf(disc)[0]), kMergeUnlikeEdges);
  EXPECT_EQ(Run(edge, EdgeNear(block, {0.5, 1, 0}), {.match_geometry = true}), kMergeEdgesApart);
  EXPECT_EQ(Run(edge, EdgeNear(block, {0.5, 1, 1})), kMergeNoCommonFace);

  FailNextCall("QK_FACE_check");
  EXPECT_EQ(Run(sides[0], sides[1], {.check_faces = true}), kMergeKernelFailure);
  QK_DEBUG_fault_t fault = QK_DEBUG_fault_default();
  fault.function = "QK_FACE_check";
  // A C++ exception thrown inside the kernel call has to come out as the same result as a failing
  // call.
  fault.callback = [](void*) { throw qmr_unexpected{}; };
  QK_DEBUG_inject_fault(&fault);
  EXPECT_EQ(Run(sides[0], sides[1], {.check_faces = true}), kMergeKernelFailure);
  EXPECT_THAT(groups, IsEmpty());
  EXPECT_EQ(TextOf({block, slit}), before);
}

// A kernel call of the merge proper that fails undoes all of it: the split, the knit, the repair.
TEST_F(Merge, AFailedStepUndoesTheWholeMerge) {
  // One split is let through, so the failure strikes after the longer edge has been cut once and
  // there is a change to undo.
  const struct {
    const char* failing;
    int passing;  // calls of it before the one that fails
  } cases[] = {{"QK_EDGE_euler_split", 1}, {"QK_VERTEX_set_precision", 0}};
  for (const auto& [failing, passing] : cases) {
    SCOPED_TRACE(failing);
    const Tag a = MakeRectangle(1, 1), b = MakeRectangle(0.4, 1, {0.3, 1 + kGap, 0});
    const std::string before = TextOf({a, b});
    FailCallAfter(failing, passing);
    EXPECT_EQ(Run(EdgeNear(a, {0.5, 1, 0}), EdgeNear(b, {0.5, 1, 0}),
                  {.match_geometry = true, .allow_partial_overlap = true}),
              kMergeKernelFailure);
    EXPECT_THAT(groups, IsEmpty());
    EXPECT_EQ(TextOf({a, b}), before);
  }
}

// Where four faces meet, the fins of one face's loop are found from its two edges alone, so an
// inquiry that fails after those two does not lose them.
TEST_F(Merge, FindsTheFinsAtAVertexFromTheEdgesItCouldAsk) {
  const Tag sheet = MakeSheet({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}},
                              {{{0, 1, 4, 3}}, {{1, 2, 5, 4}}, {{3, 4, 7, 6}}, {{4, 5, 8, 7}}});
  const Tag centre = VertexNear(sheet, {1, 1, 0});
  std::vector<Tag> edges;
  std::vector<bool> ends_here;
  ASSERT_OK(ToQKApi::Vertex::AskOrientedEdgesAndSenses(centre, edges, ends_here));
  ASSERT_EQ(edges.size(), 4u);
  // Of the first three edges round the vertex, two bound one face.
  Tag face = kNullTag;
  int asked = 0;
  for (int last = 1; last < 3 && face == kNullTag; ++last) {
    for (int first = 0; first < last && face == kNullTag; ++first)
      face = FindCommonFace(edges[first], edges[last]);
    // Counts the edges up to and including the second of the pair: 3 if the first two share no
    // face but the third shares one with either. The fault injected later lets that many inquiries
    // pass and fails the next.
    asked = last + 1;
  }
  ASSERT_NE(face, kNullTag);
  const Tag loop = LoopsOf(face).at(0);
  Tag arriving, leaving;
  ASSERT_EQ(FindFinsAtVertex(centre, loop, arriving, leaving), kMerged);

  FailCallAfter("QK_EDGE_ask_fins", asked);
  Tag arriving_then, leaving_then;
  EXPECT_EQ(FindFinsAtVertex(centre, loop, arriving_then, leaving_then), kMerged);
  EXPECT_EQ(arriving_then, arriving);
  EXPECT_EQ(leaving_then, leaving);
}

TEST_F(Merge, ZipsTwoVerticesAcrossANotch) {
  const Tag sheet =
      MakeSheet({{0, 0}, {1, 0}, {1, 1}, {0.5 + kGap, 1}, {0.7, 0.5}, {0.3, 0.5}, {0.5, 1}, {0, 1}},
                {{{0, 1, 2, 3, 4, 5, 6, 7}}});
  const Tag left = VertexNear(sheet, {0.5, 1, 0}), right = VertexNear(sheet, {0.5 + kGap, 1, 0});
  Tag survivor;
  // The corners on either side of the mouth become one vertex where four edges meet. No edge goes,
  // so 8 edges stay and 8 vertices become 7.
  ASSERT_TRUE(ZipVertexPair(left, right, &survivor));
  EXPECT_EQ(EdgesOf(survivor).size(), 4u);
  ExpectSound(sheet, {1, 8, 7});
}

TEST_F(Merge, ZipsAHoleOfOneEdge) {
  BodyBuilder builder;
  for (const QK_VECTOR_t& point : {QK_VECTOR_t{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}, {kGap, 0, 0}})
    builder.AddVertex(point);
  const int hole = builder.AddEdge(3, 3, MakeCircle(FrameAt({}), kGap));
  builder.AddFace(MakePlane(FrameAt({})), true,
                  {builder.Through({0, 1, 2}), {BodyBuilder::Use(hole, false)}});
  const Tag sheet = builder.Build(false);
  Tag vertex;
  // A side of the triangle has two different ends and is refused. The hole's edge starts and ends
  // at vertex 3, and zipping it leaves that vertex alone inside the face, with 3 edges and 4
  // vertices in all.
  EXPECT_FALSE(ZipClosedEdge(EdgeNear(sheet, {0, -1, 0}), &vertex, true));
  ASSERT_TRUE(ZipClosedEdge(EdgeNear(sheet, {}), &vertex, true));
  EXPECT_EQ(vertex, VertexNear(sheet, {}));
  ExpectSound(sheet, {1, 3, 4});
}

TEST_F(Merge, JoinsLoopsThatTouch) {
  const Tag sheet =
      MakeSheet({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0.5, 1}, {1, 0.5}}, {{{0, 1, 2, 3}, {0, 4, 5}}});
  const Tags loops = LoopsOf(sheet);
  // Only the outer loop passes through (2, 2), so the inner one has no fin there to join. At the
  // origin both meet, and joining them changes no edge or vertex.
  EXPECT_EQ(MergeLoopsAtVertex(loops[0], loops[1], VertexNear(sheet, {2, 2, 0})),
            kMergeAmbiguousFin);
  EXPECT_EQ(MergeLoopsAtVertex(loops[0], loops[1], VertexNear(sheet, {})), kMerged);
  EXPECT_EQ(LoopsOf(sheet).size(), 1u);
  ExpectSound(sheet, {1, 7, 6});
}

TEST_F(Merge, CollapsesAnEdgeIntoItsEarlierVertexAtTheMiddle) {
  const Tag sheet = MakeSheet({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{{0, 1, 2, 3}}});
  const Tag a = VertexNear(sheet, {0, 0, 0}), b = VertexNear(sheet, {2, 0, 0});
  ASSERT_EQ(CollapseEdgeToMidpoint(EdgeNear(sheet, {1, 0, 0})), kMerged);
  // The vertex with the lower tag survives, whichever corner has it.
  EXPECT_FALSE(IsEntity(std::max(a, b)));
  ASSERT_TRUE(IsEntity(std::min(a, b)));
  const QK_VECTOR_t middle = PositionOf(std::min(a, b));
  EXPECT_NEAR(middle.x, 1, 1e-12);
  EXPECT_NEAR(middle.y, 0, 1e-12);
  EXPECT_TRUE(IsLinked(sheet));
  EXPECT_EQ(CountsOf(sheet), (Counts{1, 3, 3}));
}

}  // namespace
}  // namespace qmr
