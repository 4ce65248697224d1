/*
 * Samples known shapes with slight noise, starts each fit from a guess that is a little off, and
 * checks that the shape is recovered. The Fits fixture draws a centre and axis for each placement,
 * and its samplers and expectations work relative to them. Parameters a fit must hold are compared
 * exactly, free ones within kAccuracy. The tests outside the fixture use exact points for what
 * noise would hide: failed fits, held axes, seams and degenerate input.
 */
#include "core/simplify/fit/circle_fit.h"
#include "core/simplify/fit/curve_on_surface_fit.h"
#include "core/simplify/fit/plane_fit.h"
#include "core/simplify/fit/surface_fit.h"
#include "tests/support/operation.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

using Points = std::vector<Vector3>;

constexpr double kNoise = 1e-6;
// Fitted parameters may be further off than the samples, since partial arcs and patches magnify
// the noise, so they get thirty times its size.
constexpr double kAccuracy = 30 * kNoise;

// Noisy samples of shapes about a random axis, and first guesses that are a few percent off.
class Fits : public testing::TestWithParam<int> {
 protected:
  // Instance n keeps the last of n + 1 draws, so the placements differ even if the generator
  // starts from the same state. Instance 0 has exactly the z axis, the others a random one.
  Fits() {
    for (int i = 0; i <= GetParam(); ++i) {
      centre_ = random_.Within(5);
      axis_ = GetParam() == 0 ? Vector3{0, 0, 1} : random_.Direction();
    }
  }

  Vector3 Outward(double angle) const {
    return VectorRotateAboutAxis(VectorPerpendicular(axis_), axis_, angle);
  }
  // Cylindrical coordinates about the random axis. Angle zero is whichever perpendicular
  // VectorPerpendicular picks, so expectations should be built with At and Outward as well.
  Vector3 At(double radius, double height, double angle) const {
    return centre_ + radius * Outward(angle) + height * axis_;
  }

  // Samples a function of two parameters, each from 0 to 1.
  Points Sample(auto shape) {
    Points points(120);
    for (Vector3& p : points)
      p = shape(random_.Between(0, 1), random_.Between(0, 1)) + random_.Within(kNoise);
    return points;
  }
  Points Cylinder(double radius) {
    return Sample([&](double s, double t) { return At(radius, 2 * s, 2 * t); });
  }
  // The apex is at centre_ and the samples lie at heights 1 to 3 along the positive axis, which
  // fixes the direction the cone opens.
  Points Cone(double half_angle) {
    return Sample([&](double s, double t) {
      return At((1 + 2 * s) * std::tan(half_angle), 1 + 2 * s, 3 * t);
    });
  }
  // Covers the tube from -1 to 2 radians and the turn from 0 to 3, so the fits see a patch and not
  // a whole torus.
  Points Torus(double major, double minor) {
    return Sample([&](double s, double t) {
      return At(major + minor * std::cos(3 * s - 1), minor * std::sin(3 * s - 1), 3 * t);
    });
  }

  Vector3 Near(const Vector3& p) { return p + random_.Within(0.05); }
  Vector3 Roughly(const Vector3& direction) { return VectorUnit(Near(direction)); }

  void ExpectCloseFit() const {
    EXPECT_LT(error_.max_error, 3 * kNoise);
    // The lower bound catches a fit that reports no error at all: noisy samples cannot lie on the
    // shape that well.
    EXPECT_GT(error_.mean_error, kNoise / 10);
    EXPECT_LT(error_.mean_error, error_.max_error);
  }

  static void ExpectCircle(const FittedCircle& circle, const Vector3& centre, const Vector3& axis,
                           double radius) {
    EXPECT_THAT(circle.centre, IsAt(centre, kAccuracy));
    EXPECT_THAT(circle.axis, IsAlong(axis, kAccuracy));
    EXPECT_NEAR(circle.radius, radius, kAccuracy);
    EXPECT_LT(circle.max_error, 3 * kNoise);
  }

