// What holds for every class of curve.
#include "qdkernel/geom/cell.h"
#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/coincidence.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/measure/nearest.h"
#include "tests/qdkernel/geom/specimens.h"

namespace qk::specimens {
namespace {

// Holds each curve from Curves() against brute force: finite differences for derivatives, dense
// points for boxes and nearest answers, summed chords for length. The fixture takes one specimen
// from GetParam, cuts it to its Usable range and draws random parts and offsets from its dice.
// Comparisons with samples are one-sided, since samples can miss the best point but cannot beat
// it. A separate test compares the simple pieces of a circle with those of an ellipse of equal
// radii.
class EveryCurve : public testing::TestWithParam<CurveSpecimen> {
 protected:
  // Gives steps + 1 points, both ends included; the 1.0 keeps the fraction from being an integer
  // division.
  std::vector<Vec3> Dense(Interval part, int steps = 4000) const {
    std::vector<Vec3> points;
    for (int i = 0; i <= steps; ++i) points.push_back(curve.Position(part.At(1.0 * i / steps)));
    return points;
  }

  // On a periodic curve it may pass the seam.
  Interval SomePart() {
    // With a range of [0, 2 pi] and low at 5, a periodic curve's part may end anywhere up to 5 + 2
    // pi; without a period it ends by whole.high.
    const double low = dice.In(whole);
    return {low, dice.In({low, curve.periodic() ? low + curve.period() : whole.high})};
  }

