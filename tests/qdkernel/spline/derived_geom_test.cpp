/*
 * Builds geometry from other geometry through the QK_ functions: surfaces spun or swept from a
 * curve, iso curves of a surface, a uv curve embedded in a cylinder, and splines fitted to a given
 * curve or surface. The tests compare positions with values worked out by hand, and look at the
 * links between entities and at the error codes for unusable input.
 */
#include "qk/derived_geom.h"

#include "qk/fitting.h"
#include "qk/session.h"
#include "tests/qdkernel/spline/shapes.h"

namespace qk {
namespace {

using std::make_shared;
using testing::ElementsAre;

TEST(DerivedGeometry, SpunAndSweptSurfacesReferToTheCurveItself) {
  const Tag profile = Adopt(make_shared<Circle>(Frame{}, 0.1));
  const QK_AXIS_t axis{{0, 0, 0}, {2, 0, 0}};
  // The stretch from pi to 2 pi is the lower half of the circle, from (-0.1, 0) to (0.1, 0). Both
  // ends lie on the axis, which gives the ball its two poles.
  const QK_CURVE_spin_2_o_t half{1, QK_LOGICAL_false, QK_LOGICAL_true, {kPi, kTwoPi}};
  Tag ball = kNullTag, ring = kNullTag, tube = kNullTag;
  ASSERT_OK(QK_CURVE_spin_2(profile, &axis, &half, &ball));
  const QK_AXIS_t aside{{0, 0.3, 0}, {1, 0, 0}};
  ASSERT_OK(QK_CURVE_spin(profile, &aside, &ring));
  ASSERT_OK(QK_CURVE_sweep(profile, {0, 0, 3}, &tube));

  EXPECT_EQ(SurfaceOf(ball).poles().size(), 2u);
  // Half a turn about the line y = 0.3 carries (0.1, 0, 0) to y = 0.6. The sweep vector has length
  // 3, yet v = -1 moves the point by 1 only, so v measures distance and the vector gives just the
  // direction.
  EXPECT_LT(Distance(SurfaceOf(ring).Position({0, kPi}), {0.1, 0.6, 0}), 1e-15);
  EXPECT_LT(Distance(SurfaceOf(tube).Position({0, -1}), {0.1, 0, -1}), 1e-15);
  EXPECT_THAT(ShapeEntity(profile).owners(),
              ElementsAre(ShapeEntity(ball), ShapeEntity(ring), ShapeEntity(tube)));
  EXPECT_EQ(QK_CURVE_sweep(profile, {0, 0, 0}, &tube), QK_ERROR_bad_direction);
}

TEST(DerivedGeometry, AnIsoCurveCoversTheStretchAskedFor) {
  const Tag cone = Adopt(make_shared<Cone>(SkewFrame(), 0, 0.7));
  const QK_SURF_make_curve_isoparam_o_t options{
      1, QK_isoparam_any_class, QK_LOGICAL_true, {0.1, 0.3}};
  Tag curve = kNullTag;
  QK_INTERVAL_t interval{};
  ASSERT_OK(QK_SURF_make_curve_isoparam(cone, 2, QK_direction_u, &options, &curve, &interval));
  EXPECT_LT(Distance(CurveOf(curve).Position(interval.high), SurfaceOf(cone).Position({2, 0.3})),
            1e-15);
  // The cone has radius 0 at v = 0, so the iso curve there shrinks to its apex and has no length.
  // At v = -1 the surface is not defined.
  EXPECT_EQ(QK_SURF_make_curve_v_isoparam(cone, 0, &curve), QK_ERROR_zero_length);
  EXPECT_EQ(QK_SURF_make_curve_v_isoparam(cone, -1, &curve), QK_ERROR_bad_parameter);
  EXPECT_EQ(QK_BSURF_make_bcurve_u_isoparam(cone, 1, &curve), QK_ERROR_wrong_class);
}

TEST(DerivedGeometry, AKinkedUvCurveIsEmbeddedOnceItIsFittedSmooth) {
  const Tag cylinder = Adopt(make_shared<Cylinder>(SkewFrame(), 0.1));
  // The corner is at parameter 1. The ends, u = 0 and u = 2 pi at the same v, are one point on the
  // cylinder, which is why the embedded curve is closed.
  const Tag kinked = Adopt(BCurveData::Polygon(
      std::array{Vec3{}, Vec3{3, 1, 0}, Vec3{kTwoPi, 0, 0}}, std::array{0.0, 1.0, 2.0}, 2));
  ASSERT_OK(QK_SESSION_set_check_continuity(QK_LOGICAL_true));
  int count = 0;
  Tag* made = nullptr;
  EXPECT_EQ(QK_CURVE_embed_in_surf_2(kinked, cylinder, nullptr, &count, &made),
            QK_ERROR_not_smooth);

  QK_BCURVE_create_fitted_o_t options = QK_BCURVE_create_fitted_o_default();
  options.curve = kinked;
  options.interval = {0, 2};
  Tag smooth = kNullTag;
  QK_fit_result_t result{};
  ASSERT_OK(QK_BCURVE_create_fitted(&options, &smooth, &result));
  ASSERT_EQ(result.status, QK_BCURVE_fit_ok);
  ASSERT_OK(QK_CURVE_embed_in_surf_2(smooth, cylinder, nullptr, &count, &made));
  EXPECT_TRUE(CurveOf(support::Take(count, made).at(0)).closed());
}

TEST(DerivedGeometry, AFittedSurfaceIsMadeOnlyWithinTheTolerance) {
  QK_BSURF_create_fitted_o_t options = QK_BSURF_create_fitted_o_default();
  options.surf = Adopt(make_shared<Cylinder>(SkewFrame(), 0.1));
  options.u_interval = {5, 7};
  options.v_interval = {0, 0.1};
  Tag bsurf = kNullTag;
  QK_fit_result_t result{};
  ASSERT_OK(QK_BSURF_create_fitted(&options, &bsurf, &result));
  ASSERT_EQ(result.status, QK_BSURF_fit_ok);
  EXPECT_LE(Drift(SurfaceOf(options.surf), SurfaceOf(bsurf), {{5, 7}, {0, 0.1}}), result.deviation);
  options.tolerance = 0;
  ASSERT_OK(QK_BSURF_create_fitted(&options, &bsurf, &result));
  // A fit that misses its tolerance is told by the status, while the call itself succeeds. The tag
  // from the first fit must be replaced by null.
  EXPECT_EQ(result.status, QK_BSURF_fit_failed);
  EXPECT_EQ(bsurf, kNullTag);
}

}  // namespace
}  // namespace qk
