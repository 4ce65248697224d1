/*
 * Checks the plain numeric helpers: vectors, boxes, parameter intervals, periodic values, sorting
 * with companions, and knots. Expected results are small numbers worked out by hand, with cases
 * placed on both sides of the tolerances. Many helpers change their arguments in place, so a later
 * check may depend on what an earlier call left behind.
 */
#include "core/math/vector.h"

#include <cstring>

#include "core/math/box.h"
#include "core/math/geometry/knots.h"
#include "core/math/periodic.h"
#include "core/math/sorting.h"
#include "core/math/vector_functions.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

using testing::DoubleEq;
using testing::ElementsAre;

TEST(Vector, RecordsHaveTheKernelsFieldsInTheKernelsOrder) {
  const Box3 box{{1, 2, 3}, {4, 5, 6}};
  const UVBox uv_box{1, 2, 3, 4};
  const auto as_kernel_sees = [](const auto& record) {
    std::remove_cvref_t<decltype(*AsKernel(&record))> seen;
    // Copies the raw bytes at the kernel's view of the record into a kernel record, so a field out
    // of order would change the value read back. The order for a parameter box is both lows and
    // then both highs, which makes u_high the third number.
    std::memcpy(&seen, AsKernel(&record), sizeof seen);
    return seen;
  };
  EXPECT_EQ(Box3(as_kernel_sees(box)), box);
  EXPECT_EQ(UVBox(as_kernel_sees(uv_box)), uv_box);
  EXPECT_EQ(QK_BOX_t(box).max_x, 4);
  EXPECT_EQ(QK_UVBOX_t(uv_box).u_high, 3);
}

TEST(Vector, TheTwoFamiliesGiveUpAtDifferentLengths) {
  // One family gives up on a length between 5e-16 and 2e-15, the other between 1e-8 and 2e-8, and
  // both then return zero. The angle functions differ as well: for a vector of length 5e-16 one
  // returns 0 and the other still finds the right angle.
  EXPECT_THAT(VectorUnit({2e-15, 0, 0}), IsAt({1, 0, 0}));
  EXPECT_EQ(VectorUnit({5e-16, 0, 0}), Vector3());
  EXPECT_THAT(Vec3Normalised({2e-8, 0, 0}), IsAt({1, 0, 0}));
  EXPECT_EQ(Vec3Normalised({1e-8, 0, 0}), Vector3());
  EXPECT_EQ(VectorAngle({1, 0, 0}, {0, 5e-16, 0}), 0);
  EXPECT_DOUBLE_EQ(Vec3Angle({1, 0, 0}, {0, 5e-16, 0}), kHalfPi);
  EXPECT_DOUBLE_EQ(VectorAngle({1, 0, 0}, VectorNegate({1, 0, 0})), kPi);
}

TEST(Vector, PerpendicularDropsTheSmallestComponent) {
  EXPECT_THAT(VectorPerpendicular({0, 0, 5}), IsAt({1, 0, 0}));
  EXPECT_THAT(VectorPerpendicular({0, 5, 0}), IsAt({0, 0, 1}));
  EXPECT_THAT(VectorPerpendicular({1, 0, 0}), IsAt({0, 0, -1}));
  // The smallest component, z, is dropped, and the other two are swapped with one sign changed:
  // (-4, 3, 0) over 5. In the ties tested here that involve y, it is y that is dropped, so (1, 1,
  // 1) gives the direction (1, 0, -1).
  EXPECT_THAT(VectorPerpendicular({3, 4, 1}), IsAt({-0.8, 0.6, 0}));
  EXPECT_THAT(VectorPerpendicular({1, 1, 1}), IsAt(VectorUnit({1, 0, -1})));
  EXPECT_EQ(VectorPerpendicular({}), Vector3());
}