  // Must stay declared ahead of whole, whose initialiser calls it.
  const Curve& curve = *GetParam().curve;
  const Interval whole = Usable(curve.range());
  Dice dice;
};

double LeastDistance(const std::vector<Vec3>& points, const Vec3& point) {
  double least = kInfinity;
  for (const Vec3& other : points) least = std::min(least, DistanceSquared(other, point));
  return std::sqrt(least);
}

TEST_P(EveryCurve, DerivativesAgreeWithDifferences) {
  const double step = 1e-6 * whole.length();
  for (int i = 0; i < 50; ++i) {
    const double t = dice.In(whole);
    const CurveJet jet = curve.Evaluate(t, 3);
    const CurveJet below = curve.Evaluate(t - step, 2), above = curve.Evaluate(t + step, 2);
    const auto expect_slope = [&](const Vec3& low, const Vec3& high, const Vec3& slope) {
      // The relative part follows the slope's size, and the 1e-8 serves slopes at or near zero,
      // such as a line's second derivative. A slope of length 2 may be off by 2.01e-6.
      EXPECT_LE(Distance((high - low) / (2 * step), slope), 1e-6 * Norm(slope) + 1e-8) << t;
    };
    expect_slope(below.p, above.p, jet.d1);
    expect_slope(below.d1, above.d1, jet.d2);
    expect_slope(below.d2, above.d2, jet.d3);
    EXPECT_LE(Distance(curve.Position(t - 3 * curve.period()), jet.p), 1e-14);
  }
}

TEST_P(EveryCurve, BoxesAndCellsHoldIt) {
  for (int i = 0; i < 20; ++i) {
    const Interval part = SomePart();
    const CurveCell cell(curve, part);
    const Box3 bounds = curve.Bounds(part);
    Box3 sampled;
    for (const Vec3& point : Dense(part, 500)) {
      sampled.Include(point);
      ASSERT_TRUE(bounds.Contains(point, 1e-14));
      // The distance is squared, so this is the same 1e-14 as for the box above.
      ASSERT_LE(cell.tight_box().DistanceSquaredTo(point), 1e-28);
    }
    // A box of any size would pass the containment checks; this limits the excess to 5 % of the
    // sampled diagonal.
    EXPECT_LE(bounds.diagonal(), 1.05 * sampled.diagonal());
  }
}

// A search for the ends of the simple pieces walks down without asking for a box, so the boxes of
// the cells it leaves behind are first made long after the cells.
TEST_P(EveryCurve, CellsBoxedOnlyLaterHoldTheirPieces) {
  const CurveCell root(curve, SomePart());
  std::vector<const CurveCell*> simple;
  // A lambda cannot name itself, so it is handed in as self, and the recursive call needs the
  // written return type. The stored addresses are of cells reached through child, so root has to
  // live until the last of them is read.
  const auto descend = [&](const auto& self, const CurveCell& cell) -> void {
    if (cell.simple()) return simple.push_back(&cell);
    for (const int index : {0, 1}) self(self, cell.child(index));
  };
  descend(descend, root);
  for (const CurveCell* cell : simple) {
    for (const Vec3& point : Dense(cell->part(), 50)) {
      ASSERT_TRUE(cell->box().Contains(point, 1e-14));
      ASSERT_LE(cell->tight_box().DistanceSquaredTo(point), 1e-28);
    }
  }
}

TEST_P(EveryCurve, NearestPointsBeatDenseSampling) {
  for (int i = 0; i < 10; ++i) {
    const Interval part = i == 0 ? whole : SomePart();
    const std::vector<Vec3> dense = Dense(part);
    for (int k = 0; k < 60; ++k) {
      // Drawn from the whole curve rather than the part, so the nearest point may well be an end
      // of the part. The offsets' sizes go through 1, 0.1, 0.01 and 0.001.
      const Vec3 point = curve.Position(dice.In(whole)) + dice.Within(std::pow(10.0, -(k % 4)));
      const CurvePoint found = Nearest(curve, point, part);
      // The answer must come in the part's own numbers, also when the part runs past the seam.
      ASSERT_TRUE(part.Contains(found.t));
      ASSERT_LE(Distance(curve.Position(found.t), found.position), 1e-14);
      ASSERT_LE(found.distance, LeastDistance(dense, point) + 1e-14) << i << " " << k;
    }
  }
}

TEST_P(EveryCurve, FindsItsOwnPointsExactly) {
  for (double t : ProbeParameters(curve, whole, 3)) {
    const Vec3 point = curve.Position(t);
    EXPECT_LE(Nearest(curve, point).distance, 1e-14) << t;
    // Starts half a percent of the range away and must come back to t itself, not merely to a
    // point at distance zero.
    const CurvePoint near = NearestFrom(curve, point, t + 0.005 * whole.length());
    EXPECT_NEAR(near.t, t, 1e-11);
  }
}

// A run of local searches along a nearby path, each from the last one's answer, as gaps are
// measured: handing on the jets changes no answer in the last bit.
TEST_P(EveryCurve, HandingOnJetsChangesNoLocalAnswer) {
  for (int i = 0; i < 4; ++i) {
    const Interval part = i == 0 ? whole : SomePart();
    const Vec3 offset = dice.Within(std::pow(10.0, -2 * i));
    // Empty at the start of each part, then passed from search to search, so the first one has no
    // jet to take over.
    std::optional<HandedJet> handed;
    double plain_guess = part.low, handed_guess = part.low;
    for (double t : ProbeParameters(curve, part, 8)) {
      const Vec3 point = curve.Position(t) + offset;
      const CurvePoint plain = NearestFrom(curve, point, plain_guess, part);
      const CurvePoint with = NearestFrom(curve, point, handed_guess, part, &handed);
      ASSERT_EQ(with.t, plain.t) << i << " " << t;
      ASSERT_EQ(with.position, plain.position);
      ASSERT_EQ(with.distance, plain.distance);
      plain_guess = plain.t;
      handed_guess = with.t;
    }
  }
}

TEST_P(EveryCurve, NearestPairsBeatDenseSampling) {
  const std::vector<Vec3> dense = Dense(whole, 300);
  for (const CurveSpecimen& other : Curves()) {
    const auto moved = AsCurve(other.curve->Transformed({.translation = dice.Within(0.05)}));
    const Interval other_part = Usable(moved->range());
    double sampled = kInfinity;
    // The least distance from 301 fixed points bounds the true one from above, so the pair found
    // below may be closer but not farther.
    for (const Vec3& point : dense)
      sampled = std::min(sampled, Nearest(*moved, point, other_part).distance);
    const CurvePair pair = Nearest(curve, whole, *moved, other_part);
    EXPECT_LE(pair.distance, sampled + 1e-14) << other.name;
    EXPECT_NEAR(Distance(curve.Position(pair.t[0]), moved->Position(pair.t[1])), pair.distance,
                1e-14);
  }
}

TEST_P(EveryCurve, ChordsKeepTheirLimitsAndAddUpToItsLength) {
  const ChordLimits limits{.height = 1e-7, .angle = 0.1, .length = 0.01};
  const std::vector<CurveSample> samples = SampleChords(curve, whole, limits);
  double chords = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    const CurveSample &a = samples[i - 1], &b = samples[i];
    chords += Distance(a.position, b.position);
    ASSERT_LE(Distance(a.position, b.position), limits.length * (1 + 1e-9));
    ASSERT_LE(DistanceToSegment(a.position, b.position, curve.Position((a.t + b.t) / 2)),
              limits.height);
  }
  EXPECT_EQ(samples.back().t, whole.high);
  const double length = Length(curve, whole);
  // Chords cut across bends, so their sum falls short of the length, by about angle squared over
  // 24 of it: a turn of 0.02 per chord loses 1.7e-5, just inside the limit.
  EXPECT_NEAR(chords, length, 2e-5 * length);
  // A negative length walks back from the given parameter. On a curve of length 3 it goes back 1
  // from the high end, which leaves 2 from the low end.
  const double third = ParameterAtLength(curve, whole.high, -length / 3, whole);
  EXPECT_NEAR(Length(curve, {whole.low, third}), 2 * length / 3, 1e-10);
}

TEST_P(EveryCurve, FollowsATransform) {
  const Transform transform{{Vec3{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {0.1, 0.2, 0.3}, 2.5};
  const CurvePtr moved = AsCurve(curve.Transformed(transform));
  const double t = whole.At(0.3);
  // A transform may stretch the parameter as well as the points, so t is scaled before the moved
  // curve is asked.
  EXPECT_LE(Distance(moved->Position(t * curve.range().ScaleUnder(transform)),
                     transform.Apply(curve.Position(t))),
            1e-14);
  EXPECT_TRUE(AreCoincident(curve, *AsCurve(curve.Clone())));
  // The shift is about 7e-8 long and has two components, so a line along y or z does not merely
  // slide along itself.
  EXPECT_FALSE(AreCoincident(curve, *AsCurve(curve.Transformed({.translation = {0, 5e-8, 5e-8}}))));
}

INSTANTIATE_TEST_SUITE_P(, EveryCurve, testing::ValuesIn(Curves()), kByName);

// A circle finds its simple pieces without making all its cells; an ellipse of equal radii is the
// same curve and makes them.
TEST(CirclePieces, AreThoseOfItsCells) {
  const Frame frame = Frame::About({0.1, -0.2, 0.3}, Normalised(Vec3{1, 2, 3}));
  Dice dice;
  for (const double radius : {1e-7, 1e-3, 0.05, 40.0}) {
    const auto circle = std::make_shared<Circle>(frame, radius);
    const auto ellipse = std::make_shared<Ellipse>(frame, radius, radius);
    const Interval whole = circle->interval();
    std::vector<Interval> parts{whole, {whole.low, whole.mid()}};
    for (int i = 0; i < 20; ++i) {
      const double low = dice.In(whole);
      parts.push_back({low, dice.In({low, low + circle->period()})});
    }
    for (const Interval part : parts) {
      EXPECT_EQ(SimplePieces(*circle, part), SimplePieces(*ellipse, part)) << radius;
    }
  }
}

}  // namespace
}  // namespace qk::specimens
