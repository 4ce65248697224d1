// Curves through point clouds, between fin curves and across vertices.
#include "core/algo/curve/curve_fitting.h"

#include <algorithm>
#include <random>

#include "core/algo/curve/point_cloud.h"
#include "core/algo/curve/tolerant_edge_curve.h"
#include "core/algo/curve/vertex_bridge.h"
#include "core/algo/sampling/curve_samples.h"
#include "core/algo/sampling/deviation.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/geom.h"
#include "core/math/geometry/polyline.h"
#include "core/math/model/bcurves.h"
#include "qk/curve.h"
#include "tests/support/builders.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;
using testing::IsEmpty;
namespace Curve = ToQKApi::Curve;
namespace Edge = ToQKApi::Edge;

Interval WholeOf(Tag curve) { return Ask(QK_CURVE_ask_interval, curve); }

double DistanceFrom(Tag curve, const Vector3& position) {
  double distance;
  EXPECT_OK(ToQKApi::Geom::RangeVectorDistance(curve, position, distance));
  return distance;
}

// The points may come back from either end, and none of the checks depends on which. At an angle
// of 6 the spacing is about 0.02 and the opening left in the circle about 0.28, so the ends can
// still be told apart.
TEST(PointCloud, ShuffledPointsComeBackInOrder) {
  for (double angle : {0.01, 4.0, 6.0}) {
    std::vector<Vector3> points = EvenlySpacedPoints(MakeCircle(FrameAt({}), 1), {0, angle}, 300);
    // The fixed seed gives the same shuffle on each run.
    std::ranges::shuffle(points, std::mt19937(1));
    std::vector<double> parameters;
    ASSERT_TRUE(OrderPointCloud(points, parameters, kLatestVersion, 1e-5));
    // On a unit circle the arc length equals the angle. Points out of order would make the
    // polyline longer, so the length tests the ordering.
    EXPECT_NEAR(PolylineLength(points), angle, 1e-3);
    EXPECT_TRUE(std::ranges::is_sorted(parameters));
    EXPECT_NEAR(parameters.back(), angle, 0.03 * angle);
  }
}

TEST(PointCloud, ABranchingCloudMakesNoChain) {
  std::vector<Vector3> points;
  // Counting from 1 leaves out the origin, where the three arms would meet. Each arm has 100
  // points, and no single chain can follow all three without jumping back.
  for (int i = 1; i <= 100; ++i) {
    for (const Vector3& arm : {Vector3(1, 0, 0), {-0.5, 0.9, 0}, {-0.5, -0.8, 0}})
      points.push_back(0.01 * i * arm);
  }
  std::vector<double> parameters;
  EXPECT_FALSE(OrderPointCloud(points, parameters, kLatestVersion, 1e-5));
}

TEST(PointCloud, LosesItsDoublesAndSpikes) {
  // The two middle points lie 2 apart and have only the parameter 3 in common, so it is the
  // parameter that merges them.
  std::vector<Vector3> points = {{0, 0, 0}, {3, 1, 0}, {3, -1, 0}, {0, 0, 0}};
  std::vector<double> parameters = {0, 3, 3, 6};
  MergeCoincidentChainPoints(points, parameters);
  EXPECT_EQ(parameters, (std::vector<double>{0, 3, 6}));
  bool changed;
  // The chain now runs out from the origin and straight back, a turn far above the limit of pi /
  // 4.
  SmoothChainSpikes(points, kPi / 4, changed);
  EXPECT_TRUE(changed);
  // Both neighbours are at the origin, so smoothing has to pull the tip in from about 3 to within
  // 1.
  EXPECT_LE(VectorLength(points[1]), 1);
}

