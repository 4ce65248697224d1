// What holds for every class of surface.
#include <algorithm>

#include "qdkernel/geom/cell.h"
#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/measure/close_box.h"
#include "qdkernel/geom/measure/coincidence.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"
#include "tests/qdkernel/geom/specimens.h"

namespace qk::specimens {
namespace {

// Holds each surface from Surfaces() against finite differences, grids of points and its own
// evaluations. The fixture takes one specimen from GetParam and its Usable box, and the tests draw
// parts, points and offsets from the dice. Global searches are compared with grids, local searches
// with global ones, and placed jets with plain evaluations. The StaysWithin tests at the end stand
// apart from the fixture: they build circles and splines at known distances from a surface and
// check which ones are cleared.
class EverySurface : public testing::TestWithParam<SurfaceSpecimen> {
 protected:
  // The grid has (steps + 1) squared points with all edges included, so 40 steps give 1681 and 120
  // give 14641; the cost grows with the square.
  std::vector<Vec3> Dense(const UvBox& part, int steps) const {
    std::vector<Vec3> points;
    for (int i = 0; i <= steps; ++i) {
      for (int j = 0; j <= steps; ++j) {
        points.push_back(surface.Position(part.At(1.0 * i / steps, 1.0 * j / steps)));
      }
    }
    return points;
  }

  // In a periodic direction it may pass the seam.
  UvBox SomePart() {
    UvBox part;
    // Each direction is drawn by itself, so a part may pass the seam in one, in both or in
    // neither. A period of zero marks a direction that ends, and there the part stops by
    // whole[d].high.
    for (int d : {kU, kV}) {
      const double low = dice.In(whole[d]), period = surface.periods()[d];
      part[d] = {low, dice.In({low, period > 0 ? low + period : whole[d].high})};
    }
    return part;
  }

