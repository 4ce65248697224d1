// Spun and swept surfaces get the analytic surface fitted to them, whose sense is told against
// theirs.
#include "core/simplify/profile/fitted_surfaces.h"

#include <cmath>
#include <numbers>

#include "core/frame/version.h"
#include "core/simplify/geom_simplifier.h"
#include "core/simplify/tolerances.h"
#include "qk/derived_geom.h"
#include "qk/surf.h"
#include "qk/surf_forms.h"
#include "tests/support/operation.h"
#include "tests/support/patches.h"
#include "tests/support/spline_forms.h"

namespace qmr {
namespace {

using namespace support;

constexpr double kClose = 1e-6;

// Degree one with two poles gives a straight line in spline form, so the fit has to discover that
// it is straight.
Tag StraightFrom(const QK_VECTOR_t& start, const QK_VECTOR_t& end) {
  return MakeSpline(1, {0, 1}, {start, end});
}

// Keeps the exact surface beside the one fitted to it, so that the sense can be checked afterwards
// against both. When nothing fits, the tag stays null.
struct Fitted {
  Tag surf = kNullTag;
  Tag fitted = kNullTag;
  bool same_sense = false;
  UVBox box;
};

// The profile spun about the z axis, or swept along `direction`.
Fitted Fit(Tag profile, const Vector3* direction) {
  const QIM_GeomSimplifier simplifier(kLatestVersion);
  Fitted fit;
  // A null direction selects spinning; otherwise the pointer gives the direction of the sweep.
  if (direction) {
    EXPECT_OK(QK_CURVE_sweep(profile, *direction, &fit.surf));
  } else {
    const QK_AXIS_t axis{{0, 0, 0}, {0, 0, 1}};
    EXPECT_OK(QK_CURVE_spin(profile, &axis, &fit.surf));
  }
  QK_UVBOX_t box;
  EXPECT_OK(QK_SURF_ask_uvbox(fit.surf, &box));
  fit.box = box;
  const bool made = direction
                        ? FitSweptAnalyticSurf(simplifier, fit.surf, fit.box, *direction, profile,
                                               fit.fitted, fit.same_sense)
                        : FitSpunAnalyticSurf(simplifier, fit.surf, fit.box, {{0, 0, 0}, {0, 0, 1}},
                                              profile, fit.fitted, fit.same_sense);
  // Success and a tag must come together: a true result without a surface, or a surface left
  // behind by a failure, is an error.
  EXPECT_EQ(made, fit.fitted != kNullTag);
  return fit;
}

// The sense reported must be that of the two normals where it was measured.
void ExpectSenseOfNormals(const Fitted& fit) {
  // Seven tenths of the way along both parameters: inside the box, clear of its edges and of its
  // middle.
  const Vector2 uv = 0.3 * fit.box.low + 0.7 * fit.box.high;
  Vector3 position, normal;
  ASSERT_OK(ToQKApi::Surf::EvalWithNormalAt(fit.surf, uv.u, uv.v, position, normal));
  // The sign of the dot product is enough, as the two normals are nearly parallel or nearly
  // opposed.
  EXPECT_EQ(fit.same_sense, VectorDot(NormalNear(fit.fitted, position), normal) > 0);
}

class FittedSurfaces : public testing::Test {
 protected:
  // Members are constructed before this body runs, so the operation is already open when the
  // tolerance is set.
  FittedSurfaces() { SetSimplifyTolerance(1e-5); }

