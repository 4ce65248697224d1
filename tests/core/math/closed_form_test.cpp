#include "core/math/geometry/circle.h"
#include "core/math/geometry/linear.h"
#include "core/math/geometry/polyline.h"
#include "core/math/geometry/quadric.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

using Points = std::vector<Vector3>;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

constexpr Vector3 kOrigin, kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

// Runs an intersection whose last arguments are two points and their count.
Points Meet(auto intersect, auto... arguments) {
  Points points(2);
  int count = -1;
  const bool met = intersect(arguments..., points[0], points[1], count);
  EXPECT_EQ(met, count > 0);
  points.resize(count);
  return points;
}

TEST(Linear, SegmentDistanceAndCapsuleAgreeWithSampling) {
  constexpr int kSamples = 200;
  RandomInput random;
  for (int trial = 0; trial < 300; ++trial) {
    const Segment a{random.Within(1), random.Within(1)};
    const Vector3 start = random.Within(1);
    const Segment b{start, trial % 10 ? random.Within(1) : start + 0.7 * (a.end - a.start)};
    double s = 0, t = 0;
    const double distance = SegmentSegmentDistance(a, b, &s, &t);
    EXPECT_NEAR(VectorDistance(a.start + s * VectorUnit(a.end - a.start),
                               b.start + t * VectorUnit(b.end - b.start)),
                distance, 1e-12);

    const double radius = 0.6;
    Interval inside;
    const bool enters = SegmentRangeInCapsule(a, radius, b, inside);
    ASSERT_EQ(enters, distance <= radius);
    for (int i = 0; i <= kSamples; ++i) {
      const double fraction = double(i) / kSamples;
      const double sampled = PointSegmentDistance(Lerp(b.start, b.end, fraction), a);
      ASSERT_GE(sampled, distance - 1e-12);
      ASSERT_EQ(enters && inside.Contains(fraction), sampled <= radius) << trial;
    }
  }
}

TEST(Linear, LinesAndPlanes) {
  Vector3 p, q;
  bool parallel = false;
  EXPECT_EQ(LineLineClosestPoints({5, 0, 0}, 2 * kX, {1, 3, 1}, 3 * kY, p, q, parallel), 1);
  EXPECT_THAT((Points{p, q}), ElementsAre(IsAt({1, 0, 0}), IsAt({1, 0, 1})));
  EXPECT_TRUE(LineLineIntersect(kX, kX, kOrigin, -kX, p, parallel) && parallel);
  EXPECT_FALSE(LineLineIntersect(kY, kX, kOrigin, kZ, p, parallel));

  EXPECT_TRUE(LinePlaneIntersect(kOrigin, VectorUnit({1, 0, 1}), 2 * kZ, kZ, p, parallel));
  EXPECT_THAT(p, IsAt({2, 0, 2}));
  EXPECT_TRUE(LinePlaneIntersect(kY, kX, kOrigin, kZ, p, parallel) && parallel);
  EXPECT_FALSE(LinePlaneIntersect(kZ, kX, kOrigin, kZ, p, parallel));

  ASSERT_TRUE(PlanePlaneIntersect(kX, kX, 2 * kY, kY, p, q));
  EXPECT_THAT((Points{p, q}), ElementsAre(IsAt({1, 2, 0}), IsAt(kZ)));
  EXPECT_FALSE(PlanePlaneIntersect(kX, kX, kY, -kX, p, q));
}

TEST(Circle, MeetsLines) {
  const auto line = [](Vector3 p, Vector3 direction) {
    return Meet(LineSpaceCircleIntersect, p, direction, kOrigin, kZ, 5.0);
  };
  EXPECT_THAT(line({9, 3, 0}, kX), ElementsAre(IsAt({4, 3, 0}), IsAt({-4, 3, 0})));
  EXPECT_THAT(line({9, 5 + 4e-9, 0}, kX), ElementsAre(IsAt({0, 5 + 2e-9, 0})));
  EXPECT_THAT(line({3, 4, 7}, kZ), ElementsAre(IsAt({3, 4, 0})));
  EXPECT_THAT(line({9, 6, 0}, kX), IsEmpty());
  EXPECT_THAT(line({9, 3, 1}, kX), IsEmpty());
  EXPECT_THAT(line({3, 3, 7}, kZ), IsEmpty());
}

