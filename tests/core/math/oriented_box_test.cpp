/*
 * Checks how points are summed into a centroid and scatter, how principal axes are drawn from
 * them, and how oriented boxes are fitted, measured, split and tested for overlap. The search for
 * close segments of two polylines is tested last, against the distance of every pair of segments.
 * Expected values come from shapes whose sizes are known beforehand, or from computing the same
 * quantity directly from the points. Calls that refuse must also clear what their outputs held.
 */
#include "core/math/geometry/oriented_box.h"

#include "core/math/geometry/linear.h"
#include "core/math/geometry/moments.h"
#include "core/math/geometry/polyline_proximity.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

using Points = std::vector<Vector3>;
using testing::ElementsAre;

TEST(Moments, EigenvectorsSolveTheScatterAtAnyScale) {
  RandomInput random;
  for (int trial = 0; trial < 200; ++trial) {
    // Between 2 and 6 points at scales from 1e-4 to 1e2. Two points leave a scatter with two zero
    // eigenvalues, and the axes must still form a right-handed frame.
    Points points(2 + trial % 5);
    for (Vector3& p : points) p = random.Within(std::pow(10.0, trial % 7 - 4));
    Vector3 centroid;
    SymmetricMatrix3 scatter;
    CentroidAndScatter(points, centroid, scatter);
    std::array<double, 3> values;
    std::array<Vector3, 3> axes;
    ASSERT_TRUE(JacobiEigen3(scatter, values, axes));
    EXPECT_TRUE(std::ranges::is_sorted(values));
    EXPECT_THAT(VectorCross(axes[0], axes[1]), IsAlong(axes[2]));
    for (int i = 0; i < 3; ++i) {
      Vector3 image;
      // Applies the scatter to the axis straight from the points, so a mistake in the stored
      // matrix shows as well as one in the solver. The tolerance follows the largest eigenvalue,
      // which sorting has put last.
      for (const Vector3& p : points) image += VectorDot(p - centroid, axes[i]) * (p - centroid);
      EXPECT_THAT(image, IsAt(values[i] * axes[i], 1e-13 * values[2]));
    }
  }
}

TEST(Moments, SegmentsWeighByLength) {
  const Points points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {6, 0, 0}, {12, 0, 0}};
  Vector3 centroid;
  SymmetricMatrix3 covariance;
  // The segments measure 1, 1, 4 and 6 with middles at 0.5, 1.5, 4 and 9, so the weighted centre
  // is 72 / 12 = 6. The covariance is that of a uniform rod of length 12: 12 squared over 12.
  // Without weights the crowded short segments pull the centre down to 3.3.
  SegmentCentroidAndCovariance(points, centroid, covariance, true);
  EXPECT_THAT(centroid, IsAt({6, 0, 0}));
  EXPECT_DOUBLE_EQ(covariance[0][0], 12);
  SegmentCentroidAndCovariance(points, centroid, covariance, false);
  EXPECT_THAT(centroid, IsAt({3.3, 0, 0}));
}

TEST(OrientedBox, FitsMeasuresAndSplitsATiltedBrick) {
  const Vector3 centre{1, 2, 3}, u = VectorUnit({1, 2, 2}), v = VectorPerpendicular(u),
                                 w = VectorCross(u, v);
  Points corners;
  for (int i = 0; i < 8; ++i)
    corners.push_back(centre + (i & 1 ? 1 : -1) * u + (i & 2 ? 3 : -3) * v + (i & 4 ? 2 : -2) * w);
  const OrientedBox box = OrientedBox::FromPoints(corners);
  EXPECT_THAT(box.centre, IsAt(centre));
  EXPECT_THAT(box.half_axes, ElementsAre(IsAlong(3 * v), IsAlong(2 * w), IsAlong(u)));
  int axis = -1;
  // Limits are compared with full sides, here 6, 4 and 2. The longest exceeds 5 although its half
  // does not; the box is thin at 5, where 4 and 2 fit, but not at 3, and small at 7.
  EXPECT_TRUE(box.LongestAxisExceeds(5, axis) && axis == 0);
  EXPECT_TRUE(box.IsThin(5) && !box.IsSmall(5) && !box.IsThin(3) && box.IsSmall(7));

  const Vector3 length = box.half_axes[0];
  const Points inside = {centre - 0.9 * length, centre - 0.7 * length, centre};
  OrientedBox low, high;
  Points high_points;
  // A fraction of 0.25 cuts at -1 + 2 * 0.25 = -0.5 of the half axis. The points at -0.9 and -0.7
  // go low, and the low box is fitted to them alone, hence its centre at -0.8. A fraction of 0.75
  // cuts at +0.5 and leaves the high side empty, which is refused.
  ASSERT_TRUE(box.Split(inside, 0, 0.25, low, high, nullptr, &high_points));
  EXPECT_THAT(low.centre, IsAt(centre - 0.8 * length));
  EXPECT_THAT(high_points, ElementsAre(centre));
  EXPECT_FALSE(box.Split(inside, 0, 0.75, low, high));
  EXPECT_EQ(low.centre, Vector3());
}

