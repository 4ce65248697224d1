// Sampling, deviations and loop orientation.
#include <algorithm>

#include "core/algo/query/loop_orientation.h"
#include "core/algo/sampling/curve_samples.h"
#include "core/algo/sampling/deviation.h"
#include "core/algo/sampling/edge_samples.h"
#include "core/algo/sampling/loop_samples.h"
#include "core/math/geometry/polyline.h"
#include "qk/surf_forms.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

// Checks how curves, curve chains, edges and loops become lists of points, how far geometry strays
// from other geometry, and which way loops run in a face's parameter space. The shapes are simple
// enough for the expected values to be worked out by hand, chiefly a unit circle and straight
// lines at a given height. Several tests repeat a call under an older release and the latest
// version, because the result depends on the version passed in or set by the scoped operation.
// Point lists are reused between calls, so a later expectation sees what the latest call left
// there.
Tag UnitCircle() { return MakeCircle(FrameAt({}), 1); }
Tag LineAtHeight(double z) { return MakeLine({0, 0, z}, {1, 0, z}); }

// How far the chords of a polyline on the unit circle sag.
double GreatestSag(const std::vector<Vector3>& points) {
  // On a circle of radius 1 about the origin, the middle of a chord lies 1 minus the sag from the
  // centre. This holds for no other radius or centre. Fewer than two points give 0, and a closing
  // chord counts only if the start is repeated at the end.
  double sag = 0;
  for (size_t i = 1; i < points.size(); ++i)
    sag = std::max(sag, 1 - VectorLength(PointMidpoint(points[i - 1], points[i])));
  return sag;
}

TEST(CurveSamples, CountsFollowTheMode) {
  const Tag line = LineAtHeight(0), circle = UnitCircle();
  std::vector<Vector3> points, corners;
  ASSERT_TRUE(SampleCurvePoints(line, {1, 3}, points, 2));
  EXPECT_THAT(points, ElementsAre(Vector3(1, 0, 0), Vector3(3, 0, 0)));

  ASSERT_TRUE(SampleCurvePoints(circle, {0, 2}, corners, 1));
  // Refining splits each interval between neighbouring corners into four. The intervals share
  // their ends, hence the single extra point: 3 corners would give 4 * 2 + 1 = 9 points.
  ASSERT_TRUE(SampleCurvePoints(circle, {0, 2}, points, 3, /*refine=*/true));
  EXPECT_EQ(points.size(), 4 * (corners.size() - 1) + 1);
  ASSERT_TRUE(SampleCurvePoints(line, {1, 3}, points, 0, /*refine=*/true, /*min_points=*/100));
  EXPECT_EQ(points.size(), 101);

  // The kernel outputs nothing for an empty range.
  EXPECT_FALSE(SampleCurvePoints(line, {1, 1}, points, 3, /*refine=*/true));
  EXPECT_TRUE(points.empty());
  // The same empty range succeeds once a minimum number of points is asked for.
  EXPECT_TRUE(SampleCurvePoints(line, {1, 1}, points, 3, /*refine=*/true, /*min_points=*/2));
}

TEST(CurveSamples, TheDeviationOfASpanBoundsItsSag) {
  std::vector<Vector3> points;
  std::vector<double> deviations;
  double greatest;
  // Twenty spans over 2 radians cover 0.1 each, so the sag is 1 - cos(0.05), about 0.00125. The
  // reported deviation is expected to be a third larger, about 0.00167, which makes it an upper
  // bound and not the sag itself.
  ASSERT_TRUE(SampleCurveUniform(UnitCircle(), {0, 2}, 20, points, &greatest, &deviations));
  EXPECT_EQ(deviations.size(), 20);
  EXPECT_NEAR(greatest, GreatestSag(points) * 4 / 3, 1e-5);
}

