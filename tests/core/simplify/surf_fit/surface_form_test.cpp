#include <cmath>
#include <numbers>

#include "core/simplify/surf_fit/surface_form.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

using std::numbers::pi;

struct DegenerateParameters {
  const char* name;
  analytic_su_t fit;
  Vector3 point;
  double u, v;
};

// Points where the parameterisation has no unique answer: on an axis, or past where a surface ends.
TEST(SurfaceForm, GivesTheParametersOfPointsWhereTheSurfaceDegenerates) {
  const Vector3 z{0, 0, 1};
  const DegenerateParameters kCases[] = {
      {"cone beyond its apex",
       {.surf_class = QK_CLASS_cone, .point = {}, .axis = z, .radius = 1, .half_angle = pi / 4},
       {0, 0, -3},
       0,
       -1},
      {"torus whose tube meets its axis",
       {.surf_class = QK_CLASS_torus, .point = {}, .axis = z, .radius = 5, .major_radius = 3},
       {0.5, 0, 0.1},
       0,
       std::acos(-0.6)},
      {"cylinder on its axis",
       {.surf_class = QK_CLASS_cyl, .point = {}, .axis = z, .radius = 2},
       {0, 0, 4},
       0,
       4},
      {"sphere at its centre",
       {.surf_class = QK_CLASS_sphere, .point = {1, 2, 3}, .axis = z, .radius = 2},
       {1, 2, 3},
       0,
       0},
  };
  for (const DegenerateParameters& c : kCases) {
    SCOPED_TRACE(c.name);
    AnalyticSurfForm form;
    ASSERT_TRUE(MakeSurfaceForm(c.fit, form));
    double u = 7, v = 7;
    ASSERT_TRUE(FormParameters(form, c.point, u, v));
    EXPECT_NEAR(u, c.u, 1e-12);
    EXPECT_NEAR(v, c.v, 1e-12);
  }
}

// A reference point on the axis, or at a sphere's centre, gives no direction: the frame falls back
// to the perpendicular of the axis.
TEST(SurfaceForm, FallsBackToThePerpendicularWhenTheReferencePointGivesNoDirection) {
  const Vector3 axis = VectorUnit({1, 2, 3});
  const Vector3 on_axis = 2.5 * axis;
  AnalyticSurfForm cylinder;
  ASSERT_TRUE(MakeSurfaceForm({.surf_class = QK_CLASS_cyl, .point = {}, .axis = axis, .radius = 1},
                              cylinder, &on_axis));
  EXPECT_THAT(cylinder.location, IsAt(on_axis));
  EXPECT_THAT(cylinder.ref_direction, IsAt(VectorPerpendicular(axis)));

  const Vector3 centre{1, 2, 3};
  AnalyticSurfForm sphere;
  ASSERT_TRUE(MakeSurfaceForm(
      {.surf_class = QK_CLASS_sphere, .point = centre, .axis = axis, .radius = 1}, sphere, &centre));
  EXPECT_THAT(sphere.axis, IsAt({0, 0, 1}));
  EXPECT_THAT(sphere.ref_direction, IsAt(VectorPerpendicular({0, 0, 1})));
}

}  // namespace
}  // namespace qmr
