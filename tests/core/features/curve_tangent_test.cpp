#include "core/math/model/curve_tangent.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/operation.h"
#include "tests/support/spline_forms.h"

namespace qmr {
namespace {

using namespace support;

TEST(CurveTangentAtPoint, TakesTheTangentWhereTheCurveIsNearest) {
  ScopedOperation operation;
  const Tag circle = MakeCircle(FrameAt({0, 0, 0}), 1);
  Vector3 tangent;
  // Off the circle, beside its point at a quarter turn.
  CurveTangentAtPoint(circle, {0, 2, 0}, false, tangent);
  EXPECT_NEAR(tangent.x, -1, 1e-9);
  EXPECT_NEAR(tangent.y, 0, 1e-9);
  CurveTangentAtPoint(circle, {0, 2, 0}, true, tangent);
  EXPECT_NEAR(tangent.x, -1, 1e-9);

  // Without a nearest point the tangent is the one at the start of the circle.
  FailNextCall("QK_GEOM_range_vector");
  CurveTangentAtPoint(circle, {0, 2, 0}, false, tangent);
  EXPECT_NEAR(tangent.x, 0, 1e-9);
  EXPECT_NEAR(tangent.y, 1, 1e-9);
}

// At a corner of the curve the side matters: the tangent that leads in, or the one that leads on.
TEST(CurveTangentAtPoint, TakesTheTangentFromTheSideAsked) {
  ScopedOperation operation;
  const Tag corner = MakeSpline(1, {0, 1, 2}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  Vector3 tangent;
  CurveTangentAtPoint(corner, {1.2, -0.2, 0}, false, tangent);
  EXPECT_NEAR(tangent.x, 1, 1e-9);
  EXPECT_NEAR(tangent.y, 0, 1e-9);
  CurveTangentAtPoint(corner, {1.2, -0.2, 0}, true, tangent);
  EXPECT_NEAR(tangent.x, 0, 1e-9);
  EXPECT_NEAR(tangent.y, 1, 1e-9);
}

}  // namespace
}  // namespace qmr
