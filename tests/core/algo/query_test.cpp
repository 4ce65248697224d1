// Intervals, lengths, the order of edges, and other questions about a model.
#include "core/algo/query/edge_order.h"
#include "core/algo/query/edge_queries.h"
#include "core/algo/query/entity_lists.h"
#include "core/algo/query/intervals.h"
#include "core/algo/query/lengths.h"
#include "core/algo/query/loop_orientation.h"
#include "core/algo/sampling/deviation.h"
#include "core/algo/sampling/edge_samples.h"
#include "core/algo/sampling/loop_samples.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/fin.h"
#include "core/kernel/vertex.h"
#include "core/kernel/edge.h"
#include "core/math/geometry/polyline.h"
#include "core/math/model/bcurves.h"
#include "qk/topology.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/surfaces.h"

namespace qmr {
namespace {

using namespace support;

// Compares the two ends separately to an absolute 1e-9, so a range that is right but for a whole
// period still fails, which the seam tests rely on. The listener prints the actual ends when a
// match fails.
MATCHER_P2(IsRange, low, high, "") {
  *result_listener << arg.low << " to " << arg.high;
  return std::abs(arg.low - low) < 1e-9 && std::abs(arg.high - high) < 1e-9;
}

Tag UnitCircle() { return MakeCircle(FrameAt({}), 1); }
Vector3 OnUnitCircle(double t) { return {std::cos(t), std::sin(t), 0}; }

// The curved edge of a sheet between an arc of the unit circle and its chord.
Tag MakeArc(double from, double to) {
  BodyBuilder builder;
  const Vector3 start = OnUnitCircle(from), end = OnUnitCircle(to);
  const int a = builder.AddVertex(start), b = builder.AddVertex(end);
  const int arc = builder.AddEdge(a, b, UnitCircle());
  const int chord = builder.AddEdge(b, a, MakeLine(end, start));
  builder.AddFace(MakePlane(FrameAt({})), true,
                  {{BodyBuilder::Use(arc, true), BodyBuilder::Use(chord, true)}});
  // The middle of the arc picks it out from the chord. For 5.5 to 0.5 + kTwoPi the middle is at
  // about 6.14, still on the arc, because the upper end is given past the seam and not wrapped.
  return EdgeNear(builder.Build(false), OnUnitCircle((from + to) / 2));
}

TEST(Intervals, CrossTheSeamOnlyWhereTheArcDoes) {
  // The three arcs are a short one, one longer than half the circle, and one across the seam that
  // ends at about 6.78. Their lengths are 1, 5 and about 1.28.
  for (const auto& [from, to] : {std::pair(1.0, 2.0), {0.5, 5.5}, {5.5, 0.5 + kTwoPi}}) {
    const Tag edge = MakeArc(from, to), fin = FinsOf(edge)[0], circle = UnitCircle();
    Interval range;
    ASSERT_OK(FindEdgeIntervalOnCurve(edge, circle, range));
    EXPECT_THAT(range, IsRange(from, to));
    ASSERT_TRUE(FinCurveIntervalFromVertices(fin, circle, range));
    EXPECT_THAT(range, IsRange(from, to));
    ASSERT_OK(FinVertexIntervalOnCurve(fin, circle, /*forward=*/true, range));
    EXPECT_THAT(range, IsRange(from, to));
    ASSERT_OK(FinIntervalOnCurve(fin, circle, range));
    // A fin without a curve of its own has no period to cross the seam with.
    if (to < kTwoPi) {
      EXPECT_THAT(range, IsRange(from, to));
    }

    Tag curve;
    bool same_sense, periodic;
    double length;
    ASSERT_TRUE(EdgeLengthFromVertices(edge, curve, range, same_sense, periodic, length));
    EXPECT_NEAR(length, to - from, 1e-9);
    ASSERT_TRUE(EdgeFullCurveLength(edge, curve, range, same_sense, periodic, length));
    EXPECT_NEAR(length, kTwoPi, 1e-9);
  }
}

TEST(Intervals, OnePositionBoundsOnlyACurveThatIsClosedThere) {
  const Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
  // The joined curve has sharp corners at b and c, so the continuity check is off until the end of
  // the test.
  const ScopedSwitch kinks_allowed(kCheckContinuity, false);
  Tag triangle;
  std::vector<double> joints;
  ASSERT_OK(ToQKApi::JoinBCurves(
      Tags{MakeLineBCurve(a, b), MakeLineBCurve(b, c), MakeLineBCurve(c, a)}, triangle, joints));
  Interval whole, range;
  ASSERT_OK(ToQKApi::Curve::AskInterval(triangle, whole));
  ASSERT_OK(CurveIntervalBetweenPositions(triangle, a, a, range));
  EXPECT_EQ(range, whole);
  // The position a lies at both ends of the curve. Coming from c, the last joint, it has to be
  // read as the high end.
  ASSERT_OK(CurveIntervalBetweenPositions(triangle, c, a, range));
  EXPECT_THAT(range, IsRange(joints.back(), whole.high));
  // The curve passes b once and is not closed there, so b twice bounds nothing. From c to b it
  // would have to run on past its end at a.
  EXPECT_EQ(CurveIntervalBetweenPositions(triangle, b, b, range), kNoIntervalBetween);
  EXPECT_EQ(CurveIntervalBetweenPositions(triangle, c, b, range), kNoIntervalBetween);
  // A circle has no ends, so a full turn may start at any point of it, here at kHalfPi.
  ASSERT_OK(CurveIntervalBetweenPositions(UnitCircle(), c, c, range));
  EXPECT_THAT(range, IsRange(kHalfPi, kHalfPi + kTwoPi));
}

// The curve answers first: with one vertex missing, a tag that is no curve is what gets reported.
TEST(Intervals, BetweenVerticesAsksTheCurveFirst) {
  Tag start, end;
  ASSERT_OK(ToQKApi::Edge::AskVertexPair(MakeArc(1, 2), start, end));
  Interval whole, range;
  bool periodic;
  // The expected code is obtained by handing a vertex to a curve inquiry. The assertion on the
  // null vertex below makes sure that its code differs, as otherwise the result could not show
  // which inquiry came first.
  const int not_a_curve = ToQKApi::Curve::AskParamPeriodic(start, whole, periodic);
  ASSERT_NE(not_a_curve, QK_ERROR_none);
  Vector3 position;
  ASSERT_NE(ToQKApi::Vertex::AskPosition(kNullTag, position), not_a_curve);
  EXPECT_EQ(CurveIntervalBetweenVertices(start, start, kNullTag, range), not_a_curve);
  ASSERT_OK(CurveIntervalBetweenVertices(UnitCircle(), kNullTag, kNullTag, range));
  EXPECT_THAT(range, IsRange(0, kTwoPi));
}

TEST(Lengths, OfDegenerateInput) {
  const Tag circle = UnitCircle();
  double length;
  EXPECT_TRUE(ApproxCurveLengthByChords(circle, {1, 1 + 5e-12}, length, 5));
  EXPECT_EQ(length, 0);
  EXPECT_FALSE(ApproxCurveLengthByChords(circle, {2, 1}, length, 5));
  EXPECT_FALSE(ApproxCurveLengthByChords(circle, {1, 2}, length, 1));
  EXPECT_EQ(EdgeVertexGap(EdgesOf(MakeDisc(1))[0], length), kFailed);

  // Both vertices are at one place on the curve.
  const Tag edge = EdgeNear(MakeRectangle(1, 1), {0.5, 0, 0});
  // The vertices (0, 0, 0) and (1, 0, 0) both fall on the origin of a line along y, so the stretch
  // of curve between them is empty. The expected 1 is the straight distance between the vertices.
  SwapCurve(edge, MakeLine({0, 0, 0}, {0, 1, 0}));
  EXPECT_EQ(GetEdgeLength(edge), 1);
}

TEST(EdgeOrder, MakesOneChainOrLeavesTheListAlone) {
  const Tag sheet = MakePolygon({{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 3, 0}, {-1, 1, 0}});
  const Tags e = EdgesOf(LoopsOf(sheet)[0]);
  // A chain may run either way, so the first case comes out against the loop in one column and
  // along it in the other. All five edges close up and make no chain, yet still have an order
  // along the loop. A null entry is dropped by the chain and refused by the loop order.
  const struct {
    Tags given, chain, along_loop;  // Empty where there is none.
  } cases[] = {{{e[1], e[2], e[0]}, {e[2], e[1], e[0]}, {e[0], e[1], e[2]}},
               {{e[4], e[1], e[0]}, {e[4], e[0], e[1]}, {e[4], e[0], e[1]}},
               {{e[3]}, {e[3]}, {e[3]}},
               {{e[0], e[2]}, {}, {}},
               {{e[3], e[1], e[0], e[4], e[2]}, {}, e},
               {{e[0], kNullTag, e[1]}, {e[0], e[1]}, {}}};
  for (const auto& [given, chain, along_loop] : cases) {
    for (const auto& [order, expected] :
         {std::pair(&OrderEdgesIntoChain, chain), {&OrderEdgesAlongLoop, along_loop}}) {
      Tags edges = given;
      EXPECT_EQ(order(edges), !expected.empty());
      EXPECT_EQ(edges, expected.empty() ? given : expected);
    }
  }
  Tags branching = EdgesOf(VertexNear(MakeBlock(1), {}));
  EXPECT_FALSE(OrderEdgesIntoChain(branching));
}

TEST(EdgeQueries, TheChordsOfAnExactSpikeHaveAnAngle) {
  for (int i = 1; i <= 20; ++i) {
    const Tag sheet = MakeRectangle(1, 1), tip = VertexNear(sheet, {});
    const Tag on_x = VertexNear(sheet, {1, 0, 0}), on_y = VertexNear(sheet, {0, 1, 0});
    const Tags edges = EdgesOf(tip);
    double angle;
    ASSERT_TRUE(ChordAngleAtCommonVertex(edges[0], edges[1], angle));
    EXPECT_DOUBLE_EQ(angle, kHalfPi);
    // Both far vertices move onto one ray from the tip, to along and to 3 * along, so the true
    // angle is 0. Rounding can carry the cosine of parallel chords past 1, where std::acos gives
    // NaN, and a NaN would fail the check below.
    const Vector3 along(0.1 * i, 0.7, 0.3);
    ShiftVertex(on_x, along - Vector3(1, 0, 0));
    ShiftVertex(on_y, 3 * along - Vector3(0, 1, 0));
    ASSERT_TRUE(ChordAngleAtCommonVertex(edges[0], edges[1], angle));
    EXPECT_NEAR(angle, 0, 1e-7);
  }
}

TEST(EdgeQueries, CompareEdgesAndFindTheFaceAcross) {
  const Tag strip = MakeRectangle(1, 1e-4);
  const Tag low = EdgeNear(strip, {0.5, 0, 0}), high = EdgeNear(strip, {0.5, 1e-4, 0});
  EXPECT_TRUE(EdgesCoincideWithin(low, high, 2e-4));
  EXPECT_FALSE(EdgesCoincideWithin(low, high, 5e-5));

  Tag other;
  EXPECT_EQ(OtherFaceOfEdge(FacesOf(strip)[0], low, other), kNoOtherFace);
  const Tag edge = EdgesOf(MakeBlock(1))[0];
  ASSERT_OK(OtherFaceOfEdge(FacesOf(edge)[1], edge, other));
  EXPECT_EQ(other, FacesOf(edge)[0]);
}

// A point off the surface is answered by the normal at its nearest point.
TEST(EdgeQueries, TheNormalOfASurfaceAtAPointOnOrOffIt) {
  const Tag plane = MakePlane(FrameAt({}));
  Tag sphere;
  ASSERT_OK(ToQKApi::Face::AskSurf(FacesOf(MakeSphere(2))[0], sphere));
  Vector3 normal;
  for (const Vector3& position : {Vector3(0.3, 0.4, 0), Vector3(0.3, 0.4, 5)}) {
    ASSERT_OK(SurfNormalAtPoint(plane, position, normal));
    EXPECT_NEAR(std::abs(normal.z), 1, 1e-12);
  }
  // The point is 1 outside the sphere of radius 2; its nearest point (0, 2, 0) has the normal
  // along y.
  ASSERT_OK(SurfNormalAtPoint(sphere, {0, 3, 0}, normal));
  EXPECT_NEAR(std::abs(normal.y), 1, 1e-9);
  EXPECT_NE(SurfNormalAtPoint(kNullTag, {}, normal), QK_ERROR_none);
}

TEST(EdgeQueries, FindTheFinOnASideOfTheSurfaceBox) {
  const ScopedOperation operation;
  // The plane z = 0 with (u, v) = (x, y) over the unit square.
  const auto flat = [] {
    return MakeSplineSurface({{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}});
  };
  int side = -1;
  double param = -1;
  Tag fin = kNullTag;
  const Tag whole = SheetOn(flat()), on_side = EdgeNear(whole, {0.5, 0, 0});
  ASSERT_TRUE(FindSurfBoundarySideFin(on_side, 1e-6, side, param, fin));
  EXPECT_EQ(side, kVLowSide);
  EXPECT_NEAR(param, 0, 1e-12);
  EXPECT_EQ(fin, FinsOf(on_side)[0]);

  // The sheet covers only the middle of the surface, so its edge at v = 0.25 is on no side. The
  // results of the call before must be cleared, or a caller that ignores the return value would
  // read an old side and fin.
  const Tag inside = EdgeNear(SheetOn(flat(), {0.25, 0.25, 0.75, 0.75}), {0.5, 0.25, 0});
  EXPECT_FALSE(FindSurfBoundarySideFin(inside, 1e-6, side, param, fin));
  EXPECT_EQ(side, kNoSide);
  EXPECT_EQ(param, 0);
  EXPECT_EQ(fin, kNullTag);
}

TEST(EntityLists, AFaultIsNewWhenNoOldOneMatches) {
  const CheckRecord a(QK_check_fins_touch, 1, 2), b(QK_check_vertices_touch, 3, 4);
  using Faults = std::vector<CheckRecord>;
  // Old and new faults are paired off one to one: order does not matter and a fault that went away
  // is not new, but a second copy of a is. In the last case there are fewer faults than before and
  // still a new one, so comparing counts would not do.
  for (const auto& [before, after, expected] : {std::tuple(Faults{a, b}, Faults{b, a}, false),
                                                {{a}, {}, false},
                                                {{a}, {a, a}, true},
                                                {{a, a}, {b}, true}}) {
    bool has_new;
    HasNewCheckFaults(before, after, has_new);
    EXPECT_EQ(has_new, expected);
  }
}

constexpr double kChordTolerance = 1e-5;

// A tolerant edge has two curves, either of which may stop anywhere in the balls of its vertices.
double LengthSlack(Tag edge) {
  double slack = 10 * PrecisionOf(edge);
  // With a precision of 1e-5 on the edge and both its vertices this comes to 1e-4 + 4e-5 = 1.4e-4.
  // A null vertex adds nothing.
  for (Tag vertex : VerticesOf(edge)) slack += vertex == kNullTag ? 0 : 2 * PrecisionOf(vertex);
  return slack;
}

// LengthOf serves as the reference for the other ways to get a length. The checks are EXPECTs, so
// one that fails does not keep the remaining ones from running.
void MeasureEdge(Tag edge) {
  SCOPED_TRACE(edge);
  const double length = LengthOf(edge), slack = LengthSlack(edge) + 1e-6 * length;
  EXPECT_NEAR(GetEdgeLength(edge), length, slack);
  double measured;
  // An edge without a curve of its own, as a tolerant one may be, skips this measure and is
  // covered through its fins below.
  if (const Tag curve = Ask(QK_EDGE_ask_curve, edge)) {
    Interval range;
    EXPECT_OK(FindEdgeIntervalOnCurve(edge, curve, range));
    EXPECT_OK(ToQKApi::Curve::FindLength(curve, range, measured));
    EXPECT_NEAR(measured, length, slack);
  }
  EXPECT_TRUE(ApproxEdgeLengthByChords(edge, measured, 101));
  EXPECT_NEAR(measured, length, slack + 0.02 * length);
  std::vector<Vector3> points;
  EXPECT_TRUE(SampleEdgePoints(edge, kChordTolerance, points));
  EXPECT_NEAR(PolylineLength(points), length, slack + 0.02 * length);
  Vector3 centre;
  EXPECT_TRUE(EdgeSampleSphere(edge, centre, measured, 10));
  for (Tag fin : FinsOf(edge)) {
    EXPECT_OK(GetFinLength(fin, measured));
    EXPECT_NEAR(measured, length, slack + 1e-3 * length);
    EXPECT_TRUE(SampleFinPoints(fin, kChordTolerance, points, /*clip=*/true));
  }
}

void MeasureFace(Tag face) {
  SCOPED_TRACE(face);
  double measured;
  EXPECT_OK(FaceEdgeLengthSum(face, measured));
  Vector3 centre;
  // A face without edges, such as a whole sphere, gives no bounding sphere, and a loop without
  // fins has no orientation; both must be reported as failures.
  EXPECT_EQ(FaceSetBoundingSphere(Tags{face}, centre, measured), !EdgesOf(face).empty());
  for (Tag loop : LoopsOf(face)) {
    std::vector<Vector3> points;
    EXPECT_TRUE(SampleLoopPolyline(loop, kChordTolerance, points, kLatestVersion, true, 500));
    int orientation;
    const Tags fins = FinsOf(loop);
    EXPECT_EQ(LoopOrientationInUV(fins, kLatestVersion, orientation), !fins.empty());
  }
}

TEST(RealSolids, EveryEdgeAndFaceCanBeSampledAndMeasured) {
  const std::vector<std::string> models = ModelsIn("solids");
  SKIP_UNLESS_MODELS_IN("solids");
  for (const std::string& model : models) {
    SCOPED_TRACE(model);
    for (Tag body : ReceiveBodies(model)) {
      std::ranges::for_each(EdgesOf(body), MeasureEdge);
      std::ranges::for_each(FacesOf(body), MeasureFace);
    }
  }
}

}  // namespace
}  // namespace qmr