TEST(Vector, RotatesClampsAndAverages) {
  EXPECT_THAT(VectorRotateAboutAxis({1, 0, 2}, {0, 0, 1}, kHalfPi), IsAt({0, 1, 2}));
  EXPECT_THAT(VectorRotateAboutAxis({1, 0, 0}, VectorUnit({1, 1, 1}), kTwoPi / 3), IsAt({0, 1, 0}));
  EXPECT_THAT(VectorClampLength({3, 4, 0}, 1), IsAt({0.6, 0.8, 0}));
  EXPECT_EQ(VectorClampLength({3, 4, 0}, 5), Vector3(3, 4, 0));
  EXPECT_THAT(VectorMeanProjection({1, 0, 0}, {3, 0, 0}), IsAt({1, 0, 0}));
  EXPECT_EQ(VectorMeanProjection({1, 0, 0}, {-1, 1, 0}), Vector3());
}

TEST(UVBox, BoundsPointsAndLeavesTheBoxAloneWithoutAny) {
  UVBox box{9, 9, 9, 9};
  EXPECT_FALSE(UVBoxOfPoints({}, box));
  EXPECT_EQ(box, UVBox(9, 9, 9, 9));
  ASSERT_TRUE(UVBoxOfPoints(std::vector<Vector2>{{1, 5}, {3, 2}, {2, 4}}, box));
  EXPECT_EQ(box, UVBox(1, 2, 3, 5));
  // To be strictly inside, a box must clear each side by more than the tolerance: 2e-11 is enough,
  // 5e-12 still counts as touching.
  EXPECT_TRUE(UVBoxStrictlyInside({1 + 2e-11, 2 + 2e-11, 3 - 2e-11, 5 - 2e-11}, box));
  EXPECT_FALSE(UVBoxStrictlyInside({1 + 5e-12, 2.5, 2.5, 4.5}, box));
  EXPECT_TRUE(UVBoxEqual({1 + 5e-12, 2, 3, 5 - 5e-12}, box));
}

TEST(ParamInterval, Relations) {
  using enum IntervalRelation;
  const auto bounded = [](double low, double high) { return ParamInterval{low, high}; };
  const auto periodic = [](double period) {
    return ParamInterval{0, period, Periodicity::kPeriodic};
  };
  const std::tuple<ParamInterval, ParamInterval, IntervalRelation> cases[] = {
      {bounded(0, 1), bounded(1e-7, 1), kEqual},
      {bounded(0.5, 0.8), bounded(0, 1), kFirstInside},
      {bounded(0, 1), bounded(0.5, 0.8), kSecondInside},
      {bounded(0, 1), bounded(0.5, 2), kOther},
      {bounded(8, 9), periodic(6), kFirstInside},
      {periodic(6), bounded(8, 9), kSecondInside},
      {periodic(6), bounded(0, 9), kEqual},
      {periodic(6), periodic(1), kEqual}};
  for (const auto& [a, b, relation] : cases) EXPECT_EQ(CompareParamIntervals(a, b, 1e-6), relation);
}

TEST(Periodic, WrapsWithTheSeamAtTheStart) {
  for (auto [value, wrapped] :
       {std::pair{-23.0, 7.0}, {10.0, 0.0}, {-5e-12, -5e-12}, {1e15 + 3, 3.0}}) {
    WrapIntoPeriod(0, 10, value);
    EXPECT_DOUBLE_EQ(value, wrapped);
  }
  double value = 25;
  // No shift by tens brings 25 into 0 to 2. The call returns false but has still moved the value
  // to -5, and the next call starts from there: 35 is 4 away from 31, nearer than 25.
  EXPECT_FALSE(WrapIntoRange(value, 0, 2, 10));
  EXPECT_EQ(value, -5);
  WrapNearValue(31, 10, value);
  EXPECT_EQ(value, 35);
}

