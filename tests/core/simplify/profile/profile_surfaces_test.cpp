/*
 * Checks the analytic surfaces derived from a profile curve that is spun about the z axis or swept
 * along a direction. The fixture's Spin and Sweep hand over the bare profile and return a null tag
 * when it has no analytic form, so a test either reads the result back through the query for the
 * class it expects or compares it with null. One test goes the other way round: it makes the spun
 * surface first and has the simplifier work back from that. All of them share one simplifier, set
 * to a fixed release.
 */
#include "core/simplify/profile/profile_surfaces.h"

#include <cmath>
#include <numbers>

#include "core/frame/version.h"
#include "core/simplify/geom_simplifier.h"
#include "core/simplify/tolerances.h"
#include "qk/derived_geom.h"
#include "qk/surf.h"
#include "qk/surf_forms.h"
#include "tests/support/builders.h"
#include "tests/support/operation.h"
#include "tests/support/spline_forms.h"

namespace qmr {
namespace {

using namespace support;

constexpr double kClose = 1e-6;

// Compares with signs, so it also fixes which way a direction points. It serves for locations as
// well as for axes.
void ExpectAxis(const QK_VECTOR_t& axis, const QK_VECTOR_t& expected) {
  EXPECT_NEAR(axis.x, expected.x, kClose);
  EXPECT_NEAR(axis.y, expected.y, kClose);
  EXPECT_NEAR(axis.z, expected.z, kClose);
}

class ProfileSurfaces : public testing::Test {
 protected:
  ProfileSurfaces() { SetSimplifyTolerance(1e-5); }

  Tag Spin(Tag profile) const {
    Tag surf = kNullTag;
    const bool made = SpunProfileToAnalyticSurf(simplifier_, {{0, 0, 0}, {0, 0, 1}}, profile, surf);
    // The flag and the tag must agree, because callers of this helper see the tag alone.
    EXPECT_EQ(made, surf != kNullTag);
    return surf;
  }
  Tag Sweep(Tag profile, const Vector3& direction) const {
    Tag surf = kNullTag;
    const bool made = SweptProfileToAnalyticSurf(simplifier_, direction, profile, surf);
    EXPECT_EQ(made, surf != kNullTag);
    return surf;
  }

