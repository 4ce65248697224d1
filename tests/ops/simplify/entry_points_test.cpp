// What the simplification and fitting entry points refuse, and what they leave alone.
#include <vector>

#include "tests/ops/simplify/simplify_calls.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/spline_forms.h"
#include "tests/support/vector_matchers.h"

namespace support {
namespace {

using qmr::IsAt;

struct Fitted {
  int code;
  Tag bcurve;
};

Fitted Fit(const std::vector<QK_VECTOR_t>& points, bool line_fit, bool interpolation) {
  QMR_VECTOR_fit_bcurve_o_t options = QMR_VECTOR_fit_bcurve_o_default();
  options.use_line_fit = line_fit ? QK_LOGICAL_true : QK_LOGICAL_false;
  options.use_interpolation = interpolation ? QK_LOGICAL_true : QK_LOGICAL_false;
  Tag bcurve = QK_ENTITY_null;
  const int code =
      QMR_VECTOR_fit_bcurve(static_cast<int>(points.size()), points.data(), &options, &bcurve);
  return {code, bcurve};
}

QK_VECTOR_t PointAt(Tag curve, double t) {
  QK_VECTOR_t point;
  EXPECT_OK(QK_CURVE_eval(curve, t, 0, &point));
  return point;
}

TEST(VectorFitBCurve, RefusesPointsThatMakeNoCurve) {
  const QK_VECTOR_t p{0.01, 0.02, 0.03}, q{0.02, 0.02, 0.03}, r{0.02, 0.03, 0.03};
  EXPECT_EQ(Fit({p}, true, false).code, QMR_ERROR_wrong_entity);
  EXPECT_EQ(Fit(std::vector(10, p), true, false).code, QMR_ERROR_unsuitable_entity);
  EXPECT_EQ(Fit({p, q, q, r}, false, true).code, QMR_ERROR_coincident_points);
  const Fitted neither = Fit({p, q, r}, false, false);
  EXPECT_EQ(neither.code, QMR_ERROR_no_errors);
  EXPECT_EQ(neither.bcurve, QK_ENTITY_null);

  Tag bcurve = QK_ENTITY_null;
  EXPECT_EQ(QMR_VECTOR_fit_bcurve(2, std::vector{p, q}.data(), nullptr, &bcurve),
            QMR_ERROR_bad_value);
  EXPECT_EQ(bcurve, QK_ENTITY_null);
}

TEST(VectorFitBCurve, JoinsTwoPointsStraightFromFirstToSecond) {
  const QK_VECTOR_t p{0.01, 0.02, 0.03}, q{0.05, -0.01, 0.03};
  const Fitted line = Fit({p, q}, true, true);
  ASSERT_EQ(line.code, QMR_ERROR_no_errors);
  ASSERT_NE(line.bcurve, QK_ENTITY_null);
  QK_INTERVAL_t range;
  ASSERT_OK(QK_CURVE_ask_interval(line.bcurve, &range));
  EXPECT_THAT(PointAt(line.bcurve, range.low), IsAt(p, 1e-9));
  EXPECT_THAT(PointAt(line.bcurve, range.high), IsAt(q, 1e-9));
  EXPECT_THAT(PointAt(line.bcurve, (range.low + range.high) / 2), IsAt({0.03, 0.005, 0.03}, 1e-9));
}

// The straight pieces meet at the given points: a corner is not rounded off.
TEST(VectorFitBCurve, KeepsTheCornersOfTheLineFit) {
  const std::vector<QK_VECTOR_t> points{
      {0.01, 0.02, 0.03}, {0.03, 0.02, 0.03}, {0.03, 0.04, 0.03}, {0.05, 0.05, 0.03}};
  const Fitted line = Fit(points, true, false);
  ASSERT_EQ(line.code, QMR_ERROR_no_errors);
  ASSERT_NE(line.bcurve, QK_ENTITY_null);
  for (const QK_VECTOR_t& point : points) {
    double t = 0;
    ASSERT_OK(QK_CURVE_parameterise_vector(line.bcurve, point, &t));
    EXPECT_THAT(PointAt(line.bcurve, t), IsAt(point, 1e-9));
  }
}

TEST(VectorFitBCurve, InterpolatesThePointsFromFirstToLast) {
  const std::vector<QK_VECTOR_t> points{
      {0, 0, 0}, {0.01, 0.004, 0}, {0.02, -0.002, 0.003}, {0.03, 0.001, 0.001}};
  const Fitted curve = Fit(points, false, true);
  ASSERT_EQ(curve.code, QMR_ERROR_no_errors);
  ASSERT_NE(curve.bcurve, QK_ENTITY_null);
  EXPECT_EQ(ClassOf(curve.bcurve), QK_CLASS_bcurve);
  QK_INTERVAL_t range;
  ASSERT_OK(QK_CURVE_ask_interval(curve.bcurve, &range));
  EXPECT_THAT(PointAt(curve.bcurve, range.low), IsAt(points.front(), 1e-9));
  EXPECT_THAT(PointAt(curve.bcurve, range.high), IsAt(points.back(), 1e-9));
  for (const QK_VECTOR_t& point : points) {
    double t = 0;
    ASSERT_OK(QK_CURVE_parameterise_vector(curve.bcurve, point, &t));
    EXPECT_THAT(PointAt(curve.bcurve, t), IsAt(point, 1e-9));
  }
}

TEST(GeomSimplify, RefusesWhatItCannotSimplify) {
  const Tag plane = MakePlane(FrameAt({0, 0, 0}));
  const Tag cubic = MakeBezierCurve(3, {0, 0, 0, 0.01, 0.01, 0, 0.02, -0.01, 0.002, 0.03, 0, 0});
  QMR_GEOM_simplify_o_t options = QMR_GEOM_simplify_o_default();
  Tag simplified = QK_ENTITY_null;
  QK_LOGICAL_t sense = QK_LOGICAL_false;
  EXPECT_EQ(QMR_GEOM_simplify(plane, &options, &simplified, &sense), QMR_ERROR_wrong_entity);
  EXPECT_EQ(QMR_GEOM_simplify(cubic, nullptr, &simplified, &sense), QMR_ERROR_bad_value);
  options.o_t_version = 3;
  EXPECT_EQ(QMR_GEOM_simplify(cubic, &options, &simplified, &sense), QMR_ERROR_bad_value);

  // A cubic that bends every way is no line, circle or ellipse, and stays as it was.
  options = QMR_GEOM_simplify_o_default();
  EXPECT_EQ(QMR_GEOM_simplify(cubic, &options, &simplified, &sense), QMR_ERROR_no_errors);
  EXPECT_EQ(simplified, QK_ENTITY_null);
  EXPECT_TRUE(IsAlive(cubic));
}

// An arc of a circle or an ellipse, turned into a B-curve, comes back as that circle or ellipse,
// running from where the B-curve starts and the same way round; a straight B-curve as a line.
TEST(GeomSimplify, GivesAConvertedCurveBackItsAnalyticFormRunningTheSameWay) {
  const QK_FRAME_t frame = {{0.01, 0.02, 0.03}, {0, 0.6, 0.8}, {1, 0, 0}};
  Tag circle = QK_ENTITY_null, ellipse = QK_ENTITY_null, line = QK_ENTITY_null;
  const QK_CIRCLE_sf_t circle_form{frame, 0.02};
  const QK_ELLIPSE_sf_t ellipse_form{frame, 0.03, 0.01};
  const QK_LINE_sf_t line_form{frame.location, frame.ref_direction};
  ASSERT_OK(QK_CIRCLE_create(&circle_form, &circle));
  ASSERT_OK(QK_ELLIPSE_create(&ellipse_form, &ellipse));
  ASSERT_OK(QK_LINE_create(&line_form, &line));

  const struct {
    Tag curve;
    QK_INTERVAL_t arc;
    QK_CLASS_t simplified_class;
  } kCases[] = {{circle, {0.4, 2.5}, QK_CLASS_circle},
                {ellipse, {0.4, 2.5}, QK_CLASS_ellipse},
                {line, {-0.01, 0.02}, QK_CLASS_line}};
  for (const auto& [curve, arc, simplified_class] : kCases) {
    SCOPED_TRACE(simplified_class);
    Tag bcurve = QK_ENTITY_null;
    QK_LOGICAL_t exact = QK_LOGICAL_false;
    ASSERT_OK(QK_CURVE_make_bcurve(curve, arc, QK_LOGICAL_false, QK_LOGICAL_false, 1e-9, &bcurve,
                                   &exact));
    QMR_GEOM_simplify_o_t options = QMR_GEOM_simplify_o_default();
    Tag simplified = QK_ENTITY_null;
    QK_LOGICAL_t sense = QK_LOGICAL_false;
    ASSERT_EQ(QMR_GEOM_simplify(bcurve, &options, &simplified, &sense), QMR_ERROR_no_errors);
    ASSERT_NE(simplified, QK_ENTITY_null);
    EXPECT_EQ(ClassOf(simplified), simplified_class);
    EXPECT_TRUE(IsAlive(bcurve));

    QK_INTERVAL_t range;
    ASSERT_OK(QK_CURVE_ask_interval(bcurve, &range));
    for (const double t : {range.low, (range.low + range.high) / 2, range.high}) {
      QK_VECTOR_t old_point, old_tangent, new_point, new_tangent;
      ASSERT_OK(QK_CURVE_eval_with_tangent(bcurve, t, 0, &old_point, &old_tangent));
      double new_t = 0;
      ASSERT_OK(QK_CURVE_parameterise_vector(simplified, old_point, &new_t));
      ASSERT_OK(QK_CURVE_eval_with_tangent(simplified, new_t, 0, &new_point, &new_tangent));
      EXPECT_THAT(new_point, IsAt(old_point, 1e-6));
      EXPECT_GT(qmr::VectorDot(new_tangent, old_tangent), 0.99);
    }
  }
}

// The direction of the new curve is judged at the start that the recognition sampled from; the
// curve's interval is not asked again for it.
TEST(GeomSimplify, OrientsTheNewCurveWithoutAskingTheIntervalAgain) {
  const QK_LINE_sf_t line_form{{0.01, 0.02, 0.03}, {0, 0.6, 0.8}};
  Tag line = QK_ENTITY_null, bcurve = QK_ENTITY_null;
  QK_LOGICAL_t exact = QK_LOGICAL_false;
  ASSERT_OK(QK_LINE_create(&line_form, &line));
  ASSERT_OK(QK_CURVE_make_bcurve(line, {-0.01, 0.02}, QK_LOGICAL_false, QK_LOGICAL_false, 1e-9,
                                 &bcurve, &exact));
  // The first measurement of a distance to the new curve comes after every other inquiry of the
  // old curve's interval.
  support::FailCallsOnceCalled("QK_GEOM_range_vector", "QK_CURVE_ask_interval");
  const QMR_GEOM_simplify_o_t options = QMR_GEOM_simplify_o_default();
  Tag simplified = QK_ENTITY_null;
  QK_LOGICAL_t sense = QK_LOGICAL_false;
  EXPECT_EQ(QMR_GEOM_simplify(bcurve, &options, &simplified, &sense), QMR_ERROR_no_errors);
  EXPECT_EQ(ClassOf(simplified), QK_CLASS_line);
}

// The SP-curve on the plane with that parameter curve, simplified with the usual SP-curve options;
// the given one stays.
Tag SimplifySPCurveOnPlane(Tag plane, Tag uv_curve, double tolerance = 1e-6) {
  QK_SPCURVE_sf_t form{plane, uv_curve};
  Tag spcurve = QK_ENTITY_null;
  EXPECT_OK(QK_SPCURVE_create(&form, &spcurve));
  const QMR_SPCURVE_simplify_o_t spcurve_options = QMR_SPCURVE_simplify_o_default();
  QMR_GEOM_simplify_o_t options = QMR_GEOM_simplify_o_default();
  options.tolerance = tolerance;
  options.spcurve_simplification = &spcurve_options;
  Tag simplified = QK_ENTITY_null;
  QK_LOGICAL_t sense = QK_LOGICAL_false;
  EXPECT_EQ(QMR_GEOM_simplify(spcurve, &options, &simplified, &sense), QMR_ERROR_no_errors);
  EXPECT_TRUE(IsAlive(spcurve));
  return simplified;
}

// A rational parameter curve stores its vertices times their weights; the straight SP-curve that
// replaces it must lie where the curve lies, not where the stored numbers point.
TEST(GeomSimplify, StraightensARationalSPCurveAlongAnIsoLineInPlace) {
  constexpr double kWeight = 2, kV = 0.003;
  const Tag plane = MakePlane(FrameAt({0, 0, 0}));
  std::vector<double> vertices;
  for (const double u : {0.001, 0.004, 0.007, 0.01})
    vertices.insert(vertices.end(), {kWeight * u, kWeight * kV, kWeight});
  const Tag simplified =
      SimplifySPCurveOnPlane(plane, MakeBezierCurve(3, vertices, /*rational=*/true));
  ASSERT_NE(simplified, QK_ENTITY_null);
  QK_INTERVAL_t range;
  ASSERT_OK(QK_CURVE_ask_interval(simplified, &range));
  EXPECT_THAT(PointAt(simplified, range.low), IsAt({0.001, kV, 0}, 1e-9));
  EXPECT_THAT(PointAt(simplified, range.high), IsAt({0.01, kV, 0}, 1e-9));
}

// A parameter polyline that bends, so that no line will do, is rebuilt as one curve of a higher
// degree between the same ends, on the same surface. Its corners are kept, so that it passes
// through them at a tight tolerance as at a loose one.
TEST(GeomSimplify, RebuildsABentParameterPolylineAsOneCurveWithinTheTolerance) {
  const std::vector<QK_VECTOR_t> corners = {
      {0.001, 0.001, 0}, {0.003, 0.004, 0}, {0.006, 0.005, 0}, {0.008, 0.008, 0}, {0.01, 0.009, 0}};
  std::vector<double> vertices;
  for (const QK_VECTOR_t& corner : corners) vertices.insert(vertices.end(), {corner.x, corner.y});
  for (const double tolerance : {2e-4, 1e-6}) {
    SCOPED_TRACE(tolerance);
    const Tag plane = MakePlane(FrameAt({0, 0, 0}));
    const Tag simplified = SimplifySPCurveOnPlane(
        plane, MakeClampedBCurve(1, {0, 1, 2, 3, 4}, 2, vertices), tolerance);
    ASSERT_NE(simplified, QK_ENTITY_null);
    ASSERT_EQ(ClassOf(simplified), QK_CLASS_spcurve);

    QK_SPCURVE_sf_t rebuilt;
    ASSERT_OK(QK_SPCURVE_ask(simplified, &rebuilt));
    EXPECT_EQ(rebuilt.surf, plane);
    QK_BCURVE_sf_t uv;
    ASSERT_OK(QK_BCURVE_ask(rebuilt.curve, &uv));
    EXPECT_GE(uv.degree, 2);
    for (void* array : {static_cast<void*>(uv.vertices), static_cast<void*>(uv.knots),
                        static_cast<void*>(uv.multiplicities)})
      QK_MEMORY_free(array);

    QK_INTERVAL_t range;
    ASSERT_OK(QK_CURVE_ask_interval(simplified, &range));
    EXPECT_THAT(PointAt(simplified, range.low), IsAt(corners.front(), 1e-9));
    EXPECT_THAT(PointAt(simplified, range.high), IsAt(corners.back(), 1e-9));
    for (const QK_VECTOR_t& corner : corners) {
      const QK_GEOM_range_vector_o_t options = QK_GEOM_range_vector_o_default();
      QK_range_1_r_t nearest{};
      int status = 0;
      ASSERT_OK(QK_GEOM_range_vector(simplified, corner, &options, &status, &nearest));
      EXPECT_LE(nearest.distance, tolerance);
    }
  }
}

TEST(BodySimplifyGeom, RefusesASmoothnessConstraintWithoutAnAngle) {
  const Tag block = MakeDrilledBlock(0.01, 0.002);
  QMR_BODY_simplify_geom_o_t options = LibraryPassesOnly();
  options.normal_constraint = QMR_SURF_normal_constraint_smooth;
  options.normal_tolerance = 0;
  int count = 0;
  Tag* geoms = nullptr;
  EXPECT_EQ(QMR_BODY_simplify_geom(block, &options, &count, &geoms), QMR_ERROR_bad_tolerance);
  EXPECT_EQ(QMR_BODY_simplify_geom(block, nullptr, &count, &geoms), QMR_ERROR_bad_value);
}

}  // namespace
}  // namespace support
