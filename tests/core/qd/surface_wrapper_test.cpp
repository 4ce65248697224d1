// The inquiries of the surface wrapper, asked of a torus and a cylinder.
#include <cmath>

#include "core/qd/qd_geom.h"
#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

using support::FrameAt;

// Checks the surface wrapper's point, normal, parameter and box inquiries against values worked
// out from a torus about the origin, and its quadric test on a cylinder as well. A second test
// wraps a null tag and records what each failed inquiry leaves in its outputs.
Tag MakeTorusSurf(double major_radius, double minor_radius) {
  const QK_TORUS_sf_t form{FrameAt({0, 0, 0}), major_radius, minor_radius};
  Tag torus = kNullTag;
  EXPECT_EQ(QK_TORUS_create(&form, &torus), QK_ERROR_none);
  return torus;
}

TEST(SurfWrapper, PlacesPointsNormalsAndBoxOnTheWorkingSurface) {
  const QD_Surf torus(MakeTorusSurf(0.02, 0.005));
  EXPECT_FALSE(torus.IsQuadric());

  Vector3 point, normal;
  ASSERT_TRUE(torus.EvalWithNormal({0, 0}, point, normal));
  EXPECT_THAT(point, IsAt({0.025, 0, 0}, 1e-12));
  EXPECT_NEAR(VectorLength(normal), 1, 1e-12);
  // Only the size of x is compared, so the normal may point into or out of the torus.
  EXPECT_NEAR(std::abs(normal.x), 1, 1e-12);

  Vector2 uv(1, 1);
  // The point lies 0.005 outside the outer equator at 0.02 + 0.005 = 0.025, so evaluating the
  // parameters found must lead back to `point`.
  ASSERT_TRUE(torus.ParamOfPoint({0.03, 0, 0}, uv));
  Vector3 nearest(1, 1, 1);
  ASSERT_TRUE(torus.Eval(uv, nearest));
  EXPECT_THAT(nearest, IsAt(point, 1e-9));

  // Half the diagonal of the box 0.05 by 0.05 by 0.01 round the torus.
  double size = 0;
  ASSERT_TRUE(torus.FindNonAlignedBox(size));
  EXPECT_NEAR(size, std::sqrt(2 * 0.025 * 0.025 + 0.005 * 0.005), 1e-6);

  const QK_CYL_sf_t cylinder_form{FrameAt({0, 0, 0}), 0.01};
  Tag cylinder_surf = kNullTag;
  ASSERT_EQ(QK_CYL_create(&cylinder_form, &cylinder_surf), QK_ERROR_none);
  const QD_Surf cylinder(cylinder_surf);
  EXPECT_TRUE(cylinder.IsQuadric());
}

// The outputs start at values other than zero so that clearing shows. Eval and ParamOfPoint clear
// theirs, whereas EvalWithNormal leaves the point and FindNonAlignedBox the size as they were.
TEST(SurfWrapper, ZeroesWhatItCannotAsk) {
  const QD_Surf gone(kNullTag);
  Vector3 point(1, 1, 1), normal(1, 1, 1);
  EXPECT_FALSE(gone.Eval({0, 0}, point));
  EXPECT_THAT(point, IsAt({0, 0, 0}, 0));
  // Set again because the failed Eval above has zeroed it.
  point = {1, 1, 1};
  EXPECT_FALSE(gone.EvalWithNormal({0, 0}, point, normal));
  EXPECT_THAT(point, IsAt({1, 1, 1}, 0));
  Vector2 uv(1, 1);
  EXPECT_FALSE(gone.ParamOfPoint({0, 0, 0}, uv));
  EXPECT_EQ(uv.u, 0);
  EXPECT_EQ(uv.v, 0);
  double size = 7;
  EXPECT_FALSE(gone.FindNonAlignedBox(size));
  EXPECT_EQ(size, 7);
  EXPECT_FALSE(gone.IsQuadric());
}

}  // namespace
}  // namespace qmr