TEST(ChordSampling, KeepsToTheToleranceOrTheBudget) {
  const Tag circle = UnitCircle();
  std::vector<Vector3> depth_first, worst_first, few;
  ASSERT_TRUE(SampleCurveByChordTolerance(circle, {0, kTwoPi}, 1e-4, depth_first));
  ASSERT_TRUE(SampleCurveByChordTolerance(circle, {0, kTwoPi}, 1e-4, worst_first, nullptr, false,
                                          kAnyChordLength, 5000));
  ASSERT_TRUE(SampleCurveByChordTolerance(circle, {0, kTwoPi}, 1e-4, few, nullptr, false,
                                          kAnyChordLength, 8));
  // The two limits belong together: the first shows that the tolerance is met, the second that the
  // curve is not sampled far more finely than it needs.
  EXPECT_LT(GreatestSag(depth_first), 1e-4);
  EXPECT_GT(GreatestSag(depth_first), 1e-5);
  EXPECT_EQ(few.size(), 8);
  depth_first.pop_back();  // Only that way repeats the start.
  EXPECT_EQ(worst_first, depth_first);
}

TEST(ChordSampling, ThinsALineToItsEnds) {
  // With a tolerance of 1e-6 the inner points of a straight line are dropped. A tolerance of 0
  // keeps all five points, even though they lie on the line.
  for (const auto& [tolerance, count] : {std::pair(1e-6, 2), {0, 5}}) {
    std::vector<Vector3> points;
    std::vector<double> deviations;
    ASSERT_TRUE(SampleCurveByChordTolerance(LineAtHeight(0), {0, 1}, tolerance, points, &deviations,
                                            /*thin=*/true));
    EXPECT_EQ(points.size(), count);
    // Deviations belong to the spans between points, so there is one fewer than there are points.
    EXPECT_EQ(deviations.size(), count - 1);
    EXPECT_EQ(points.back(), Vector3(1, 0, 0));
  }
}

TEST(ChordSampling, ACurveWithoutLengthGivesItsEndsFrom30) {
  for (int version : {Release(27, 0), kLatestVersion}) {
    const ScopedOperation operation(version);
    std::vector<Vector3> points;
    const bool sampled = SampleCurveByChordTolerance(LineAtHeight(0), {0, 1e-8}, 1e-6, points,
                                                     nullptr, false, kAnyChordLength, 100);
    // The range is 1e-8 long, shorter than the tolerance. Release 27 fails and leaves the list
    // empty, while the latest version succeeds with the two ends.
    EXPECT_EQ(sampled, version == kLatestVersion);
    EXPECT_EQ(points.size(), sampled ? 2 : 0);
  }
}

TEST(ChordSampling, AChainHasEachJunctionOnceAndCanBeEvenedOut) {
  // An arc, and then a long line that is walked backwards.
  const DirectedCurve chain[] = {{UnitCircle(), {0, kHalfPi}, true},
                                 {LineAtHeight(0), {5, 5}, true},
                                 {MakeLine({-8, 1, 0}, {0, 1, 0}), {0, 8}, false}};
  for (int version : {Release(30, 0), kLatestVersion}) {
    for (bool equalize : {false, true}) {
      std::vector<Vector3> points;
      ASSERT_TRUE(SampleCurveChainByChordTolerance(chain, 1e-3, points, version, kAnyChordLength,
                                                   kAnySpanCount, equalize));
      // The quarter circle adds half pi and the line adds 8. The middle piece has the empty range
      // 5 to 5 and must add nothing, although its line is nowhere near the junction.
      EXPECT_NEAR(PolylineLength(points), kHalfPi + 8, 1e-3);
      EXPECT_EQ(std::ranges::adjacent_find(points, PointsCoincide), points.end());
      // The last chord lies on the straight piece of length 8. Left alone it is a quarter of that
      // piece, 2; evened out it is 8 / 64 = 0.125, nearer to the short chords of the arc.
      EXPECT_NEAR(VectorDistance(points.back(), points.end()[-2]), equalize ? 0.125 : 2, 1e-12);
    }
  }
}