TEST(Circle, MeetsCircles) {
  const auto circle = [](Vector3 centre, Vector3 normal, double radius) {
    return Meet(SpaceCircleCircleIntersect, kOrigin, kZ, 5.0, centre, normal, radius);
  };
  EXPECT_THAT(circle(8 * kX, kZ, 5), ElementsAre(IsAt({4, 3, 0}), IsAt({4, -3, 0})));
  EXPECT_THAT(circle(7 * kX, kZ, 2), ElementsAre(IsAt(5 * kX)));
  EXPECT_THAT(circle(3 * kX, kZ, 2), ElementsAre(IsAt(5 * kX)));
  EXPECT_THAT(circle(3 * kX, kZ, 8), ElementsAre(IsAt(-5 * kX)));
  EXPECT_THAT(circle({4, 0, 4}, kX, 5), UnorderedElementsAre(IsAt({4, 3, 0}), IsAt({4, -3, 0})));
  EXPECT_THAT(circle({5, 0, 2}, kX, 2), ElementsAre(IsAt(5 * kX)));
  EXPECT_THAT(circle(8 * kX, -kZ, 5), IsEmpty());
  EXPECT_THAT(circle(kOrigin, kZ, 5), IsEmpty());
  EXPECT_THAT(circle(kX, kZ, 1), IsEmpty());
  EXPECT_THAT(circle({4, 0, 4}, kX, 6), IsEmpty());
}

TEST(Circle, MeetsPlanes) {
  const auto plane = [](Vector3 origin, Vector3 normal) {
    bool coplanar = true;
    Points points(2);
    int count = -1;
    const bool met =
        CirclePlaneIntersect(kOrigin, kZ, 5, origin, normal, points[0], points[1], count, coplanar);
    EXPECT_EQ(met, count > 0);
    points.resize(count);
    return std::pair(points, coplanar);
  };
  EXPECT_THAT(plane(4 * kX, kX).first, UnorderedElementsAre(IsAt({4, 3, 0}), IsAt({4, -3, 0})));
  EXPECT_THAT(plane(5 * kX, kX).first, ElementsAre(IsAt(5 * kX)));
  EXPECT_EQ(plane(kOrigin, kZ), std::pair(Points{}, true));
  EXPECT_EQ(plane(kZ, kZ), std::pair(Points{}, false));
  // A miss is judged on the height along the normal as given, before it is scaled to a distance.
  EXPECT_EQ(plane({5 + 7e-9, 0, 0}, 2 * kX), std::pair(Points{}, false));
}

TEST(Circle, TangentsAndThreePoints) {
  Vector3 a, b;
  ASSERT_TRUE(CircleTangentsFromPoint(5 * kX, kOrigin, kZ, 3, a, b));
  EXPECT_THAT((Points{a, b}), ElementsAre(IsAt({-0.8, 0.6, 0}), IsAt({-0.8, -0.6, 0})));
  EXPECT_FALSE(CircleTangentsFromPoint(3 * kX, kOrigin, kZ, 3, a, b));

  double radius = 0;
  ASSERT_TRUE(CircleThroughThreePoints(kOrigin, 2 * kX, 2 * kY, a, radius, &b));
  EXPECT_THAT((Points{a, b}), ElementsAre(IsAt({1, 1, 0}), IsAt(kZ)));
  EXPECT_DOUBLE_EQ(radius, std::sqrt(2));
  EXPECT_FALSE(CircleThroughThreePoints(kOrigin, kX, 3 * kX, a, radius));
}