  RandomInput random_;
  Vector3 centre_, axis_;
  FitError error_;
};

INSTANTIATE_TEST_SUITE_P(Placement, Fits, testing::Range(0, 4));

TEST_P(Fits, PlaneAndLine) {
  Vector3 point, direction;
  std::array<double, 3> spread;
  ASSERT_TRUE(FitPlane(Sample([&](double s, double t) { return At(s, 0, t); }), point, direction,
                       error_, &spread));
  EXPECT_THAT(direction, IsAlong(axis_, kAccuracy));
  // The samples form a sector about a unit long, somewhat less wide and as thick as the noise, so
  // the three spreads differ and must come in descending order.
  EXPECT_TRUE(spread[0] > spread[1] && spread[1] > spread[2]);
  ExpectCloseFit();

  double distance = 0;
  ASSERT_TRUE(FitPrincipalLine(Sample([&](double s, double) { return At(0, s, 0); }), point,
                               direction, &distance, true));
  EXPECT_THAT(direction, IsAlong(axis_, kAccuracy));
  EXPECT_LT(distance, 3 * kNoise);
}

// Flags that are 0 start from the true value and multiply the tolerance to zero, so a held
// parameter must come back unchanged to the last bit. Free ones start a few percent off; the
// radius starts at 2.3 for 2.
TEST_P(Fits, CylinderVariesOnlyWhatIsFree) {
  const Points points = Cylinder(2);
  for (const CylinderFreedom free :
       {CylinderFreedom{1, 1, 1}, {1, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}}) {
    Vector3 point = free.position ? Near(centre_) : centre_,
            direction = free.direction ? Roughly(axis_) : axis_;
    double radius = free.radius ? 2.3 : 2;
    ASSERT_TRUE(FitCylinderConstrained(points, free, point, direction, radius, error_));
    // A point anywhere along the axis describes the same cylinder, so only its offset across the
    // axis is checked.
    EXPECT_THAT(VectorCross(point - centre_, axis_), IsAt({}, free.position * kAccuracy));
    EXPECT_THAT(direction, IsAt(axis_, free.direction * kAccuracy));
    EXPECT_NEAR(radius, 2, free.radius * kAccuracy);
    ExpectCloseFit();
  }
}

TEST_P(Fits, SphereVariesOnlyWhatIsFree) {
  const Points points =
      Sample([&](double s, double t) { return At(2 * std::cos(s), 2 * std::sin(s), 3 * t); });
  // The same scheme as for the cylinder: a held centre or radius must come back exactly.
  for (const SphereFreedom free : {SphereFreedom{1, 1}, {1, 0}, {0, 1}}) {
    Vector3 centre = free.centre ? Near(centre_) : centre_;
    double radius = free.radius ? 1.5 : 2;
    ASSERT_TRUE(FitSphereConstrained(points, free, centre, radius, error_));
    EXPECT_THAT(centre, IsAt(centre_, free.centre * kAccuracy));
    EXPECT_NEAR(radius, 2, free.radius * kAccuracy);
    ExpectCloseFit();
  }
}

TEST_P(Fits, ConeOpensTowardsItsPointsWhicheverWayTheGuessFaces) {
  const Points points = Cone(0.5);
  for (const bool axis_given : {false, true}) {
    for (const double sense : {1, -1}) {
      Vector3 apex = Near(centre_), direction = Roughly(sense * axis_);
      double half_angle = 0.4;
      // With the guess reversed, its apex is moved to about height 4, beyond the samples at 1 to
      // 3, and looks back at them. The fit has to turn right round to reach the apex at centre_.
      if (sense < 0) apex += 4 * axis_;
      ASSERT_TRUE(axis_given ? FitConeAboutAxis(points, At(0, 9, 0), axis_, apex, direction,
                                                half_angle, error_)
                             : FitCone(points, apex, direction, half_angle, error_));
      EXPECT_THAT(apex, IsAt(centre_, kAccuracy));
      // Compared by position and not just by line, so a cone that opens the wrong way fails.
      EXPECT_THAT(direction, IsAt(axis_, kAccuracy));
      EXPECT_NEAR(half_angle, 0.5, kAccuracy);
      ExpectCloseFit();
    }
  }
}

