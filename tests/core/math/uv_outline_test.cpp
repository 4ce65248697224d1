/*
 * Checks flat geometry in parameter space: boxes with slanted as well as upright sides, convex
 * hulls, and the orientation and sides of polylines. The shapes are small enough to work out by
 * hand, and the points tested lie just on either side of a limit.
 */
#include "core/math/geometry/slab_box.h"
#include "core/math/geometry/uv_polyline.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

using Points = std::vector<Vector2>;
using testing::ElementsAre;

const Points kDiamond = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};

TEST(SlabBox, HugsADiamond) {
  SlabBox2D box, speck;
  ASSERT_TRUE(SlabBoxOfPoints(kDiamond, box) && SlabBoxOfPoints(Points{{0, 0}, {0.1, 0}}, speck));
  // The diamond's side is u + v = 1, so the box needs slanted limits; upright ones alone would
  // reach out to (1, 1). A point 5e-12 past the side still counts as inside, one 2e-11 past does
  // not.
  EXPECT_TRUE(SlabBoxContainsPoint({0.5, 0.5 + 5e-12}, box));
  EXPECT_FALSE(SlabBoxContainsPoint({0.5, 0.5 + 2e-11}, box));
  EXPECT_TRUE(SlabBoxesOverlapShifted(box, box, 1, 1));
  EXPECT_FALSE(SlabBoxesOverlapShifted(box, box, 1.1, 1));
  // The shift moves the first box: the speck then spans -1 to -0.9, inside the diamond, or 1 to
  // 1.1, outside.
  EXPECT_TRUE(SlabBoxContainsShifted(speck, box, -1, 0));
  EXPECT_FALSE(SlabBoxContainsShifted(speck, box, 1, 0));

  Vector2 middle;
  ASSERT_TRUE(ClipSegmentToSlabBox({{7, 0.5}, {-2, 0.5}}, box, &middle));
  EXPECT_LT(Vec2Distance(middle, {0, 0.5}), 1e-12);
  // Both ends have u + v = 1.2, so the segment misses the diamond although it stays within its
  // range in u and v.
  EXPECT_FALSE(ClipSegmentToSlabBox({{1, 0.2}, {0.2, 1}}, box));
}

TEST(ConvexHull, KeepsCornersOnlyAndSeesSmallOnesFromItsVersion) {
  std::vector<int> hull;
  ConvexHullIndices(Points{{1, 1}, {2, 2}, {1, 0}, {0, 2}, {0, 0}, {2, 0}}, 0, hull);
  // The hull runs counterclockwise from (0, 0). It drops the inner point and also (1, 0), which
  // lies on a side.
  EXPECT_THAT(hull, ElementsAre(4, 5, 1, 3));

  const Points tiny = {{0, 0}, {1e-6, 0}, {0, 1e-6}};
  for (const auto& [version, corners] : {std::pair{330107, 2}, {330108, 3}, {0, 3}}) {
    ConvexHullIndices(tiny, version, hull);
    EXPECT_EQ(std::ssize(hull), corners) << version;
  }
}

TEST(UvPolyline, OrientationDoesNotDependOnTheStart) {
  Points notched = {{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}};
  int orientation = 0;
  for (size_t start = 0; start < notched.size(); ++start) {
    std::ranges::rotate(notched, notched.begin() + 1);
    Points turned = notched;
    EXPECT_TRUE(UvPolylineOrientation(turned, 0, orientation) && orientation == 1);
    ASSERT_TRUE(OrientUvPolyline(turned, 0, false));
    EXPECT_TRUE(UvPolylineOrientation(turned, 0, orientation) && orientation == -1);
  }
  // This outline crosses itself and its two halves cancel to zero area, so it has no orientation.
  EXPECT_FALSE(UvPolylineOrientation(Points{{0, 0}, {1, 1}, {1, 0}, {0, 1}}, 0, orientation));
}

TEST(UvPolyline, SideHoldsAtASharpCorner) {
  const Points spike = {{0, 0}, {10, 1}, {0, 2}, {0, 0}};
  // Points beyond the tip at (10, 1) lie left of one side's line and right of the other's, so one
  // side alone could mislead. The last point is about 5e-4 from a side, within the tolerance, and
  // counts as on it.
  const std::pair<Vector2, int> cases[] = {
      {{1, 1}, 1}, {{5, 0}, -1}, {{11, 1.5}, -1}, {{11, 0.5}, -1}, {{5, 0.5005}, 0}};
  for (const auto& [point, expected] : cases) {
    int side = 9;
    EXPECT_TRUE(PointSideOfUvPolyline(spike, point, 1e-3, side));
    EXPECT_EQ(side, expected) << testing::PrintToString(point);
  }
}

// A side is told only against a segment longer than the tolerance and nearer than the model's size.
TEST(UvPolyline, SideNeedsANearSegmentLongerThanTheTolerance) {
  const std::pair<Points, Vector2> cases[] = {
      {{{0, 0}}, {0, 1}}, {{{0, 0}, {1e-3, 0}, {1e-3, 1e-3}}, {0, 1}}, {{{0, 0}, {1, 0}}, {0, 1001}}};
  for (const auto& [polyline, point] : cases) {
    int side = 9;
    EXPECT_FALSE(PointSideOfUvPolyline(polyline, point, 1e-3, side));
    EXPECT_EQ(side, 0);
  }
  Points points = {{1, 0}, {0, 0}};
  std::vector<int> indices = {0};
  // Two points with one index do not match, so nothing is sorted.
  EXPECT_FALSE(SortPoints2D(points, indices, true));
  EXPECT_THAT(points, ElementsAre(Vector2(1, 0), Vector2(0, 0)));
}

}  // namespace
}  // namespace qmr
