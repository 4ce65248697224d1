/*
 * Gives each recogniser a patch of known shape and checks the size and normal sense it reports,
 * then gives a plane to two of them that must refuse it. The cubic solver and the creation of a
 * torus are tested on their own, including the inputs that have no answer.
 */
#include "core/simplify/recognise/recognisers.h"

#include <cmath>

#include "core/simplify/geom_simplifier.h"
#include "core/simplify/recognise/cubic.h"
#include "core/simplify/tolerances.h"
#include "tests/support/operation.h"
#include "tests/support/patches.h"

namespace qmr {
namespace {

using namespace support;

constexpr double kClose = 1e-6;

// Each patch is found by its own recogniser, with its size, and with the normal that the patch has.
TEST(Recognisers, FindTheAnalyticSurfaceOfEachPatch) {
  ScopedOperation operation;
  SetSimplifyTolerance(1e-6);
  const QIM_GeomSimplifier simplifier(kLatestVersion);
  bool outward = false;

  PlaneData plane;
  EXPECT_TRUE(RecognisePlaneSurf(kPlane.Create(), kPlane.box, plane));
  // The patch's axis need not have unit length, so it is normalised first, and a plane may be
  // found with its normal either way.
  EXPECT_NEAR(std::abs(VectorDot(plane.frame.axis, VectorUnit(kPlane.axis))), 1, kClose);

  CylinderData cylinder;
  EXPECT_TRUE(RecogniseCylSurf(kCylinder.Create(), kCylinder.box, cylinder, outward));
  EXPECT_NEAR(cylinder.radius, kCylinder.radius, kClose);
  EXPECT_TRUE(outward);

  SphereData sphere;
  EXPECT_TRUE(RecogniseSphereSurf(kSphere.Create(), kSphere.box, sphere, outward));
  EXPECT_NEAR(sphere.radius, kSphere.radius, kClose);
  EXPECT_TRUE(outward);

  ConeData cone;
  EXPECT_TRUE(RecogniseConeSurf(kCone.Create(), kCone.box, cone, outward));
  EXPECT_NEAR(cone.half_angle, kCone.half_angle, kClose);
  EXPECT_TRUE(outward);

  TorusData torus;
  EXPECT_TRUE(RecogniseTorusSurf(simplifier, kTorus.Create(), kTorus.box, torus, outward));
  EXPECT_NEAR(torus.major_radius, kTorus.major_radius, kClose);
  EXPECT_NEAR(torus.minor_radius, kTorus.radius, kClose);
  EXPECT_TRUE(outward);

  // Parallel normals tell of no axis and no centre.
  EXPECT_FALSE(RecogniseCylSurf(kPlane.Create(), kPlane.box, cylinder, outward));
  EXPECT_FALSE(RecogniseSphereSurf(kPlane.Create(), kPlane.box, sphere, outward));
}

TEST(Recognisers, SolveCubicGivesTheRealRootsInOrder) {
  // Coefficients run from the constant term upwards, and the result is the number of entries of
  // roots that were filled.
  std::array<double, 3> roots;
  // Every number solves 0 = 0, and this is reported as no roots.
  EXPECT_EQ(SolveCubic(0, 0, 0, 0, roots), 0);
  // This is (x - 1)(x - 2)(x - 3).
  ASSERT_EQ(SolveCubic(-6, 11, -6, 1, roots), 3);
  EXPECT_NEAR(roots[0], 1, 1e-12);
  EXPECT_NEAR(roots[1], 2, 1e-12);
  EXPECT_NEAR(roots[2], 3, 1e-12);
  // For x^3 = 8 the other two roots are complex and are left out.
  ASSERT_EQ(SolveCubic(-8, 0, 0, 1, roots), 1);
  EXPECT_NEAR(roots[0], 2, 1e-12);
  // With a zero leading coefficient this drops to x^2 - 1.
  ASSERT_EQ(SolveCubic(-1, 0, 1, 0, roots), 2);
  EXPECT_DOUBLE_EQ(roots[0], -1);
  EXPECT_DOUBLE_EQ(roots[1], 1);
}

// A negative major radius is a torus that crosses its axis; a refused one leaves the tag alone.
TEST(Recognisers, CreateTorusSurfTakesAMajorRadiusBelowTheMinor) {
  ScopedOperation operation;
  // The outermost radius is the major plus the minor, -0.5 + 1 = 0.5, so a lemon-shaped surface
  // remains.
  TorusData torus{AxisFrame({0, 0, 0}, {0, 0, 1}), -0.5, 1.0};
  Tag surf = kNullTag;
  EXPECT_TRUE(CreateTorusSurf(torus, surf));
  EXPECT_NE(surf, kNullTag);

  const Tag made = surf;
  // Now the sum is -1 + 1 = 0 and the surface has shrunk away.
  torus.major_radius = -1.0;
  EXPECT_FALSE(CreateTorusSurf(torus, surf));
  EXPECT_EQ(surf, made);
}

}  // namespace
}  // namespace qmr