TEST(EdgeSamples, FollowTheEdgeAndStopAtTheBallsAskedFor) {
  const Tag edge = EdgeNear(MakeRectangle(1, 1), {0.5, 0, 0});
  const Tags ends = VerticesOf(edge);
  const Vector3 start = PositionOf(ends[0]), end = PositionOf(ends[1]);
  // The new line runs from end to start and the sense is false, so the edge still runs from start
  // to end. Samples taken in the curve's direction would come out reversed and fail below.
  SwapCurve(edge, MakeLine(end, start), /*sense=*/false);
  for (Tag vertex : ends) ForcePrecision(vertex, 0.3);

  // Each row gives the clipping mode and the gap expected at either end. The edge is 1 long and
  // the balls have radius 0.3, so clipping both ends still leaves 0.4 to sample.
  for (const auto& [clip, at_start, at_end] : {std::tuple(ClipEnds::kNone, 0.0, 0.0),
                                               {ClipEnds::kStart, 0.3, 0},
                                               {ClipEnds::kEnd, 0, 0.3},
                                               {ClipEnds::kBoth, 0.3, 0.3}}) {
    std::vector<Vector3> points;
    ASSERT_TRUE(SampleEdgePoints(edge, 1e-4, points, nullptr, false, clip));
    EXPECT_NEAR(VectorDistance(points.front(), start), at_start, 2e-8);
    EXPECT_NEAR(VectorDistance(points.back(), end), at_end, 2e-8);
  }
}

TEST(EdgeSamples, SpheresHoldWhatTheyAreOf) {
  Vector3 centre;
  double radius;
  ASSERT_TRUE(EdgeSampleSphere(EdgeNear(MakeRectangle(2, 1), {1, 0, 0}), centre, radius, 2));
  EXPECT_TRUE(PointsCoincide(centre, {1, 0, 0}));
  EXPECT_NEAR(radius, 1, 1e-12);

  const Tag sheet = MakeRectangle(8, 6);
  for (Tag vertex : VerticesOf(sheet)) ForcePrecision(vertex, 0.01);
  ASSERT_TRUE(FaceSetBoundingSphere(FacesOf(sheet), centre, radius));
  // Half the diagonal of an 8 by 6 rectangle is 5, and the vertex precision of 0.01 is added to
  // it.
  EXPECT_NEAR(radius, 5.01, 1e-9);
  EXPECT_FALSE(FaceSetBoundingSphere(FacesOf(MakeSphere(1)), centre, radius));
}

TEST(LoopSamples, LeaveOutTheBallsOfTolerantVertices) {
  const Tag sheet = MakeRectangle(1, 1);
  ForcePrecision(VertexNear(sheet, {}), 0.01);
  // The latest version keeps 5 per cent more than the vertex precision clear, 0.01 * 1.05 =
  // 0.0105; release 29 stops at the precision itself.
  for (const auto& [version, clearance] :
       {std::pair(kLatestVersion, 0.0105), {Release(29, 0), 0.01}}) {
    std::vector<Vector3> points;
    ASSERT_TRUE(SampleLoopPolyline(LoopsOf(sheet)[0], 1e-4, points, version, true));
    // The tolerant vertex is at the origin, so the sample with the least length is the one nearest
    // to it.
    EXPECT_NEAR(VectorLength(std::ranges::min(points, {}, VectorLength)), clearance, 1e-9);
  }
}

TEST(Deviation, OfACurveFromOneOrSeveral) {
  const Tag line = LineAtHeight(0), near = LineAtHeight(0.1), tied = LineAtHeight(-0.1);
  const Tags all = {LineAtHeight(0.3), near, tied};
  // Against a whole list the farthest member decides, here the line at height 0.3.
  EXPECT_NEAR(SampledDeviationFromList(line, {0, 1}, all, 5), 0.3, 1e-12);
  // The curve itself is left out of the list, which leaves nothing to compare with and gives 0.
  EXPECT_EQ(SampledDeviationFromOthers(line, {0, 1}, Tags{line}, 5), 0);
  EXPECT_EQ(SampledDeviationFromGeom(line, {0, 1}, kNullTag, 5), kDeviationUnknown);
  Tag best;
  // Two lines are equally near at 0.1, and the earlier one in the list wins.
  EXPECT_NEAR(SampledDeviationBestOfList(line, {0, 1}, all, 1, best, 5), 0.1, 1e-12);
  EXPECT_EQ(best, near);
  // Nothing lies within 0.05, and the result is 0 as for a perfect match. The null tag is what
  // tells the two apart.
  EXPECT_EQ(SampledDeviationBestOfList(line, {0, 1}, all, 0.05, best, 5), 0);
  EXPECT_EQ(best, kNullTag);

  const Tag circle = UnitCircle(), plane = MakePlane(FrameAt({0, 0, 1e-4}));
  // The plane is 1e-4 away. A tolerance short of that by 0.5e-8 still passes and one short by 2e-8
  // does not, so the slack lies between those two amounts.
  EXPECT_TRUE(IsCurveWithinGeom(circle, plane, 1e-4 - 0.5e-8));
  EXPECT_FALSE(IsCurveWithinGeom(circle, plane, 1e-4 - 2e-8));
  EXPECT_TRUE(IsCurveWithinCurvePiece(circle, {1, 2}, circle, {0.5, 2.5}, 1e-5));
  // Both pieces are on one circle, but the second starts at 1.5. The point at parameter 1 is then
  // about 0.49 from the nearest point of the piece.
  EXPECT_FALSE(IsCurveWithinCurvePiece(circle, {1, 2}, circle, {1.5, 2.5}, 1e-5));
}

