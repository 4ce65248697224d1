// The plane and the circle through a handful of points, to the last bit: the recognisers that build
// on them compare what they give with tolerances as fine as the session's precision.
#include "core/simplify/recognise/point_shapes.h"

#include <cmath>
#include <vector>

#include "core/frame/version.h"
#include "core/simplify/geom_simplifier.h"
#include "core/simplify/tolerances.h"
#include "tests/support/operation.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

using namespace support;

TEST(PointShapes, APlaneNormalIsTheCrossProductOfItsChordsOverItsLength) {
  ScopedOperation operation;
  SetSimplifyTolerance(1e-6);
  // The chords run along z and along (9, -40, 0) / 41; their cross product is a hair short of unit
  // length, so that dividing by it and multiplying by its inverse part ways.
  const std::vector<Vector3> points{{0, 0, 0}, {0, 0, 1}, {9, -40, 1}};
  Vector3 centroid, normal;
  ASSERT_TRUE(FitPlaneToPoints(points, centroid, normal));
  const Vector3 across{40.0 / 41, 9.0 / 41, 0};
  EXPECT_EQ(normal, across / VectorLength(across));
  EXPECT_EQ(centroid, (Vector3{9, -40, 2} / 3));
}

TEST(PointShapes, TheOlderCircleFitTakesTheMeanDistanceForItsRadius) {
  ScopedOperation operation;
  SetSimplifyTolerance(1e-6);
  const QIM_GeomSimplifier simplifier(Release(33, 0, 3));
  constexpr int kPoints = 7;
  const Vector3 centre{0.3, 0.2, 0.1};
  std::vector<Vector3> points;
  for (int k = 0; k < kPoints; ++k)
    points.push_back(centre + 1.7 * Vector3{std::cos(0.4 * k), std::sin(0.4 * k), 0});
  PointCircle circle;
  ASSERT_TRUE(FitCircleToPointsAlt(simplifier, points, circle));
  double sum = 0;
  for (const Vector3& p : points) sum += VectorDistance(p, circle.centre);
  EXPECT_EQ(circle.radius_vector, sum / kPoints * VectorPerpendicular(circle.normal));
  EXPECT_NEAR(VectorDistance(circle.centre, centre), 0, 1e-9);
}

}  // namespace
}  // namespace qmr