  ScopedOperation operation_;
};

TEST_F(FittedSurfaces, ASpunProfileGivesTheSurfaceOfRevolutionItMakes) {
  // The radius falls by 0.5 while z rises by 0.5, which makes the half angle 45 degrees and puts
  // the apex at z = 1 + 1 = 2.
  const Fitted cone = Fit(StraightFrom({1, 0, 1}, {0.5, 0, 1.5}), nullptr);
  QK_CONE_sf_t cone_form;
  ASSERT_OK(QK_CONE_ask(cone.fitted, &cone_form));
  EXPECT_NEAR(cone_form.half_angle, std::numbers::pi / 4, kClose);
  // Placed level with the grid point nearest the apex at (0, 0, 2), not at the apex.
  EXPECT_NEAR(cone_form.frame.location.z, 1.5, kClose);
  // At z = 1.5 the cone is 2 - 1.5 = 0.5 wide from its axis, which ties the radius to the location
  // checked above.
  EXPECT_NEAR(cone_form.radius, 0.5, kClose);
  ExpectSenseOfNormals(cone);

  const Fitted cylinder = Fit(StraightFrom({2, 0, 0}, {2, 0, 1}), nullptr);
  QK_CYL_sf_t cylinder_form;
  ASSERT_OK(QK_CYL_ask(cylinder.fitted, &cylinder_form));
  EXPECT_NEAR(cylinder_form.radius, 2, kClose);
  // An axis may point either way along the same line, so its sign is left free; the sense check
  // below covers the direction of the normal.
  EXPECT_NEAR(std::abs(cylinder_form.frame.axis.z), 1, kClose);
  ExpectSenseOfNormals(cylinder);

  // A circle of radius 1 whose centre is 3 from the axis: the distance becomes the major radius,
  // the circle's own radius the minor one.
  const Fitted torus = Fit(MakeQuarterCircleAbout(3), nullptr);
  QK_TORUS_sf_t torus_form;
  ASSERT_OK(QK_TORUS_ask(torus.fitted, &torus_form));
  EXPECT_NEAR(torus_form.major_radius, 3, kClose);
  EXPECT_NEAR(torus_form.minor_radius, 1, kClose);
  ExpectSenseOfNormals(torus);

  // A circle about a point of the axis: the torus through it has no hole, and is a sphere.
  const Fitted sphere = Fit(MakeQuarterCircleAbout(0), nullptr);
  QK_SPHERE_sf_t sphere_form;
  ASSERT_OK(QK_SPHERE_ask(sphere.fitted, &sphere_form));
  EXPECT_NEAR(sphere_form.radius, 1, kClose);
  EXPECT_NEAR(VectorLength(sphere_form.frame.location), 0, kClose);
  ExpectSenseOfNormals(sphere);
}

TEST_F(FittedSurfaces, ASweptProfileGivesAPlaneOrACylinder) {
  const Vector3 up{0, 0, 1}, along{0, 1, 0};
  // A line along x swept along z stays in the plane y = 0, so the normal is y in one direction or
  // the other.
  const Fitted plane = Fit(StraightFrom({0, 0, 0}, {1, 0, 0}), &up);
  QK_PLANE_sf_t plane_form;
  ASSERT_OK(QK_PLANE_ask(plane.fitted, &plane_form));
  EXPECT_NEAR(std::abs(plane_form.frame.axis.y), 1, kClose);
  // Along the profile line.
  EXPECT_NEAR(std::abs(plane_form.frame.ref_direction.x), 1, kClose);
  EXPECT_TRUE(plane.same_sense);
  ExpectSenseOfNormals(plane);

  // The sweep runs at right angles to the plane of the circle, so the arc traces a cylinder of its
  // own radius.
  const Fitted cylinder = Fit(MakeQuarterCircleAbout(3), &along);
  QK_CYL_sf_t cylinder_form;
  ASSERT_OK(QK_CYL_ask(cylinder.fitted, &cylinder_form));
  EXPECT_NEAR(cylinder_form.radius, 1, kClose);
  EXPECT_NEAR(std::abs(cylinder_form.frame.axis.y), 1, kClose);
  // The y of the location is not checked, since every point along the axis describes the same
  // cylinder.
  EXPECT_NEAR(cylinder_form.frame.location.x, 3, kClose);
  EXPECT_NEAR(cylinder_form.frame.location.z, 0, kClose);
  ExpectSenseOfNormals(cylinder);
}

TEST_F(FittedSurfaces, AProfileThatIsNeitherLineNorCircleGivesNothing) {
  // These three poles make a parabola: x goes from 1 out to 1.5 at the middle parameter and back
  // to 1. It is far from both a line and a circle at this tolerance.
  const Fitted fit = Fit(MakeSpline(2, {0, 1}, {{1, 0, 0}, {2, 0, 1}, {1, 0, 3}}), nullptr);
  EXPECT_EQ(fit.fitted, kNullTag);
  // A failed fit must leave the sense as it was initialised too.
  EXPECT_FALSE(fit.same_sense);
}

}  // namespace
}  // namespace qmr