// The axis is given, so the cone comes back about it exactly, whichever way the guess faces.
TEST(FitConeAboutAxis, KeepsTheGivenAxisExactly) {
  const Vector3 axis{0, 0, 1}, across = VectorPerpendicular(axis);
  Points points;
  // Twelve exact points, three at each height from 1 to 4 and spread by angle, with the apex at
  // the origin. Without noise the apex and half angle can be held to 1e-9.
  for (int i = 0; i < 12; ++i) {
    const double height = 1 + i % 4, angle = i;
    points.push_back(height * axis +
                     height * std::tan(0.5) * VectorRotateAboutAxis(across, axis, angle));
  }
  for (const double sense : {1, -1}) {
    Vector3 apex = 0.2 * axis, direction = sense * axis;
    double half_angle = 0.4;
    FitError error;
    ASSERT_TRUE(FitConeAboutAxis(points, -axis, axis, apex, direction, half_angle, error));
    // Exact equality: the direction must be the given axis itself, also when the guess faced away
    // from it.
    EXPECT_EQ(direction, axis) << sense;
    EXPECT_THAT(apex, IsAt({}, 1e-9));
    EXPECT_NEAR(half_angle, 0.5, 1e-9);
  }
}

TEST_P(Fits, TorusVariesOnlyWhatIsFree) {
  const Points points = Torus(3, 1);
  for (const TorusFreedom free :
       {TorusFreedom{1, 1, 1}, {1, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}}) {
    Vector3 centre = free.centre ? Near(centre_) : centre_,
            axis = free.axis ? Roughly(axis_) : axis_;
    double major = free.radii ? 2.8 : 3, minor = free.radii ? 1.1 : 1;
    ASSERT_TRUE(FitTorusConstrained(points, free, centre, axis, major, minor, error_));
    EXPECT_THAT(centre, IsAt(centre_, free.centre * kAccuracy));
    EXPECT_THAT(axis, IsAt(axis_, free.axis * kAccuracy));
    // The two radii are packed into a vector so that one matcher covers both; when held they must
    // be exactly 3 and 1.
    EXPECT_THAT(Vector3(major, minor, 0), IsAt({3, 1, 0}, free.radii * kAccuracy));
    ExpectCloseFit();
  }
}

TEST_P(Fits, TorusAboutAnAxisAndOfOneRadius) {
  Vector3 centre = Near(centre_), axis;
  double major = 2.8, minor = 1.1;
  ASSERT_TRUE(
      FitTorusAboutAxis(Torus(3, 1), At(0, 9, 0), axis_, centre, axis, major, minor, error_));
  // The torus's centre, axis and major radius are checked as if they were a circle, which reuses
  // ExpectCircle and its bound on the error.
  ExpectCircle({centre, axis, major, error_.max_error}, centre_, axis_, 3);
  // The axis variable was passed in unset, so this shows that the fit fills it with the given
  // axis, bit for bit.
  EXPECT_EQ(axis, axis_);
  EXPECT_NEAR(minor, 1, kAccuracy);

  // Here one radius serves as both major and minor, so the tube just reaches the axis. The guess
  // is 2.2 for a true 2.
  centre = Near(centre_), axis = Roughly(axis_), major = 2.2;
  ASSERT_TRUE(FitTorusEqualRadii(Torus(2, 2), centre, axis, major, error_));
  ExpectCircle({centre, axis, major, error_.max_error}, centre_, axis_, 2);
}

