/*
 * Fits spline curves and surfaces to points, and recognises lines, circles, cylinders and other
 * analytic shapes in splines. Points are sampled from known shapes, passed to a QK_ function, and
 * the result is measured by Farthest, which takes the largest distance from a point to its nearest
 * place on the shape. The recognition test goes the other way: it turns an analytic shape into an
 * exact spline and expects the same kind back.
 */
#include <random>

#include "qdkernel/geom/fit/points/analytic_fit.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/spline/exact_form.h"
#include "qk/fitting.h"
#include "tests/qdkernel/spline/shapes.h"

namespace qk {
namespace {

using std::make_shared;
using Positions = std::vector<QK_VECTOR_t>;

// Serves curves and surfaces alike through Nearest. An empty list gives 0 and so would meet any
// bound.
template <class Shape>
double Farthest(const Shape& shape, const Positions& positions) {
  double farthest = 0;
  for (const QK_VECTOR_t& p : positions)
    farthest = std::max(farthest, Nearest(shape, FromApi(p)).distance);
  return farthest;
}

QK_ERROR_code_t Interpolate(const Positions& positions, Tag* bcurve) {
  QK_BCURVE_splinewise_sf_t form = QK_BCURVE_splinewise_sf_default();
  form.n_positions = std::ssize(positions);
  // The form only points at the caller's positions, so they have to outlive the call.
  form.positions = positions.data();
  return QK_BCURVE_create_splinewise(&form, bcurve);
}

TEST(PointFit, InterpolatesAnyNumberOfUnevenlySpacedPoints) {
  Positions positions{{0, 0, 0}};
  // Each pass adds one point and fits again, from two points up to seven. Neighbouring steps
  // differ by a factor of up to 200000, and the degree must be 3 even for two points.
  for (const double step : {0.1, 1e-6, 0.2, 0.01, 1e-5, 0.3}) {
    const double x = positions.back().x + step;
    positions.push_back({x, std::sin(3 * x), x * x});
    Tag bcurve = kNullTag;
    ASSERT_OK(Interpolate(positions, &bcurve));
    EXPECT_EQ(DataOf(bcurve).knots.degree, 3);
    EXPECT_LT(Farthest(CurveOf(bcurve), positions), 1e-11);
  }
}

TEST(PointFit, NamesWhatIsWrongWithThePoints) {
  Tag bcurve = kNullTag;
  EXPECT_EQ(Interpolate({{0, 0, 0}}, &bcurve), QK_ERROR_too_few_points);
  EXPECT_EQ(Interpolate({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, &bcurve), QK_ERROR_coincident_points);
  // A finite coordinate of 501 is refused with the same code as NAN on the next line.
  EXPECT_EQ(Interpolate({{0, 0, 0}, {501, 0, 0}}, &bcurve), QK_ERROR_bad_position);
  EXPECT_EQ(Interpolate({{0, 0, 0}, {NAN, 0, 0}}, &bcurve), QK_ERROR_bad_position);
}

TEST(PointFit, ApproximatesNoisyPointsWithNoMoreSpansThanTheyNeed) {
  std::mt19937 random(1);
  std::uniform_real_distribution<double> noise(-2e-7, 2e-7);
  const BCurve ring(RingCurve());
  Positions positions;
  for (int i = 0; i < 1200; ++i) {
    // The last sample is at 5 - 5/1200, one step short of the end, so the closing point of the
    // ring is not given twice. The fixed seed makes the noise repeatable.
    positions.push_back(
        ToApi(ring.Position(i * 5.0 / 1200) + Vec3{noise(random), noise(random), noise(random)}));
  }
  // The factor 7 shows that only the direction of a given derivative counts, not its length.
  const std::array directions{ToApi(ring.Tangent(0) * 7), ToApi(ring.Tangent(5 - 5.0 / 1200))};
  struct Case {
    double tolerance;
    bool periodic, directed;
    size_t most_vertices;
  };
  // Noise moves a point by at most 2e-7 times the square root of 3, about 3.5e-7. A tolerance of
  // 1e-5 is far above that, so 60 vertices must do for 1200 points. A tolerance of 2e-8 is below
  // it, so the curve has to follow the noise and may need about as many vertices as there are
  // points.
  for (const Case& c : {Case{1e-5, true, false, 60}, Case{1e-5, false, true, 60},
                        Case{2e-8, false, false, 1200}, Case{2e-8, true, false, 1203}}) {
    QK_BCURVE_create_spline_2_o_t options = QK_BCURVE_create_spline_2_o_default();
    options.have_tolerance = QK_LOGICAL_true;
    options.tolerance = c.tolerance;
    options.periodic = c.periodic;
    options.derivatives = c.directed ? directions.data() : nullptr;
    QK_BCURVE_spline_r_t results{};
    ASSERT_OK(QK_BCURVE_create_spline_2(1200, positions.data(), &options, &results));
    ASSERT_EQ(results.status, QK_spline_ok);
    const Curve& curve = CurveOf(results.splines[0].bcurve);
    EXPECT_LE(results.splines[0].deviation, c.tolerance);
    // The reported deviation must equal the measured one, not merely bound it.
    EXPECT_NEAR(Farthest(curve, positions), results.splines[0].deviation, 1e-12);
    EXPECT_LE(curve.As<BCurve>()->data().vertices.size(), c.most_vertices);
    EXPECT_EQ(curve.periodic(), c.periodic);
    EXPECT_TRUE(!c.directed || AngleBetween(curve.Tangent(0), ring.Tangent(0)) < 1e-12);
    // Releases the arrays in results, so it has to follow the last read of results.splines.
    EXPECT_OK(QK_BCURVE_spline_r_f(&results));
  }
}

// Points of the surface over an ellipse in its parameters, or over all the box.
Positions Scatter(const Surface& surface, const UvBox& box, int count, bool trimmed) {
  // Seeding with the count makes a call repeatable, while 3000 and 500 points come from different
  // sequences.
  std::mt19937 random(count);
  std::uniform_real_distribution<double> fraction;
  Positions positions;
  // A trimmed scatter keeps the draws inside a circle of diameter 1 in the unit square, about 79
  // percent of them, and goes on until the count is reached.
  while (std::ssize(positions) < count) {
    const double s = fraction(random), t = fraction(random);
    if (!trimmed || std::hypot(s - 0.5, t - 0.5) < 0.5)
      positions.push_back(ToApi(surface.Position(box.At(s, t))));
  }
  return positions;
}

TEST(ScatteredFit, MeetsThePointsAndKeepsTheShapeBetweenThem) {
  struct Case {
    SurfacePtr truth;
    UvBox box;
    bool trimmed;
    SurfacePtr base;
  };
  const Frame frame = SkewFrame();
  const auto wavy = make_shared<BSurface>(WavySurface());
  const auto cylinder = make_shared<Cylinder>(frame, 0.05);
  for (const Case& c :
       {Case{wavy, wavy->uv_box(), true, nullptr},
        Case{cylinder, {{4, 9}, {0, 0.2}}, false, nullptr},
        Case{make_shared<Cone>(frame, 0.05, 0.1), {kFullTurn, {0, 0.1}}, false, cylinder},
        Case{make_shared<Torus>(frame, 0.2, 0.05),
             {{6, 7}, {-1, 1}},
             true,
             make_shared<Torus>(frame, 0.2, 0.051)},
        Case{make_shared<Sphere>(frame, 0.05),
             {kFullTurn, {0, kHalfPi}},
             false,
             make_shared<Sphere>(frame, 0.052)}}) {
    SCOPED_TRACE(c.truth->kind());
    const Positions positions = Scatter(*c.truth, c.box, 3000, c.trimmed);
    QK_BSURF_create_constrained_o_t options = QK_BSURF_create_constrained_o_default();
    options.n_positions = std::ssize(positions);
    options.positions = positions.data();
    options.base_surf = c.base ? Adopt(c.base) : kNullTag;
    Tag bsurf = kNullTag;
    QK_fit_result_t result{};
    for (const double tolerance : {5e-5, 1e-6}) {
      options.tolerance = tolerance;
      ASSERT_OK(QK_BSURF_create_constrained(&options, &bsurf, &result));
      ASSERT_EQ(result.status, QK_constrained_ok) << result.deviation;
      // The loose fit becomes the base of the tight one, so the order of the tolerances matters. A
      // case without a base starts from the null tag.
      options.base_surf = bsurf;
    }
    EXPECT_LE(Farthest(SurfaceOf(bsurf), positions), result.deviation + 1e-12);
    // These 500 points were not given to the fit, so a surface that waves between its data points
    // would show here.
    EXPECT_LE(Farthest(SurfaceOf(bsurf), Scatter(*c.truth, c.box, 500, c.trimmed)), 1e-5);
  }
}

TEST(Recognition, FindsAnalyticShapesInSplinesAndOnlyThere) {
  const Frame frame = SkewFrame();
  for (const CurvePtr& curve : std::vector<CurvePtr>{make_shared<Line>(frame.location, frame.axis),
                                                     make_shared<Circle>(frame, 0.1),
                                                     make_shared<Ellipse>(frame, 0.1, 0.03)}) {
    for (const Interval part : {Interval{1, 1.3}, Interval{2, 2 + kTwoPi}}) {
      const BCurve spline(*ExactBCurve(*curve, part));
      const CurvePtr found = RecogniseCurve(spline, part, kLinearResolution);
      ASSERT_TRUE(found);
      EXPECT_EQ(found->kind(), curve->kind());
      // The found curve may have another parametrisation, so its tangent is taken at the point
      // nearest to the start of the part. A reversed curve would fail.
      EXPECT_GT(Dot(found->Tangent(Nearest(*found, spline.Position(part.low)).t),
                    spline.Tangent(part.low)),
                0.99);
    }
  }
  for (const SurfacePtr& surface : std::vector<SurfacePtr>{
           make_shared<Plane>(frame), make_shared<Cylinder>(frame, 0.1),
           make_shared<Cone>(frame, 0.1, 0.02), make_shared<Cone>(frame, 0, 1.4),
           make_shared<Sphere>(frame, 0.1), make_shared<Torus>(frame, 0.3, 0.01),
           make_shared<Torus>(frame, -0.02, 0.1)}) {
    for (const UvBox& part : {UvBox{{1, 1.2}, {0.1, 0.3}}, UvBox{kFullTurn, {0, 1}}}) {
      const SurfacePtr found =
          RecogniseSurface(BSurface(*ExactBSurface(*surface, part)), part, kLinearResolution);
      // Kind 0 stands in when nothing is found, so a miss is reported as a mismatch and no null
      // pointer is followed.
      EXPECT_EQ(found ? found->kind() : 0, surface->kind()) << part.u.low;
    }
  }
  BSurfaceData dented = *ExactBSurface(Cylinder(frame, 0.1), {{0, 3}, {0, 0.1}});
  // Moving a single vertex by 1e-6 is enough for the surface no longer to count as a cylinder.
  dented.at(1, 0).xyz.x += 1e-6;
  EXPECT_FALSE(RecogniseSurface(BSurface(dented), {{0, 3}, {0, 0.1}}, kLinearResolution));
  EXPECT_FALSE(RecogniseCurve(BCurve(WavyCurve()), {1, 4}, kLinearResolution));
}

}  // namespace
}  // namespace qk