  // Must stay declared ahead of whole, which is initialised from it.
  const Surface& surface = *GetParam().surface;
  const UvBox whole = Usable(surface);
  Dice dice;
};

TEST_P(EverySurface, DerivativesAgreeWithDifferences) {
  using J = SurfaceJet;
  // One row names a derivative and what its differences along u and along v must equal. The mixed
  // duv is thus checked twice, from du along v and from dv along u.
  struct Slope {
    Vec3 J::*of, J::*by_u, J::*by_v;
    double accuracy;
  };
  // Offsets and blends take their own highest derivatives from differences.
  const Slope slopes[] = {{&J::p, &J::du, &J::dv, 1e-6},
                          {&J::du, &J::duu, &J::duv, 1e-4},
                          {&J::dv, &J::duv, &J::dvv, 1e-4},
                          {&J::duu, &J::duuu, &J::duuv, 1e-2},
                          {&J::dvv, &J::duvv, &J::dvvv, 1e-2}};
  for (int i = 0; i < 30; ++i) {
    const Vec2 uv = dice.Over(whole);
    const SurfaceJet jet = surface.Evaluate(uv, 3);
    EXPECT_LE(AngleBetween(surface.Normal(uv), Cross(jet.du, jet.dv)), 1e-9);
    for (int d : {kU, kV}) {
      // Moves along one parameter and leaves the other at zero, so step[d] below is the one
      // component to divide by. On a range of length 2 it is 4e-5 to each side.
      const Vec2 step = UvWith(d, 2e-5 * whole[d].length(), 0);
      const SurfaceJet below = surface.Evaluate(uv - step, 2),
                       above = surface.Evaluate(uv + step, 2);
      for (const Slope& s : slopes) {
        const Vec3 exact = jet.*(d == kU ? s.by_u : s.by_v);
        // The 0.05 keeps some tolerance where the exact derivative vanishes: in the first row it
        // then allows 5e-8.
        EXPECT_LE(Distance((above.*s.of - below.*s.of) / (2 * step[d]), exact),
                  s.accuracy * (Norm(exact) + 0.05));
      }
    }
  }
}

TEST_P(EverySurface, PolesArePointsWithLimitNormals) {
  for (const Pole& pole : surface.poles()) {
    // A step into the surface from the pole: down from a pole at the high end, up from one at the
    // low end.
    const double inside = pole.parameter + (pole.at_high_end ? -1e-6 : 1e-6);
    for (double fraction : {0.0, 0.3, 0.5, 1.0}) {
      // 1 - direction swaps the two parameters, giving the one that runs round the pole.
      const double other = whole[1 - pole.direction].At(fraction);
      const Vec2 uv = UvWith(pole.direction, pole.parameter, other);
      EXPECT_LE(Distance(surface.Position(uv), pole.position), 1e-14);
      // The normal at the pole may depend on the other parameter, and has to be the one approached
      // along that same line.
      EXPECT_LE(Distance(surface.Normal(uv), surface.Normal(UvWith(pole.direction, inside, other))),
                1e-4);
      // At the pole each value of the other parameter is equally near, so the search must keep the
      // guess's value, exactly.
      EXPECT_EQ(NearestFrom(surface, pole.position, UvWith(pole.direction, inside, other))
                    .uv[1 - pole.direction],
                other);
    }
    // Compared both ways: a new specimen with a sharp pole has to be listed here, and a listed one
    // must not have a smooth pole.
    EXPECT_EQ(pole.sharp, GetParam().name == "Cone" || GetParam().name == "CreasedSpline" ||
                              surface.kind() == QK_CLASS_torus);
  }
}

TEST_P(EverySurface, BoxesAndCellsHoldIt) {
  for (int i = 0; i < 10; ++i) {
    const UvBox part = SomePart();
    const SurfaceCell cell(surface, part);
    const Box3 bounds = surface.Bounds(part);
    const OrientedBox close = CloseBox(surface, part);
    Box3 sampled;
    for (const Vec3& point : Dense(part, 40)) {
      sampled.Include(point);
      ASSERT_TRUE(bounds.Contains(point, 1e-14));
      ASSERT_LE(cell.tight_box().DistanceSquaredTo(point), 1e-28);
      ASSERT_LE(close.DistanceSquaredTo(point), 1e-28);
    }
    // Only the surface's own bounds are held to a size; the cell's box and the close box are
    // checked for containment alone.
    EXPECT_LE(bounds.diagonal(), 1.06 * sampled.diagonal());
  }
}

TEST_P(EverySurface, NearestPointsBeatDenseSampling) {
  for (int i = 0; i < 4; ++i) {
    const UvBox part = i == 0 ? whole : SomePart();
    const std::vector<Vec3> dense = Dense(part, 120);
    for (int k = 0; k < 100; ++k) {
      // The offsets' sizes go through 0.5, 0.075, 0.011 and 0.0017, so points far from the surface
      // and close to it are both tried. The foot may lie outside the part, which sends the answer
      // to the part's edge.
      const Vec3 point =
          surface.Position(dice.Over(whole)) + dice.Within(0.5 * std::pow(0.15, k % 4));
      double sampled = kInfinity;
      for (const Vec3& other : dense) sampled = std::min(sampled, DistanceSquared(other, point));
      const SurfacePoint found = Nearest(surface, point, part);
      ASSERT_TRUE(part.Contains(found.uv));
      ASSERT_LE(Distance(surface.Position(found.uv), found.position), 1e-14);
      ASSERT_LE(found.distance, std::sqrt(sampled) + 1e-13) << i << " " << k;
    }
  }
}

TEST_P(EverySurface, ComesWithinWhereTheNearestPointIs) {
  for (int k = 0; k < 100; ++k) {
    const Vec3 point = surface.Position(dice.Over(whole)) + dice.Within(std::pow(0.1, k % 8));
    const double distance = Nearest(surface, point).distance;
    // Just short of the distance, just past it and well short of it. The two functions are
    // compared with each other rather than with a fixed answer, so they must agree even where
    // rounding decides.
    for (double reach : {distance * (1 - 1e-6), distance * (1 + 1e-6), 0.5 * distance}) {
      EXPECT_EQ(ComesWithin(surface, point, reach),
                NearestWithin(surface, point, reach).has_value())
          << k << " " << reach;
    }
  }
}

TEST_P(EverySurface, FindsItsOwnPointsExactlyAlsoAtSeamsAndPoles) {
  // Besides plain inner values these hold both ends exactly and places very near them, where a
  // seam or a pole would be.
  const double fractions[] = {0, 1e-9, 1e-4, 0.2, 0.25, 1.0 / 3, 0.5, 0.77, 1 - 1e-6, 1};
  for (double s : fractions) {
    for (double t : fractions) {
      const Vec3 point = surface.Position(whole.At(s, t));
      EXPECT_LE(Nearest(surface, point).distance, 1e-12) << s << " " << t;
      // The guess may leave the range, as at t = 0, where the fraction becomes -0.02, so the
      // search has to cope with a start outside it.
      const Vec2 guess = whole.At(s + 0.03, t - 0.02);
      EXPECT_LE(NearestFrom(surface, point, guess).distance, kLinearResolution / 1000)
          << s << " " << t;
    }
  }
}

TEST_P(EverySurface, ALocalSearchEndsAtTheFootOfANearbyPoint) {
  for (int i = 0; i < 100; ++i) {
    const Vec2 uv = dice.Over(whole);
    const Vec3 point = surface.Position(uv) + dice.Within(1e-3);
    const SurfacePoint global = Nearest(surface, point);
    // Off by one percent of the range in each direction, with opposite signs.
    const Vec2 guess = global.uv + Vec2{0.01 * whole.u.length(), -0.01 * whole.v.length()};
    const SurfacePoint local = NearestFrom(surface, point, guess);
    // Inside a crease or a tip there are several feet, so only the surroundings are compared.
    UvBox around;
    for (int d : {kU, kV}) {
      const ParameterRange& range = surface.range(d);
      // Confine keeps the small box from reaching beyond the end of a range when the foot lies on
      // an edge.
      around[d] = {range.Confine(local.uv[d] - 1e-4), range.Confine(local.uv[d] + 1e-4)};
    }
    // The local answer must be as good as the best one within 1e-4 of it in both parameters, which
    // makes it a true local minimum and not just a place where the steps ran out.
    EXPECT_NEAR(local.distance, Nearest(surface, point, around).distance, 1e-13) << i;
    // The search may not end farther away than it began. The guess is confined first, as it may
    // lie outside the range.
    EXPECT_LE(local.distance, Distance(surface.Position(surface.Confine(guess)), point));
  }
}

// Line after line, in any order and past a seam, as an evaluation would give them.
TEST_P(EverySurface, GivesThePlacedJetsOfItsEvaluations) {
  for (int d : {kU, kV}) {
    std::vector<double> places;
    for (int i = 0; i < 6; ++i) places.push_back(dice.In(whole[d]));
    const std::unique_ptr<PlacedJets> jets = surface.JetsAt(d, 2);
    // A surface may offer no placed jets in a direction, and then there is nothing to compare.
    if (!jets) continue;
    // Place hands out indices in the order of the calls, and At takes these indices, so all places
    // are set before the first jet is read.
    for (std::size_t i = 0; i < places.size(); ++i) EXPECT_EQ(jets->Place(places[i]), i);
    for (int line = 0; line < 4; ++line) {
      // The last line lies one period further on, past the seam; where the period is zero it is an
      // ordinary line.
      const double across = dice.In(whole[1 - d]) + (line == 3 ? surface.periods()[1 - d] : 0);
      // The test comes before the decrement, so the unsigned index runs from 5 to 0 and ends
      // without wrapping round.
      for (std::size_t i = places.size(); i-- > 0;) {
        const SurfaceJet placed = jets->At(i, across),
                         evaluated = surface.Evaluate(UvWith(d, places[i], across), 2);
        for (const auto part : {&SurfaceJet::p, &SurfaceJet::du, &SurfaceJet::dv, &SurfaceJet::duu,
                                &SurfaceJet::duv, &SurfaceJet::dvv}) {
          EXPECT_EQ(placed.*part, evaluated.*part) << d << " " << line << " " << i;
        }
      }
    }
  }
}

TEST_P(EverySurface, FollowsATransform) {
  const Transform transform{{Vec3{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {0.1, 0.2, 0.3}, 2.5};
  const SurfacePtr moved = AsSurface(surface.Transformed(transform));
  const Vec2 uv = whole.At(0.3, 0.6);
  // Each parameter has a scale of its own, since the two directions need not stretch alike.
  const Vec2 moved_uv{uv.u * surface.range(kU).ScaleUnder(transform),
                      uv.v * surface.range(kV).ScaleUnder(transform)};
  EXPECT_LE(Distance(moved->Position(moved_uv), transform.Apply(surface.Position(uv))), 1e-14);
  EXPECT_TRUE(AreCoincident(surface, *AsSurface(surface.Clone())));
  EXPECT_FALSE(
      AreCoincident(surface, *AsSurface(surface.Transformed({.translation = {0, 1e-7, 1e-7}}))));
}

INSTANTIATE_TEST_SUITE_P(, EverySurface, testing::ValuesIn(Surfaces()), kByName);

// A circle about the axis of a spun surface is cleared where it lies on the surface, and never
// where some point of it is farther off than the reach; a tilted one is left to a search.
TEST(StaysWithin, ClearsOnlyCirclesAboutTheAxisThatKeepWithinTheReach) {
  const std::vector<SurfaceSpecimen> specimens = Surfaces();
  const auto specimen = std::ranges::find(specimens, "Spun", &SurfaceSpecimen::name);
  // Refers into an object held by the list above, so specimens must stay alive for the whole test.
  // The search result is used directly, which relies on Surfaces() having an entry named Spun.
  const Spun& spun = *specimen->surface->template As<Spun>();
  const Vec3 axis = spun.axis();
  constexpr double kReach = 1e-6;
  const auto farthest = [&](const Circle& circle) {
    double most = 0;
    for (int i = 0; i < 64; ++i) {
      most = std::max(most, Nearest(spun, circle.Position(kTwoPi * i / 64)).distance);
    }
    return most;
  };
  Dice dice;
  for (int k = 0; k < 20; ++k) {
    const Vec3 on = spun.Position({dice.In(spun.uv_box().u), dice.In({0, kTwoPi})});
    // The foot of the point on the axis. A circle about it through the point is the path the point
    // takes when spun, so all of it lies on the surface.
    const Vec3 centre = spun.location() + axis * Dot(on - spun.location(), axis);
    const double radius = Distance(on, centre);
    // Points almost on the axis would give circles too small to be of use here.
    if (radius < 1e-3) continue;
    EXPECT_TRUE(StaysWithin(spun, Circle(Frame::About(centre, axis), radius), {0, kTwoPi}, kReach))
        << k;
    for (const double off : {3e-7, 3e-6, 3e-5}) {
      const Circle moved(Frame::About(centre + axis * off, axis), radius);
      // Checked one way, because a refusal is always allowed and a wrong clearance is not. Shifts
      // of 3e-6 and 3e-5 exceed the reach, yet where the wall runs along the axis the circle may
      // still lie on the surface.
      if (StaysWithin(spun, moved, {0, kTwoPi}, kReach)) {
        EXPECT_LE(farthest(moved), kReach) << k << " " << off;
      }
    }
    // Tilts by at most about 6 degrees; the spun axis must not lie along x, or nothing would tilt.
    const Vec3 tilted = Normalised(axis + Vec3{0.1, 0, 0});
    EXPECT_FALSE(
        StaysWithin(spun, Circle(Frame::About(centre, tilted), radius), {0, kTwoPi}, kReach))
        << k;
  }
}

// The same for a stretch of a circle in a plane through the axis, on the surface that a quarter
// circle of spline makes: cleared wherever it is turned, not when it runs past the profile's end
// or lies a little off the profile's circle.
TEST(StaysWithin, ClearsOnlyStretchesOfTheProfilesCircleTurnedAboutTheAxis) {
  constexpr double kRadius = 0.02, kReach = 1e-6;
  const Vec3 centre{0.05, 0, 0};
  BCurveData quarter{KnotVector::Bezier(2), {}, true};
  for (Vec2 corner : {Vec2{1, 0}, {1, 1}, {0, 1}}) {
    // The end corners have a zero coordinate and get weight 1; the middle one, (1, 1), gets the
    // cosine of 45 degrees, which makes the quadratic an exact quarter circle.
    const double weight = corner.u * corner.v == 0 ? 1 : std::sqrt(0.5);
    quarter.vertices.push_back(
        Vec4::Weighted(centre + Vec3{corner.u, 0, corner.v} * kRadius, weight));
  }
  const Spun spun(std::make_shared<BCurve>(quarter), {}, {0, 0, 1});
  // On this frame the quarter runs from 0 down to -pi/2.
  const auto turned = [&](double angle, double radius) {
    // Centre, normal and start direction turn together about z, so the circle's plane keeps
    // holding the axis. Normal y and start x make the second direction -z, which is why -pi/2
    // points to +z, the quarter's end.
    const Vec3 axis{0, 0, 1};
    const Vec2 turn{std::cos(angle), std::sin(angle)};
    return Circle(Frame{Turned(centre, axis, turn), Turned({0, 1, 0}, axis, turn),
                        Turned({1, 0, 0}, axis, turn)},
                  radius);
  };
  const auto farthest = [&](const Circle& circle, Interval part) {
    double most = 0;
    for (int i = 0; i <= 16; ++i) {
      most = std::max(most, Nearest(spun, circle.Position(part.At(i / 16.0))).distance);
    }
    return most;
  };
  for (const double angle : {0.0, 0.3, 2.0, -2.5}) {
    for (const Interval part : {Interval{-kPi / 2, 0}, Interval{-1.2, -0.4}}) {
      const Circle on = turned(angle, kRadius);
      EXPECT_TRUE(StaysWithin(spun, on, part, kReach)) << angle;
      EXPECT_LE(farthest(on, part), kReach) << angle;
      // A radius larger by 3e-6 lies three times the reach off the surface.
      EXPECT_FALSE(StaysWithin(spun, turned(angle, kRadius + 3e-6), part, kReach)) << angle;
    }
    // Running on to 0.1 passes the profile's end by about 0.1 * 0.02 = 0.002, far more than the
    // reach.
    EXPECT_FALSE(StaysWithin(spun, turned(angle, kRadius), {-kPi / 2, 0.1}, kReach)) << angle;
  }
}

// A spline is cleared on a cylinder where its hull shows it on the radius, not a little off it.
TEST(StaysWithin, ClearsOnlySplinesOnTheCylindersRadius) {
  constexpr double kRadius = 0.03, kReach = 1e-6;
  const Cylinder cylinder(Frame{{0.01, 0.02, 0}, {0, 0, 1}, {1, 0, 0}}, kRadius);
  const auto quarter = [&](double radius, double height) {
    BCurveData data{KnotVector::Bezier(2), {}, true};
    for (Vec2 corner : {Vec2{1, 0}, {1, 1}, {0, 1}}) {
      const double weight = corner.u * corner.v == 0 ? 1 : std::sqrt(0.5);
      // The height slides the arc along the cylinder's axis and must not matter; the radius alone
      // decides how far off it lies.
      const Vec3 point = Vec3{0.01, 0.02, height} + Vec3{corner.u, corner.v, 0} * radius;
      data.vertices.push_back(Vec4::Weighted(point, weight));
    }
    return BCurve(std::move(data));
  };
  for (const double height : {0.0, 0.05, -0.2}) {
    EXPECT_TRUE(StaysWithin(cylinder, quarter(kRadius, height), {0, 1}, kReach)) << height;
    EXPECT_TRUE(StaysWithin(cylinder, quarter(kRadius, height), {0.2, 0.7}, kReach)) << height;
    EXPECT_FALSE(StaysWithin(cylinder, quarter(kRadius + 3e-6, height), {0, 1}, kReach)) << height;
  }
  // A cubic through four points of the arc strays from it between them.
  std::vector<Vec3> through;
  // The points stand at 0, 30, 60 and 90 degrees, all on the radius, so checking them alone would
  // not tell. The error bound for such a cubic is (pi / 6)^4 / 24, about 0.003 of the radius or
  // 9e-5, against a reach of 1e-6.
  for (int i = 0; i < 4; ++i) {
    const double angle = kPi / 6 * i;
    through.push_back(Vec3{0.01, 0.02, 0} + Vec3{std::cos(angle), std::sin(angle), 0} * kRadius);
  }
  const BCurvePtr cubic = MakeSpline(3, through);
  EXPECT_FALSE(StaysWithin(cylinder, *cubic, {0, 1}, kReach));
}

}  // namespace
}  // namespace qk::specimens