TEST_P(Fits, CircleInSpace) {
  const Points arc = Sample([&](double s, double) { return At(2, 0, 2 * s); });
  // A request for the latest behaviour counts as older than any release here.
  for (const int version : {Release(28, 0), kLatestVersion, kNewestRelease}) {
    const support::ScopedOperation operation(version);
    FittedCircle circle;
    ASSERT_TRUE(FitSpaceCircle(arc, circle.centre, circle.axis, circle.radius, circle.max_error));
    ExpectCircle(circle, centre_, axis_, 2);

    // Only the older estimate refuses a circle larger than any model.
    const Points flat_arc = {At(2e3, 0, 0), At(2e3, 0, 0.1), At(2e3, 0, 0.2), At(2e3, 0, 0.3)};
    // The points lie exactly on an arc of radius 2000, so no noise can be the reason for refusing
    // them; the outcome depends on the version alone.
    EXPECT_EQ(FitSpaceCircle(flat_arc, circle.centre, circle.axis, circle.radius, circle.max_error),
              version == kNewestRelease)
        << version;
  }
}

// One ring of radius 4 at height 3 lies on all three hosts: the sphere since 3, 4 and 5 make a
// right triangle, the torus since the ring is 4 inside its major radius 8 and 3 up, hence 5 from
// the tube's centre, and the cone since its radius 1 grows by 1 per unit of height.
TEST_P(Fits, CurvesStayOnTheirSurfaces) {
  const Points ring = Sample([&](double s, double) { return At(4, 3, 2 * s); });
  const FittedCircle guess{Near(At(0, 3, 0)), Roughly(-axis_), 3.9};
  FittedCircle circle;
  ASSERT_TRUE(FitCircleOnSphere(ring, {centre_, 5}, guess, circle));
  ExpectCircle(circle, At(0, 3, 0), axis_, 4);
  ASSERT_TRUE(FitCircleOnTorus(ring, {centre_, axis_, 8, 5}, guess, circle));
  ExpectCircle(circle, At(0, 3, 0), axis_, 4);
  const HostCone cone{centre_, axis_, 1, kPi / 4};
  ASSERT_TRUE(FitCircleOnCone(ring, cone, circle));
  ExpectCircle(circle, At(0, 3, 0), axis_, 4);

  const Points tube =
      Sample([&](double s, double) { return At(3 + std::cos(2 * s), std::sin(2 * s), 1); });
  // A circle of the tube lies in a plane through the torus's axis, so its own axis is the outward
  // direction turned a further quarter turn.
  ASSERT_TRUE(FitCircleOnTorus(tube, {centre_, axis_, 3, 1},
                               {Near(At(3, 0, 1)), Roughly(Outward(1 + kHalfPi)), 1}, circle));
  ExpectCircle(circle, At(3, 0, 1), Outward(1 + kHalfPi), 1);

  FittedLine line;
  // The fitted point keeps the guess's height of 0.5, where the cone's radius is 1.5, while the
  // angle is corrected from 2.2 to 2. The direction rises as fast as it moves outward, hence the
  // sum of two unit vectors.
  ASSERT_TRUE(FitLineOnCone(Sample([&](double s, double) { return At(1 + s, s, 2); }), cone,
                            At(1.4, 0.5, 2.2), line));
  EXPECT_THAT(line.point, IsAt(At(1.5, 0.5, 2), kAccuracy));
  EXPECT_THAT(line.direction, IsAt(VectorUnit(Outward(2) + axis_), kAccuracy));
}

// With the axis held, the radius is fitted about that axis as it was given, in the caller's
// coordinates, so points exactly on the cylinder leave no error.
TEST(ConstrainedFit, MeasuresFromTheGivenAxis) {
  Points points;
  // The centroid is at x = 0.5, away from the given point, so exact comparison of the point would
  // show rounding left by working about another origin.
  for (const double t : {-1.0, 0.5, 2.0}) {
    for (const Vector3& across : {Vector3{0, 2, 0}, {0, 0, 2}, {0, -2, 0}, {0, 0, -2}})
      points.push_back(Vector3{t, 0, 0} + across);
  }
  Vector3 point{}, direction{1, 0, 0};
  double radius = 1;
  FitError error;
  ASSERT_TRUE(
      FitCylinderConstrained(points, {false, false, true}, point, direction, radius, error));
  EXPECT_EQ(std::tuple(point, direction), std::tuple(Vector3{}, Vector3{1, 0, 0}));
  EXPECT_NEAR(radius, 2, 1e-12);
  // Each point is exactly 2 from the axis, so the reported error must equal whatever the fitted
  // radius misses by, without any tolerance.
  EXPECT_EQ(error.max_error, std::abs(radius - 2));
}