TEST(Quadric, CrossingsAndNearestPoints) {
  Vector3 p, q;
  ASSERT_TRUE(LineCylinderIntersect({0, 3, 0}, VectorUnit({1, 0, 1}), kOrigin, kZ, 5, p, q));
  EXPECT_THAT((Points{p, q}), ElementsAre(IsAt({-4, 3, -4}), IsAt({4, 3, 4})));
  ASSERT_TRUE(SegmentSphereCrossing({9, 3, 0}, {-1, 3, 0}, kOrigin, 5, p));
  EXPECT_THAT(p, IsAt({4, 3, 0}));
  EXPECT_FALSE(SegmentSphereCrossing({9, 3, 0}, {-9, 3, 0}, kOrigin, 5, p));

  ASSERT_TRUE(ClosestPointOnCone(2 * kX, kOrigin, kZ, kPi / 4, p));
  EXPECT_THAT(p, IsAt({1, 0, 1}));
  ASSERT_TRUE(ClosestPointOnCone({1, 0, -2}, kOrigin, kZ, kPi / 4, p));
  EXPECT_EQ(p, kOrigin);
  EXPECT_FALSE(ClosestPointOnCone(kZ, kOrigin, kZ, kPi / 4, p));
}

TEST(Quadric, BoundingSpheresGrowInPlace) {
  Vector3 centre;
  double radius = 1;
  EXPECT_FALSE(SphereGrowToPoint(centre, radius, 0.5 * kX));
  ASSERT_TRUE(SphereGrowToPoint(centre, radius, 3 * kX));
  EXPECT_EQ(std::pair(centre, radius), std::pair(kX, 2.0));
  ASSERT_TRUE(SphereEnclosingTwoSpheres(centre, radius, kOrigin, 0.5, centre, radius));
  EXPECT_EQ(std::pair(centre, radius), std::pair(kX, 2.0));
  EXPECT_EQ(EnclosingRadiusOfTwoSpheres(centre, radius, 6 * kX, 1), 4);
  ASSERT_TRUE(SphereEnclosingTwoSpheres(centre, radius, 6 * kX, 1, centre, radius));
  EXPECT_THAT(centre, IsAt(3 * kX));
  EXPECT_FALSE(SphereEnclosingTwoSpheres(centre, radius, kX, -1, centre, radius));
  EXPECT_EQ(std::pair(centre, radius), std::pair(kOrigin, 0.0));
}

TEST(Polyline, ParametersDistancesAndDeviation) {
  const Points bend = {kOrigin, 2 * kX, {2, 4, 0}};
  Vector3 point;
  double x = 0, mean = 0;
  EXPECT_EQ(PointPolylineDistance({3, 1, 0}, bend, &x), 1);
  ASSERT_TRUE(PolylinePointAt(bend, x, point));
  EXPECT_EQ(point, Vector3(2, 1, 0));
  for (const auto& [end, at] :
       {std::pair(-5e-12, kOrigin), {-1e-11, kOrigin}, {2 + 1e-11, {2, 4, 0}}}) {
    ASSERT_TRUE(PolylinePointAt(bend, end, point)) << end;
    EXPECT_EQ(point, at);
  }
  EXPECT_FALSE(PolylinePointAt(bend, 2 + 2e-11, point));
  EXPECT_FALSE(PolylinePointAt({}, 0, point));

  const Points overshooting = {{-9, 0, 1}, {1, 0, 1}, {2, 0, 1}, {2, 2, 3}};
  EXPECT_EQ(PolylineDeviation(bend, overshooting, &mean), 3);
  EXPECT_EQ(mean, 1.5);
}

TEST(Polyline, CubicPieces) {
  const std::array control = {kOrigin, kX, kX + kY, kZ};
  const Vector3 difference =
      CubicBezierPoint(control, 0.3 + 1e-6) - CubicBezierPoint(control, 0.3 - 1e-6);
  EXPECT_THAT(CubicBezierDerivative(control, 0.3), IsAt(difference / 2e-6, 1e-8));
  const double arc = 0.3;
  EXPECT_NEAR(HermiteLengthEstimate(kX, kY, VectorRotateAboutAxis(kX, kZ, arc),
                                    VectorRotateAboutAxis(kY, kZ, arc)),
              arc, 1e-5);
}

}  // namespace
}  // namespace qmr