TEST(OrientedBox, OverlapAllowsTheToleranceAndSeesGapsBetweenEdges) {
  const OrientedBox cube{{}, {{{0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 0.5}}}};
  const OrientedBox apart{{2.5, 0, 0}, cube.half_axes};
  // The cube ends at x = 0.5 and the other begins at 2, so the gap is 1.5.
  EXPECT_FALSE(cube.Overlaps(apart, 1.4));
  EXPECT_TRUE(cube.Overlaps(apart, 1.6));
  // The needle runs along x + y = 0.98 or 1.02, while the cube's upright edge stands at x + y = 1.
  // The cube's face directions cannot separate the two; it takes the direction across both the
  // edge and the needle.
  for (const auto& [offset, overlaps] : {std::pair{0.49, true}, {0.51, false}}) {
    const OrientedBox needle{{offset, offset, 0}, {{{3, -3, 1}}}};
    EXPECT_EQ(cube.Overlaps(needle, 0), overlaps);
  }
}

// A box flat across its first axis, as the kernel may give for a plane, reaches along the axis
// made up for it as far as its real axes do.
TEST(OrientedBox, FlatBoxReachesAlongItsMadeUpAxis) {
  const OrientedBox flat{{}, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}};
  // The made-up axis reaches 1, as the real ones do, and the tolerance adds 0.6, so the limit is x
  // = 1.6.
  for (const auto& [x, overlaps] : {std::pair{1.5, true}, {1.7, false}}) {
    const OrientedBox point{{x, 0, 0}, {}};
    EXPECT_EQ(flat.Overlaps(point, 0.6), overlaps) << x;
  }
}

// A refused cut leaves zero boxes and no points, whatever the outputs held.
TEST(OrientedBox, SplitRefusesAnAxisOrFractionOutOfRange) {
  const OrientedBox cube{{}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}};
  const Points points = {{-0.5, 0, 0}, {0.5, 0, 0}};
  // Fractions within 5e-12 of 0 or 1 are refused like those at the ends, since the cut would leave
  // one side with no width.
  for (const auto& [axis, fraction] : {std::pair{3, 0.5}, {-1, 0.5}, {0, 5e-12}, {0, 1 - 5e-12}}) {
    OrientedBox low = cube, high = cube;
    Points low_points = points, high_points = points;
    EXPECT_FALSE(cube.Split(points, axis, fraction, low, high, &low_points, &high_points));
    EXPECT_EQ(std::tuple(low.centre, low.half_axes, high.centre, high.half_axes),
              std::tuple(Vector3(), OrientedBox().half_axes, Vector3(), OrientedBox().half_axes));
    EXPECT_TRUE(low_points.empty() && high_points.empty()) << axis << ' ' << fraction;
  }
}

// Nothing is reported for polylines far apart, nor for one that has no segment to box.
TEST(PolylineProximity, ReportsNothingForFarOrPointPolylines) {
  const Points line = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, far = {{0, 5, 0}, {2, 5, 0}};
  for (const auto& [other, complete] : {std::pair{far, true}, {Points{{0, 0, 0}}, false}}) {
    bool found = true;
    std::vector<int> of_a = {7}, of_b = {7};
    // The return value tells whether the search could be carried out and found tells whether
    // anything was close. Far polylines give true with nothing found, a single point gives false.
    EXPECT_EQ(FindPolylineProximity(line, other, 0.1, found, &of_a, &of_b), complete);
    EXPECT_TRUE(!found && of_a.empty() && of_b.empty()) << complete;
  }
}

TEST(PolylineProximity, FindsEveryClosePairAndFewOthers) {
  RandomInput random;
  const auto walk = [&] {
    Points points = {{}};
    while (points.size() < 150) points.push_back(0.95 * points.back() + random.Within(0.3));
    return points;
  };
  const Points a = walk(), b = walk();
  const double tolerance = 0.05;
  bool found = false;
  std::vector<int> of_a, of_b;
  ASSERT_TRUE(FindPolylineProximity(a, b, tolerance, found, &of_a, &of_b) && found);
  std::set<std::pair<int, int>> pairs;
  // The two lists run in parallel: entries at the same position form one close pair of segments.
  for (size_t k = 0; k < of_a.size(); ++k) pairs.emplace(of_a[k], of_b[k]);
  for (int i = 0; i + 1 < std::ssize(a); ++i) {
    for (int j = 0; j + 1 < std::ssize(b); ++j) {
      const double distance = SegmentSegmentDistance({a[i], a[i + 1]}, {b[j], b[j + 1]});
      // The bounds differ on purpose of the search's contract: an unreported pair must be farther
      // apart than the tolerance, while a reported one may be up to three times the tolerance
      // apart.
      ASSERT_TRUE(pairs.contains({i, j}) ? distance < 3 * tolerance : distance > tolerance)
          << i << ' ' << j;
    }
  }
}

}  // namespace
}  // namespace qmr