  ScopedOperation operation_;
  // Declared after the operation, so it is built while the operation is open and destroyed before
  // it closes. The fixed release keeps these results from changing with kLatestVersion.
  QIM_GeomSimplifier simplifier_{Release(33, 0, 3)};
};

TEST_F(ProfileSurfaces, SpinningACircleOrALineGivesTheSurfaceItSweepsOut) {
  QK_TORUS_sf_t torus;
  ASSERT_OK(QK_TORUS_ask(Spin(MakeQuarterCircleAbout(3)), &torus));
  EXPECT_NEAR(torus.major_radius, 3, kClose);
  EXPECT_NEAR(torus.minor_radius, 1, kClose);
  ExpectAxis(torus.frame.location, {0, 0, 0});
  // The torus is the same with its axis reversed, so both signs are accepted.
  EXPECT_NEAR(std::abs(torus.frame.axis.z), 1, kClose);

  QK_SPHERE_sf_t sphere;
  ASSERT_OK(QK_SPHERE_ask(Spin(MakeQuarterCircleAbout(0)), &sphere));
  EXPECT_NEAR(sphere.radius, 1, kClose);
  ExpectAxis(sphere.frame.location, {0, 0, 0});

  // A line that meets the axis at (0, 0, 2) below its middle: the cone opens downwards from there.
  QK_CONE_sf_t cone;
  ASSERT_OK(QK_CONE_ask(Spin(MakeSpline(1, {0, 1}, {{1, 0, 1}, {0.5, 0, 1.5}})), &cone));
  ExpectAxis(cone.frame.location, {0, 0, 2});
  ExpectAxis(cone.frame.axis, {0, 0, -1});
  // The location is the apex itself, where the radius is zero; the angle alone then sets the size
  // of the cone.
  EXPECT_NEAR(cone.radius, 0, kClose);
  EXPECT_NEAR(cone.half_angle, std::numbers::pi / 4, kClose);

  QK_CYL_sf_t cylinder;
  ASSERT_OK(QK_CYL_ask(Spin(MakeSpline(1, {0, 1}, {{2, 0, 0}, {2, 0, 1}})), &cylinder));
  EXPECT_NEAR(cylinder.radius, 2, kClose);

  // A line that passes the axis at a distance spins into no cone.
  EXPECT_EQ(Spin(MakeSpline(1, {0, 1}, {{1, 0.01, 1}, {0.5, 0.01, 1.5}})), kNullTag);
  // Nor does a curve that is neither line nor circle spin into anything.
  EXPECT_EQ(Spin(MakeSpline(2, {0, 1}, {{1, 0, 0}, {2, 0, 1}, {1, 0, 3}})), kNullTag);
}

// Before the fitted forms, a spun surface is read from ten samples of its profile, and the result
// must lie on it all over the box.
TEST_F(ProfileSurfaces, ASpunSurfaceOfALineIsReadFromItsProfile) {
  const auto simplify = [&](Tag profile) {
    const QK_AXIS_t axis{{0, 0, 0}, {0, 0, 1}};
    Tag spun = kNullTag;
    EXPECT_OK(QK_CURVE_spin(profile, &axis, &spun));
    QK_UVBOX_t box;
    EXPECT_OK(QK_SURF_ask_uvbox(spun, &box));
    Tag surf = kNullTag;
    bool same_sense = false;
    // The simplifier is given the spun surface and its box but not the profile, which it has to
    // recover from the surface.
    const bool made = SimplifySpunSurf(simplifier_, spun, box, surf, same_sense);
    EXPECT_EQ(made, surf != kNullTag);
    return surf;
  };

  QK_CONE_sf_t cone;
  ASSERT_OK(QK_CONE_ask(simplify(MakeSpline(1, {0, 1}, {{1, 0, 1}, {0.5, 0, 1.5}})), &cone));
  ExpectAxis(cone.frame.location, {0, 0, 2});
  ExpectAxis(cone.frame.axis, {0, 0, -1});
  EXPECT_NEAR(cone.half_angle, std::numbers::pi / 4, kClose);

  QK_CYL_sf_t cylinder;
  // This line lies in the yz plane, unlike the other profiles here, so a reader that took x for
  // the distance from the axis would find 0 instead of 2.
  ASSERT_OK(QK_CYL_ask(simplify(MakeSpline(1, {0, 1}, {{0, 2, 0}, {0, 2, 1}})), &cylinder));
  EXPECT_NEAR(cylinder.radius, 2, kClose);

  EXPECT_EQ(simplify(MakeSpline(2, {0, 1}, {{1, 0, 0}, {2, 0, 1}, {1, 0, 3}})), kNullTag);
}

TEST_F(ProfileSurfaces, SweepingALineGivesAPlaneAndACircleAlongItsAxisACylinder) {
  QK_PLANE_sf_t plane;
  ASSERT_OK(QK_PLANE_ask(Sweep(MakeSpline(1, {0, 1}, {{0, 0, 0}, {1, 0, 0}}), {0, 0, 1}), &plane));
  EXPECT_NEAR(std::abs(plane.frame.axis.y), 1, kClose);
  // The plane is y = 0; x and z of its location may be anything within it.
  EXPECT_NEAR(plane.frame.location.y, 0, kClose);

  QK_CYL_sf_t cylinder;
  ASSERT_OK(QK_CYL_ask(Sweep(MakeQuarterCircleAbout(3), {0, 1, 0}), &cylinder));
  EXPECT_NEAR(cylinder.radius, 1, kClose);
  ExpectAxis(cylinder.frame.location, {3, 0, 0});
  // Swept along z, the arc moves within its own plane and encloses no cylinder, so the result must
  // be null.
  EXPECT_EQ(Sweep(MakeQuarterCircleAbout(3), {0, 0, 1}), kNullTag);
}

}  // namespace
}  // namespace qmr