TEST(CurveFitting, FollowsAnArcOrACircle) {
  for (int version : {Release(26, 0), Release(28, 0), Release(28, 1), kLatestVersion}) {
    for (const Interval& range : {Interval(1, 2), {4, 5}, {0, kTwoPi}}) {
      // Ordering by halves cannot follow a whole turn.
      if (range.Length() == kTwoPi && !VersionAtLeast(version, Release(28, 1))) continue;
      SCOPED_TRACE(testing::Message() << version << " from " << range.low);
      const ScopedOperation operation(version);
      const Tag circle = MakeCircle(FrameAt({}), 0.01);
      Tag fitted;
      ASSERT_TRUE(FitBCurveToCurve(circle, range, 1e-6, fitted, version));
      EXPECT_LT(SampledDeviationFromGeom(fitted, WholeOf(fitted), circle, 77), 1e-6);
      bool periodic;
      ASSERT_OK(Curve::IsPeriodic(fitted, periodic));
      // The fit closes into a periodic curve for the whole turn alone; the two arcs of one radian
      // must stay open.
      EXPECT_EQ(periodic, range.Length() == kTwoPi);
      if (version != kLatestVersion) continue;
      CurveSample middle;
      ASSERT_TRUE(EvalSample(fitted, WholeOf(fitted).Middle(), middle));
      // For a curve round the origin, point cross derivative points up when it runs
      // counter-clockwise, as the circle does. At (0.01, 0, 0), for example, a derivative along +y
      // gives a positive z.
      EXPECT_GT(VectorCross(middle.point, middle.derivative).z, 0);
    }
  }
}

TEST(CurveFitting, ABezierIsFollowedFromItsStartWhicheverWayItLies) {
  for (double way : {1e-3, -1e-3}) {
    // The sign of `way` mirrors the curve in x. It rises to three quarters of 0.4e-3, or 0.3e-3,
    // so a straight chord would miss the tolerance of 1e-5 by far.
    const Vector3 control[] = {{}, {way, 0.4e-3, 0}, {2 * way, 0.4e-3, 0}, {3 * way, 0, 0}};
    Tag spcurve;
    ASSERT_TRUE(
        FitSPCurveToBezier(MakePlane(FrameAt({})), control, 1e-5, kLatestVersion, spcurve, 20));
    Vector3 start, end;
    ASSERT_OK(EvalCurveEnds(spcurve, WholeOf(spcurve), start, end));
    // The ends are 3e-3 apart, 300 times the tolerance, so a fit that runs backwards fails here
    // although the distances below would accept it.
    EXPECT_LT(VectorDistance(start, control[0]), 1e-5);
    // Distances are taken to the curve as a whole, so the fit needn't share the Bezier's
    // parameters.
    for (double t : {0.03, 0.5, 0.97})
      EXPECT_LT(DistanceFrom(spcurve, CubicBezierPoint(control, t)), 1e-5);
  }
}

TEST(CurveFitting, MakesPolylinesLiftedCurvesAndSPCurves) {
  const Tag circle = MakeCircle(FrameAt({}), 1);
  const Interval quarters[] = {{0, kHalfPi}, {kHalfPi, kPi}};
  const Tag polyline = MakePolylineBCurve(Tags{circle, circle}, quarters);
  ASSERT_NE(polyline, kNullTag);
  // The polyline has corners at (1, 0), (0, 1) and (-1, 0), and this is the middle of its second
  // chord. The circle itself passes about 0.29 away, so the arcs were really replaced by chords.
  EXPECT_NEAR(DistanceFrom(polyline, {-0.5, 0.5, 0}), 0, 1e-9);

  Tag lifted, spcurve;
  // A curve that is already in 3D is a success with a null result, so callers must go on using the
  // curve they passed.
  EXPECT_TRUE(LiftBCurveTo3D(polyline, lifted));
  EXPECT_EQ(lifted, kNullTag);
  ASSERT_TRUE(LiftBCurveTo3D(MakeLineBCurve2D(0, 0, 2, 2), lifted));
  // The 2D line passes through (1, 1) and is lifted into the plane z = 0, which leaves exactly the
  // height of 3.
  EXPECT_NEAR(DistanceFrom(lifted, {1, 1, 3}), 3, 1e-9);

  ASSERT_TRUE(FitBCurveForSPCurve(circle, {0, 2}, MakePlane(FrameAt({})), 1e-5, spcurve));
  EXPECT_LT(SampledDeviationFromGeom(circle, {0, 2}, spcurve, 33), 1e-5);
  // The circle lies 1 away from this plane, so no curve in the plane can come within the
  // tolerance.
  EXPECT_FALSE(FitBCurveForSPCurve(circle, {0, 2}, MakePlane(FrameAt({0, 0, 1})), 1e-5, spcurve));
}