TEST(FailedFit, ZeroesOnlyWhatItWouldHaveFitted) {
  const Points two = {{1, 0, 0}, {0, 1, 0}};
  Vector3 centre{1, 1, 1}, axis{0, 0, 1};
  double major = 3, minor = 1;
  FitError error{7, 7};
  // This call leaves the error at 7 and the centre as it was. The next comparison shows that the
  // axis and radii were untouched as well.
  EXPECT_FALSE(FitTorusConstrained(two, {false, true, true}, centre, axis, major, minor, error));
  EXPECT_EQ(std::tuple(centre, error.max_error), std::tuple(Vector3(1, 1, 1), 7));
  // With just the centre free, the centre is zeroed and the error becomes kUnfitted, while the
  // held axis and radii keep their values.
  EXPECT_FALSE(FitTorusConstrained(two, {true, false, false}, centre, axis, major, minor, error));
  EXPECT_EQ(std::tuple(centre, axis, major, minor, error.max_error),
            std::tuple(Vector3(), Vector3(0, 0, 1), 3, 1, kUnfitted));

  // Four points cannot fix the five numbers of a cylinder.
  const Points four = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 1}, {0, -1, 1}};
  // Point, axis and radius all start nonzero, so the zeros expected after the failure cannot be
  // leftovers.
  Vector3 point{0, 0, 0.5};
  double radius = 1;
  EXPECT_FALSE(FitCylinder(four, point, axis, radius, error));
  EXPECT_EQ(std::tuple(point, axis, radius, error.max_error, error.mean_error),
            std::tuple(Vector3(), Vector3(), 0, kUnfitted, kUnfitted));
}

TEST(FailedFit, IsNotPassedOffAsAPerfectOne) {
  Points points = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}};
  Vector3 centre, normal;
  // The points do lie on the unit sphere, but the starting radius is not a number. Comparisons
  // with NaN are false, so an error test written the wrong way round could let it through as a
  // success.
  double radius = std::nan(""), distance = 0;
  FitError error;
  EXPECT_FALSE(FitSphere(points, centre, radius, error));

  // Puts the points in a row at x = 0 to 4, through which no circle passes. The distance was 0,
  // which would read as a perfect fit if the failure left it there.
  for (int i = 0; Vector3 & p : points) p = {1.0 * i++, 0, 0};
  EXPECT_FALSE(FitSpaceCircle(points, centre, normal, radius, distance));
  EXPECT_EQ(distance, kUnfitted);
}

TEST(FitLineToPoints, WorksInThePlaneAndRefusesAPolylineWithoutLengthThere) {
  Vector3 point, direction;
  double deviation = 0;
  for (const Vector3& along : {Vector3{1, 0, 0}, {0, 1, 0}, {0.6, 0.8, 0}, {0.8, -0.6, 0}}) {
    const Vector3 start{1, 2, 1};
    // The segments have lengths 1 and 3, so the middle by length is 2 along; the plain mean of the
    // vertices would be 1.67. Height is dropped from the line but not from the deviation, which is
    // the 1 by which the points sit above the plane.
    ASSERT_TRUE(FitLineToPoints(Points{start, start + along, start + 4 * along}, point, direction,
                                deviation, true));
    EXPECT_THAT(point, IsAt(Vector3{1, 2, 0} + 2 * along));
    EXPECT_THAT(direction, IsAlong(along));
    EXPECT_NEAR(deviation, 1, 1e-12);
  }
  // The three points are stacked at one place in the plane, so there is length in space but none
  // to fit in the plane.
  EXPECT_FALSE(
      FitLineToPoints(Points{{1, 2, 0}, {1, 2, 1}, {1, 2, 2}}, point, direction, deviation, true));
  EXPECT_EQ(std::tuple(point, direction, deviation), std::tuple(Vector3(), Vector3(), kUnfitted));
}