TEST(Deviation, OfAGridOnASurface) {
  const Tag plane = MakePlane(FrameAt({})), line = MakeLine({0, 0, 0}, {1, 1, 0});
  const UVBox box(0, 0, 1, 3);
  double u, v;
  // A grid point (u, v) is |u - v| / sqrt(2) from the line x = y, which is greatest at the corner
  // (0, 3).
  EXPECT_NEAR(SurfaceGridDeviationPeak(plane, line, 3, 4, &box, u, v), 3 / std::sqrt(2), 1e-12);
  EXPECT_EQ(Vector2(u, v), Vector2(0, 3));
  EXPECT_NEAR(SurfaceToSurfaceDeviation(plane, MakePlane(FrameAt({0, 0, 0.2})), 0, &box), 0.2,
              1e-12);
}

std::vector<int> OrientationsOf(Tag face, int version = kLatestVersion) {
  std::vector<int> orientations;
  for (Tag loop : LoopsOf(face))
    EXPECT_TRUE(LoopOrientationInUV(FinsOf(loop), version, orientations.emplace_back()));
  return orientations;
}

TEST(LoopOrientation, TellsOuterFromInnerAndWrappingLoops) {
  const Tag block = MakeDrilledBlock(1, 0.2);
  // The two end faces look in opposite directions but give the same pair, since orientation is
  // judged relative to the face. The order of the loops is left open.
  for (double z : {0, 1}) {
    EXPECT_THAT(OrientationsOf(FaceAt(block, {0.1, 0.1, z})),
                UnorderedElementsAre(kLoopCounterClockwise, kLoopClockwise));
  }
  EXPECT_THAT(OrientationsOf(FacesOf(block).back()),
              UnorderedElementsAre(kLoopWrapsForwards, kLoopWrapsBackwards));
  const Tag face = FacesOf(MakeRectangle(1, 1))[0];
  FlipFaceSense(face);
  EXPECT_THAT(OrientationsOf(face), ElementsAre(kLoopClockwise));
}

TEST(LoopOrientation, LeavesOutThePoles) {
  const QK_SPHERE_sf_t form{FrameAt({}), 1};
  Tag sphere;
  ASSERT_OK(QK_SPHERE_create(&form, &sphere));
  for (int version : {Release(27, 0), kLatestVersion}) {
    // The first sample is a pole of the sphere, where u has no single value. It is dropped, and
    // the two points on the equator remain.
    std::vector<Vector3> samples = {{0, 0, 1}, {0.8, 0.6, 0}, {0.6, 0.8, 0}};
    std::vector<Vector2> uvs;
    int wraps[2];
    ASSERT_TRUE(ParameteriseLoopSamples(sphere, samples, uvs, wraps, version));
    EXPECT_EQ(uvs.size(), 2);
    // With the pole alone no usable sample is left, so the call fails.
    samples = {{0, 0, 1}};
    EXPECT_FALSE(ParameteriseLoopSamples(sphere, samples, uvs, wraps, version));
  }
}

}  // namespace
}  // namespace qmr