TEST(TolerantEdgeCurve, RunsWithEachEdgeAndLeavesTheBodySound) {
  const ScopedOperation operation;
  for (Tag body : {MakeFilletedBlock(0.01, 0.003), MakeCylinder(0.01, 0.01)}) {
    const double volume = VolumeOf(body);
    for (Tag edge : EdgesOf(body)) {
      Tag curve;
      // At this stage the edge still has its own exact curve, and the builder must decline.
      EXPECT_FALSE(BuildTolerantEdgeCurve(edge, curve, kLatestVersion));
      // Read before the edge loses its curve, since it is the reference for the rebuilt one.
      const Vector3 middle = MiddleOf(edge);
      ASSERT_OK(Edge::SetPrecision(edge, 1e-5, false));
      ASSERT_OK(Edge::DetachNmnlCurve(edge, true));
      EXPECT_FALSE(BuildEdgeNominalCurve(edge, kLatestVersion));  // It has no polyline.
      ASSERT_TRUE(RebuildTolerantEdgeCurve(edge, kLatestVersion, 1e-8));
      ASSERT_OK(Edge::AskNmnlCurve(edge, curve));
      EXPECT_LT(DistanceFrom(curve, middle), 1e-5);
    }
    EXPECT_THAT(FaultsOf(body), IsEmpty());
    // The rebuilt curves may shift the volume by a thousandth at most, measured against the value
    // taken before the first edge was touched.
    EXPECT_NEAR(VolumeOf(body), volume, 1e-3 * volume);
  }
}

// A sheet whose two edges at the origin, in whichever direction, each stop 1e-3 short of it.
Tag MakeSheetWithOpenCorner(bool first_edge_reversed) {
  BodyBuilder builder;
  const Vector3 on_x(0.01, 0, 0), on_y(0, 0.01, 0), gap_x(1e-3, 0, 0), gap_y(0, 1e-3, 0);
  // The vertex's precision of 1.1e-3 covers the gaps of 1e-3, so both edges count as ending at it
  // although neither reaches it.
  const int corner = builder.AddVertex({}, 1.1e-3);
  const int x = builder.AddVertex(on_x), y = builder.AddVertex(on_y);
  // Reversing swaps the vertices and the ends of the line together. The use in the face is flipped
  // to match, so the loop runs from the corner to x, to y and back either way.
  const int first = first_edge_reversed ? builder.AddEdge(x, corner, MakeLineBCurve(on_x, gap_x))
                                        : builder.AddEdge(corner, x, MakeLineBCurve(gap_x, on_x));
  const int far = builder.AddEdge(x, y, MakeLine(on_x, on_y));
  const int last = builder.AddEdge(y, corner, MakeLineBCurve(on_y, gap_y));
  builder.AddFace(MakePlane(FrameAt({})), true,
                  {{BodyBuilder::Use(first, !first_edge_reversed), BodyBuilder::Use(far, true),
                    BodyBuilder::Use(last, true)}});
  return builder.Build(false);
}

TEST(VertexBridge, ClosesTheGapWithANewEdge) {
  const ScopedOperation operation;
  for (bool reversed : {false, true}) {
    const Tag sheet = MakeSheetWithOpenCorner(reversed), corner = VertexNear(sheet, {});
    const std::string before = TextOf(sheet);
    EXPECT_FALSE(BridgeTolerantVertexGap(corner, 1e-4, kLatestVersion));
    // A refused bridge must leave no trace, so the whole text of the sheet is compared.
    EXPECT_EQ(TextOf(sheet), before);

    ASSERT_TRUE(BridgeTolerantVertexGap(corner, 1e-5, kLatestVersion));
    // The sheet began with three edges and three vertices. The corner becomes two vertices with
    // the new edge between them, and the face remains one.
    EXPECT_EQ(CountsOf(sheet), (Counts{1, 4, 4}));
    for (Tag vertex : VerticesOf(sheet)) EXPECT_LE(PrecisionOf(vertex), 1e-5);
    EXPECT_THAT(FaultsOf(sheet), IsEmpty());
    // The full triangle has an area of 5e-5. A straight cut between the two edge ends would remove
    // 0.5 * 1e-3 * 1e-3 = 5e-7, which is the whole allowance.
    EXPECT_NEAR(AreaOf(sheet), 5e-5, 5e-7);
  }
}

}  // namespace
}  // namespace qmr