// Too few points fit nothing; two give their own line in space; a spread with no longer way in the
// plane gives the second axis.
TEST(FitLineToPoints, HandlesFewAndSymmetricPoints) {
  // Two points give the first as the line's point, and a direction with its z kept: (3, 4, 5) over
  // the root of 50. The square spreads equally along x and y, so the second axis is taken through
  // (1, 1), with the corners 1 away, both as loose points and as a closed polyline.
  const struct {
    Points points;
    bool as_polyline, fitted;
    Vector3 point, direction;
    double deviation;
  } kCases[] = {
      {{}, true, false, {}, {}, kUnfitted},
      {{{1, 2, 3}}, true, false, {}, {}, kUnfitted},
      {{{1, 2, 3}, {4, 6, 3}}, true, true, {1, 2, 3}, {0.6, 0.8, 0}, 0},
      {{{0, 0, 0}, {3, 4, 5}}, false, true, {}, Vector3{3, 4, 5} / std::sqrt(50.0), 0},
      {{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, false, true, {1, 1, 0}, {0, 1, 0}, 1},
      {{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}},
       true,
       true,
       {1, 1, 0},
       {0, 1, 0},
       1},
  };
  for (const auto& c : kCases) {
    // The outputs start at 7 so that a case which leaves one unset cannot pass.
    Vector3 point{7, 7, 7}, direction{7, 7, 7};
    double deviation = 7;
    EXPECT_EQ(FitLineToPoints(c.points, point, direction, deviation, c.as_polyline), c.fitted);
    EXPECT_THAT(point, IsAt(c.point));
    EXPECT_THAT(direction, IsAt(c.direction));
    EXPECT_NEAR(deviation, c.deviation, 1e-12);
  }
}

// An axis at 60 degrees to the torus's is taken for a circle of the tube.
TEST(FitCircleOnTorus, TakesAnAxisHalfwayForACircleOfTheTube) {
  const HostTorus torus{{}, {0, 0, 1}, 3, 1};
  Points tube;
  for (int i = 0; i < 8; ++i) tube.push_back(Vector3{3 + std::cos(0.3 * i), 0, std::sin(0.3 * i)});
  FittedCircle circle;
  // The guessed axis has a dot product of 0.5 with the torus's, right at 60 degrees. The samples
  // lie in the plane y = 0, so their true axis is y, at right angles to the guess, and the fit
  // must still find centre and radius.
  ASSERT_TRUE(FitCircleOnTorus(tube, torus, {{3, 0, 0}, {std::sqrt(0.75), 0, 0.5}, 1}, circle));
  EXPECT_THAT(circle.centre, IsAt({3, 0, 0}, 1e-9));
  EXPECT_NEAR(circle.radius, 1, 1e-12);
  EXPECT_LT(circle.max_error, 1e-9);
}

TEST(FitLineOnCylinder, AveragesAnglesAcrossTheSeam) {
  FittedLine line;
  // Samples hold angle and height. The plain mean of 2 pi - 0.2 and 0.2 is pi, on the far side at
  // x = -2; across the seam it is 0, giving (2, 0) at the mean height of 2.
  FitLineOnCylinder(Points{{kTwoPi - 0.2, 1, 0}, {0.2, 3, 0}}, {{}, {0, 0, 1}, {1, 0, 0}, 2}, line);
  EXPECT_THAT(line.point, IsAt({2, 0, 2}));
  // Each sample is 0.2 radians from the line, and on radius 2 that is a chord of 2 * 2 * sin(0.1),
  // about 0.4. The error is the straight distance, not the arc.
  EXPECT_NEAR(line.max_error, 4 * std::sin(0.1), 1e-12);
}

}  // namespace
}  // namespace qmr
