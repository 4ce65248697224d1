// The edge and face wrappers: their checks, the split of a curve that crosses itself, and the
// sliver and collapsed-face tests.
#include <cmath>
#include <list>

#include "core/qd/line_segment.h"
#include "core/qd/qd_edge.h"
#include "core/qd/qd_face.h"
#include "qk/tokens.h"
#include "qk/topology.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/flat_sheets.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/spline_forms.h"

namespace qmr {
namespace {

using namespace support;

constexpr int kBeforeFacingPieces = Release(14, 0);

Tag OnlyFaceOf(Tag sheet) {
  const Tags faces = FacesOf(sheet);
  EXPECT_EQ(faces.size(), 1);
  return faces.front();
}

class Sliver : public testing::TestWithParam<int> {
 protected:
  ScopedOperation operation_{GetParam()};
};

TEST_P(Sliver, AThinStripIsOneAtTheTolerancesThatSpanItsWidth) {
  const QD_Face strip(OnlyFaceOf(MakeRectangle(2, 0.1)));
  double width;
  EXPECT_TRUE(strip.IsSliver(0.2, width));
  EXPECT_NEAR(width, 0.1, 1e-9);
  EXPECT_TRUE(strip.IsSliverAt(0.2));
  EXPECT_FALSE(strip.IsSliver(0.05, width));
  EXPECT_FALSE(strip.IsSliverAt(0.05));
}

TEST_P(Sliver, NeitherASquareNorAFaceOfOneEdgeIsOne) {
  EXPECT_FALSE(QD_Face(OnlyFaceOf(MakeRectangle(1, 1))).IsSliverAt(0.2));
  EXPECT_FALSE(QD_Face(OnlyFaceOf(MakeDisc(0.05))).IsSliverAt(0.2));
}

INSTANTIATE_TEST_SUITE_P(Versions, Sliver, testing::Values(kLatestVersion, kBeforeFacingPieces));

TEST(Sliver, PiecesNearestAtTheirEndsMustFaceEachOther) {
  const LineSegment a({0, 0, 0}, {1, 0, 0}, 1);
  const struct {
    const char* what;
    Vector3 start, end;
    bool facing, facing_before;
    double distance;
  } cases[] = {
      {"alongside", {0, 0.5, 0}, {1, 0.5, 0}, true, true, 0.5},
      {"beside an end", {0.9, 0.5, 0}, {0.9, 1.5, 0}, true, true, std::hypot(0.4, 0.5)},
      {"straight on", {1, 0, 0}, {2, 0, 0}, false, true, 0.5},
      {"off the end of the other", {1.2, 1, 0}, {1.2, 2, 0}, false, true, std::hypot(0.7, 1.0)},
      {"beyond the tolerance", {3.5, 1, 0}, {4.5, 1, 0}, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LineSegment b(c.start, c.end, 2);
    ASSERT_NE(b.trimmed_line(), kNullTag);
    for (const int version : {kLatestVersion, kBeforeFacingPieces}) {
      const ScopedOperation operation(version);
      double distance = 0;
      const bool expected = version == kLatestVersion ? c.facing : c.facing_before;
      EXPECT_EQ(QD_Face::AreSegmentsFacing(a, b, 2, distance), expected) << version;
      EXPECT_NEAR(distance, expected ? c.distance : 1000.0, 1e-9) << version;
    }
  }
  // A copy has a trimmed line of its own; a piece without length has none.
  const LineSegment copy(a);
  EXPECT_NE(copy.trimmed_line(), a.trimmed_line());
  EXPECT_NE(copy.basis_line(), kNullTag);
  EXPECT_EQ(LineSegment({1, 1, 1}, {1, 1, 1}, 3).trimmed_line(), kNullTag);
}

TEST(Collapsed, FollowsTheSizeAndLayoutOfTheBoundary) {
  const Tag tiny_triangle = MakeFlatSheet({{{0, 0}, {1e-4, 0}, {0, 1e-4}}});
  EXPECT_TRUE(QD_Face(OnlyFaceOf(tiny_triangle)).IsCollapsed(1e-3));
  EXPECT_FALSE(QD_Face(OnlyFaceOf(tiny_triangle)).IsCollapsed(1e-5));

  // A flat triangle: both short sides lie along the long one.
  const Tag flat = MakeFlatSheet({{{0, 0}, {1, 0}, {0.5, 1e-5}}});
  EXPECT_TRUE(QD_Face(OnlyFaceOf(flat)).IsCollapsed(1e-3));
  EXPECT_FALSE(QD_Face(OnlyFaceOf(MakeRectangle(1, 1))).IsCollapsed(1e-3));

  const Tag disc = OnlyFaceOf(MakeDisc(1));
  EXPECT_FALSE(QD_Face(disc).IsCollapsed(1e-3));
  EXPECT_EQ(EdgesOf(disc).size(), 1);  // The test cuts a copy, never the face's own edge.
  // Nor is a tiny one: its halves meet end to end and never run alongside.
  EXPECT_FALSE(QD_Face(OnlyFaceOf(MakeDisc(1e-4))).IsCollapsed(1e-3));

  // A face of a drilled block has two loops, and never collapses.
  const Tag block = MakeDrilledBlock(1, 0.2);
  for (const Tag face : FacesOf(block))
    if (LoopsOf(face).size() > 1) {
      EXPECT_FALSE(QD_Face(face).IsCollapsed(10));
    }
}

TEST(Collapsed, AFaceOfTwoEdgesIsWhereTheyCoincide) {
  // A straight edge and an arc that bulges 1e-5 from it.
  BodyBuilder builder;
  const int start = builder.AddVertex({0, 0, 0}), end = builder.AddVertex({1, 0, 0});
  const QK_VECTOR_t centre{0.5, 12500, 0};
  const int arc = builder.AddEdge(start, end, MakeCircle(FrameAt(centre), VectorLength(centre)));
  const int line = builder.AddEdge(start, end, MakeLine({0, 0, 0}, {1, 0, 0}));
  builder.AddFace(MakePlane(FrameAt({})), true,
                  {{BodyBuilder::Use(arc, true), BodyBuilder::Use(line, false)}});
  const QD_Face face(OnlyFaceOf(builder.Build(false)));
  EXPECT_TRUE(face.IsCollapsed(1e-3));
  EXPECT_FALSE(face.IsCollapsed(1e-6));
  // It is a sliver too, whose width is measured between the chords of the boundary: a third of
  // the way along, the arc is 8/9 of its greatest height from the line.
  double width;
  EXPECT_TRUE(face.IsSliver(1e-3, width));
  EXPECT_NEAR(width, 8e-5 / 9, 1e-9);
}

TEST(EdgeAndFaceChecks, AppendToWhatTheCallerHas) {
  const Tag block = MakeBlock(1);
  const Tag edge = EdgesOf(block).front();
  const CheckRecord earlier(QK_check_self_intersecting, edge, kNullTag);

  std::vector<CheckRecord> edge_faults{earlier};
  QD_Edge(edge).Check(edge_faults);
  EXPECT_EQ(edge_faults.size(), 1);

  const Tag face = FacesOf(block).front();
  std::list<CheckRecord> face_faults{earlier};
  QD_Face wrapper(face);
  wrapper.CheckToList(face_faults);
  wrapper.CheckLoopsToList(face_faults);
  wrapper.CheckAltToList(face_faults);
  ASSERT_EQ(face_faults.size(), 1);
  EXPECT_EQ(face_faults.front().entity_1, edge);

  std::vector<CheckRecord> unused;
  wrapper.Check(unused);
  EXPECT_TRUE(unused.empty());
}

TEST(EdgeLength, IsMeasuredOnceAndRemembered) {
  const Tag edge = EdgesOf(MakeRectangle(2, 1)).front();
  QD_Edge wrapper(edge);
  const std::optional<double> length = wrapper.Length();
  ASSERT_TRUE(length);
  EXPECT_NEAR(*length, LengthOf(edge), 1e-9);
  EXPECT_FALSE(QD_Edge(kNullTag).Length());
}

// An edge from (0, 0) to (1, 0) whose curve makes a loop on the way.
Tag EdgeWithLoopedCurve(Tag& sheet) {
  sheet = MakePolygon({{0, 0, 0}, {1, 0, 0}, {0.5, -1, 0}});
  const Tag edge = EdgeNear(sheet, {0.5, 0, 0});
  SwapCurve(edge, MakeBezierCurve(3, {0, 0, 0, 2, 1.5, 0, -1, 1.5, 0, 1, 0, 0}));
  return edge;
}

TEST(SelfIntersectionSplit, CutsTheEdgeWhereItsCurveCrossesItself) {
  Tag sheet;
  const Tag edge = EdgeWithLoopedCurve(sheet);
  Tag curve = Ask(QK_EDGE_ask_curve, edge);
  Vector3 crossing;
  ASSERT_GT(QD_Edge::FindCurveSelfIntersection(curve, crossing), 0);

  QK_TOPOL_track_r_t split{};
  QD_Edge wrapper(edge, 1e-5);
  ASSERT_EQ(wrapper.SplitAtSelfIntersection(split), 0);
  ASSERT_EQ(split.n_track_records, 1);
  const QK_TOPOL_track_record_r_t& record = split.track_records[0];
  EXPECT_EQ(record.track, QK_track_split);
  ASSERT_EQ(record.n_product_topols, 2);
  EXPECT_EQ(record.product_topols[0], edge);
  const Tag new_edge = record.product_topols[1];
  EXPECT_OK(QK_TOPOL_track_r_f(&split));

  EXPECT_EQ(EdgesOf(sheet).size(), 4);
  for (const Tag half : {edge, new_edge}) {
    Vector3 unused;
    EXPECT_EQ(QD_Edge::FindCurveSelfIntersection(Ask(QK_EDGE_ask_curve, half), unused), 0);
  }
}

TEST(SelfIntersectionSplit, LeavesASoundEdgeAndTheRecordAlone) {
  const Tag sheet = MakeRectangle(1, 1);
  const Tag edge = EdgesOf(sheet).front();
  QK_TOPOL_track_r_t split{};
  split.n_track_records = -7;
  EXPECT_EQ(QD_Edge(edge).SplitAtSelfIntersection(split), 0);
  EXPECT_EQ(split.n_track_records, -7);
  EXPECT_EQ(EdgesOf(sheet).size(), 4);
}

TEST(SelfIntersectionSplit, AFaultThatIsNoCrossingCutsNothing) {
  // A curve that stops and turns back is degenerate there, and has no crossing to cut at.
  const Tag sheet = MakePolygon({{0, 0, 0}, {1, 0, 0}, {0.5, -1, 0}});
  const Tag edge = EdgeNear(sheet, {0.5, 0, 0});
  SwapCurve(edge, MakeBezierCurve(3, {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0}));
  Vector3 position{7, 7, 7};
  const int faults = QD_Edge::FindCurveSelfIntersection(Ask(QK_EDGE_ask_curve, edge), position);
  if (faults == 0) GTEST_SKIP() << "the kernel finds this curve sound";
  EXPECT_EQ(position.x, 7);

  QK_TOPOL_track_r_t split{};
  split.n_track_records = -7;
  EXPECT_EQ(QD_Edge(edge).SplitAtSelfIntersection(split), 0);
  EXPECT_EQ(split.n_track_records, -7);
  EXPECT_EQ(EdgesOf(sheet).size(), 3);
}

// A real part has no face that encloses nothing, and the tests leave it as it was. A sliver found
// at a tolerance is found at any greater one, and is at least as wide as its width.
TEST(RealSolids, HaveNoCollapsedFacesAndSliversThatGrowWithTheTolerance) {
  const std::vector<std::string> models = ModelsIn("solids");
  SKIP_UNLESS_MODELS_IN("solids");
  for (const std::string& model : models) {
    SCOPED_TRACE(model);
    for (const Tag body : ReceiveBodies(model)) {
      const std::string before = TextOf(body);
      for (const Tag face : FacesOf(body)) {
        SCOPED_TRACE(face);
        const QD_Face wrapper(face);
        EXPECT_FALSE(wrapper.IsCollapsed(1e-6));
        double width;
        if (wrapper.IsSliver(1e-4, width)) {
          EXPECT_LE(width, 1e-4);
          EXPECT_TRUE(wrapper.IsSliverAt(1e-3));
        }
      }
      EXPECT_EQ(TextOf(body), before);
    }
  }
}

}  // namespace
}  // namespace qmr