TEST(Periodic, WidensAcrossTheSeamButNeverBeyondOnePeriod) {
  const auto widened = [](Interval range, double factor, bool periodic) {
    WidenParamRange(0, 10, range.low, range.high, factor, periodic);
    return range;
  };
  // A factor of 1 adds half the length at both ends. From 0 to 2 this gives -1 to 3, cut at 0
  // without a period and shifted to 9 to 13 with one. From 2 to 8 it would give 12 in length, more
  // than the period, so one whole period is returned.
  EXPECT_EQ(widened({0, 2}, 1, false), Interval(0, 3));
  EXPECT_EQ(widened({0, 2}, 1, true), Interval(9, 13));
  EXPECT_EQ(widened({2, 8}, 1, true), Interval(0, 10));
}

TEST(Periodic, UnwrapsAPolylineAndASetOfValues) {
  std::vector<Vector2> points = {{1, 9}, {9, 1}, {7, 2}};
  // From 1 to 9 is a step of 8, more than half the period, so the first point moves to 11, which
  // is 2 away from 9. The second coordinate is left alone.
  UnwrapPeriodicPolyline(points, 0, 10, 0);
  EXPECT_THAT(points, ElementsAre(Vector2(11, 9), Vector2(9, 1), Vector2(7, 2)));

  std::vector<double> values = {1, 2, 9};
  Interval cover;
  // The widest gap lies between 2 and 9, so the cover starts after it at 9 and goes on past the
  // seam to 12. The values are shifted in place to match, and the second call is refused because
  // 11 and 12 are now beyond the period.
  ASSERT_TRUE(PeriodicValuesRange(values, 0, 10, cover.low, cover.high, true));
  EXPECT_EQ(cover, Interval(9, 12));
  EXPECT_THAT(values, ElementsAre(11, 12, 9));
  EXPECT_FALSE(PeriodicValuesRange(values, 0, 10, cover.low, cover.high, true));
}

TEST(Sorting, CarriesEachValuesCompanionAlong) {
  RandomInput random;
  std::vector<double> original(500);
  for (double& value : original) value = random.Below(100);
  const auto expect_sorted = [&](auto sort, auto order) {
    std::vector<double> values = original;
    std::vector<int> positions = IndexRange(values.size());
    ASSERT_TRUE(sort(values, positions));
    EXPECT_TRUE(std::ranges::is_sorted(values, order));
    // As many different positions as values means that none was lost or used twice. Equal values
    // may come in either order, since just the value at the original position is compared.
    EXPECT_EQ(std::set(positions.begin(), positions.end()).size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i], original[positions[i]]);
  };
  expect_sorted(SortValuesWithTags, std::less());
  expect_sorted([](auto& values, auto& tags) { return HeapSortWithIndices(values, tags, true); },
                std::less());
  expect_sorted([](auto& values, auto& tags) { return HeapSortWithIndices(values, tags, false); },
                std::greater());
}

TEST(Knots, MidpointsOfLongSpansAndValuesByPosition) {
  const double knots[] = {0, 1, 1.2, 3, 5};
  std::set<double> midpoints = {7};
  EXPECT_TRUE(CollectSpanMidpoints(1e-12, 4, knots, midpoints, 0.5, true));
  // The short span from 1 to 1.2 gives no midpoint, and the 7 already in the set is kept. With the
  // last argument false the set is emptied, even though that call finds nothing.
  EXPECT_THAT(midpoints, ElementsAre(0.5, DoubleEq(2.1), 7));
  EXPECT_FALSE(CollectSpanMidpoints(2, 4, knots, midpoints, 0.5, false));
  EXPECT_TRUE(midpoints.empty());

  const int multiplicities[] = {3, 1, 1, 1, 3};
  // Repeated by multiplicity the knots read 0, 0, 0, 1, 1.2, 3, 5, 5, 5. Index 2 is thus the last
  // 0 and index 3 the 1, while an index off either end takes the nearest end value.
  for (const auto& [index, value] : {std::pair{-1, 0.0}, {2, 0.0}, {3, 1.0}, {6, 5.0}, {99, 5.0}}) {
    EXPECT_EQ(KnotValueAtIndex(index, knots, multiplicities), value);
  }
}

}  // namespace
}  // namespace qmr
