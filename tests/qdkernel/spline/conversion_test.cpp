/*
 * Converts curves and surfaces to B-spline form through the QK_ functions and measures the results
 * against their sources. CurveCases supplies shapes to ExpectFollows, which compares interval,
 * distance and direction, and SurfaceCases supplies them to Convert, which does the like over a
 * box in u and v. Adopt turns a shape into the tag a call needs, and CurveOf or SurfaceOf leads
 * from a returned tag back to geometry that can be evaluated.
 */
#include "qk/conversion.h"

#include "qdkernel/geom/measure/continuity.h"
#include "qdkernel/geom/surfaces/offset.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"
#include "qk/derived_geom.h"
#include "tests/qdkernel/spline/shapes.h"

namespace qk {
namespace {

using std::make_shared;
using testing::IsEmpty;

// The exact flag is what the default conversion should report. The refitting test ignores it and
// judges by the returned deviation.
struct CurveCase {
  CurvePtr curve;
  Interval part;
  bool exact;
};

// The circle makes a whole turn from 1, and the ellipse runs from 5 to 9, across 2 pi. On the
// torus a segment with constant u converts exactly, while one that changes u and v together does
// not. The last entry must stay an inexact one that ends at 1, because the test of bad intervals
// takes it with back().
std::vector<CurveCase> CurveCases() {
  const auto torus = make_shared<Torus>(SkewFrame(), 0.1, 0.03);
  const auto on = [](SurfacePtr surface, Vec2 from, Vec2 to) {
    return make_shared<SpCurve>(surface, MakeUvSegment(from, to));
  };
  return {{make_shared<Line>(Vec3{}, SkewFrame().axis), {-0.1, 0.3}, true},
          {make_shared<Circle>(SkewFrame(), 0.1), {1, 1 + kTwoPi}, true},
          {make_shared<Ellipse>(SkewFrame(), 0.2, 0.01), {5, 9}, true},
          {make_shared<BCurve>(WavyCurve()), {1.2, 4}, true},
          {make_shared<BCurve>(RingCurve()), {0, 5}, true},
          {make_shared<BCurve>(KinkedCurve()), {0, 3}, true},
          {on(torus, {1, 2}, {1, -1}), {0, 1}, true},
          {on(torus, {0, 0}, {kTwoPi, 2 * kTwoPi}), {0, 1}, false},
          {on(make_shared<BSurface>(WavySurface()), {0, 0}, {1, 2}), {0.1, 1}, false}};
}

void ExpectFollows(const CurveCase& source, Tag bcurve, double tolerance) {
  const Curve& copy = CurveOf(bcurve);
  EXPECT_EQ(copy.interval(), source.part);
  EXPECT_LE(Apart(*source.curve, source.part, copy), tolerance);
  // A copy that traces the same points backwards would give a negative product here.
  EXPECT_GT(Dot(copy.Tangent(source.part.low), source.curve->Tangent(source.part.low)), 0.9);
}

TEST(CurveConversion, IsExactWhereItCanBeAndElseWithinTheTolerance) {
  for (const CurveCase& source : CurveCases()) {
    Tag bcurve = kNullTag;
    QK_LOGICAL_t exact = 0;
    ASSERT_OK(
        QK_CURVE_make_bcurve(Adopt(source.curve), ToApi(source.part), 0, 0, 5e-9, &bcurve, &exact));
    EXPECT_EQ(exact, source.exact);
    ExpectFollows(source, bcurve, exact ? 1e-13 : 5e-9);
  }
}

TEST(CurveConversion, RefitsToContinuousCurvatureAndReportsTheDeviation) {
  QK_CURVE_make_bcurve_2_o_t options = QK_CURVE_make_bcurve_2_o_default();
  options.conversion = QK_convert_refit;
  options.continuity = QK_continuity_c2;
  options.force_non_rational = QK_LOGICAL_true;
  for (const double tolerance : {1e-4, 1e-7}) {
    for (const CurveCase& source : CurveCases()) {
      SCOPED_TRACE(testing::Message() << source.curve->kind() << " at " << tolerance);
      options.tolerance = tolerance;
      QK_CURVE_make_bcurve_r_t result{};
      const QK_INTERVAL_t part = ToApi(source.part);
      const Tag curve = Adopt(source.curve);
      ASSERT_OK(QK_CURVE_make_bcurve_array(1, &curve, &part, &options, &result, nullptr));
      ASSERT_NE(result.bcurve, kNullTag);
      EXPECT_LE(result.deviation, tolerance);
      EXPECT_EQ(result.level, QK_convert_level_met);
      EXPECT_FALSE(DataOf(result.bcurve).rational);
      // Holding the curve to the reported deviation, not to the looser tolerance, checks the
      // report as well; 1e-13 leaves room for rounding.
      ExpectFollows(source, result.bcurve, result.deviation + 1e-13);
    }
  }
}

TEST(CurveConversion, FailsMildlyOnBadIntervalsAndImpossibleTolerances) {
  const Tag helix = Adopt(CurveCases().back().curve);
  Tag bcurve = kNullTag;
  const auto convert = [&](QK_INTERVAL_t interval, double tolerance) {
    return QK_CURVE_make_bcurve(helix, interval, 0, 0, tolerance, &bcurve, nullptr);
  };
  // This curve has no exact form, so a zero tolerance fails even on a valid interval. The other
  // intervals have no length, reversed ends, or an end beyond the curve's range. All four failures
  // must leave the shared bcurve null.
  EXPECT_EQ(convert({0, 1}, 0), QK_ERROR_tolerance_not_met);
  EXPECT_EQ(convert({0.5, 0.5}, 1e-5), QK_ERROR_empty_interval);
  EXPECT_EQ(convert({1, 0}, 1e-5), QK_ERROR_bad_value);
  EXPECT_EQ(convert({0, 2}, 1e-5), QK_ERROR_bad_parameter);
  EXPECT_EQ(bcurve, kNullTag);
}

TEST(CurveConversion, AnApproximationHasNeitherStationaryPointsNorTinyLoops) {
  // With degree 3 and knots 0 to 4, each list needs 3 + 4 = 7 vertices. The two equal vertices at
  // the start make the derivative vanish at 0, and the three equal ones in the middle make it
  // vanish at 2, where only they have weight.
  const std::vector<Vec3> stalling{
      {}, {}, {0.01, 0.001, 0}, {0.01, 0.001, 0}, {0.01, 0.001, 0}, {0.02, 0.002, 0}, {0.03, 0, 0}};
  const std::vector<Vec3> looping{
      {},           {0.01, 0, 0}, {0.01 + 4e-6, 0, 0}, {0.01, 5e-6, 0}, {0.01 - 4e-6, 0, 0},
      {0.01, 0, 0}, {0.02, 0, 0}};
  for (const std::vector<Vec3>& vertices : {stalling, looping}) {
    BCurveData data{KnotVector::Clamped(3, std::array{0.0, 1.0, 2.0, 3.0, 4.0}), {}};
    for (const Vec3& vertex : vertices) data.vertices.push_back({vertex, 1});
    Tag bcurve = kNullTag;
    ASSERT_OK(QK_CURVE_make_approx(Adopt(data), {0, 4}, nullptr, &bcurve, nullptr, nullptr));
    EXPECT_LE(Apart(BCurve(data), {0, 4}, CurveOf(bcurve)), 1e-5);
    // x gains 0.02 or 0.03 over a parameter length of 4, a mean speed of at least 5e-3, so a floor
    // of 2e-3 at each of the 4001 samples leaves no room for a stall or a step backwards there.
    for (int i = 0; i <= 4000; ++i) EXPECT_GT(CurveOf(bcurve).Evaluate(i * 1e-3, 1).d1.x, 2e-3);
  }
}

TEST(CurveConversion, AHelixAdvancesOnePitchATurn) {
  Tag point = kNullTag, helix = kNullTag;
  ASSERT_OK(Entry("", [&] { point = PointEntity::Create({0.05, 0, 0.01}).tag(); }));
  const QK_AXIS_t axis{{0, 0, 0}, {0, 0, 1}};
  ASSERT_OK(QK_POINT_make_helical_curve(point, &axis, QK_hand_left, {0, 6}, 0.02, 0, 1e-8, &helix,
                                        nullptr));
  for (double turns = 0; turns < 6; turns += 1e-3) {
    // The parameter counts turns, and the left hand makes the angle negative. After 2.5 turns the
    // angle is -5 pi, so x = -0.05 and z = 0.01 + 0.05 = 0.06.
    const Vec3 expected = Frame().Radial(-kTwoPi * turns) * 0.05 + Vec3{0, 0, 0.01 + 0.02 * turns};
    ASSERT_LE(Distance(CurveOf(helix).Position(turns), expected), 1e-8);
  }
}

struct SurfaceCase {
  SurfacePtr surface;
  UvBox box;
  bool exact;
};

// The boxes touch awkward places: the cylinder's u passes 2 pi, the cone starts at its apex, the
// sphere reaches both poles, and the torus closes in v but not in u.
std::vector<SurfaceCase> SurfaceCases() {
  const auto wavy = make_shared<BSurface>(WavySurface());
  const auto profile = make_shared<BCurve>(WavyCurve());
  return {{make_shared<Plane>(SkewFrame()), {{-0.1, 0.2}, {0, 0.1}}, true},
          {make_shared<Cylinder>(SkewFrame(), 0.05), {{5, 8}, {0, 0.1}}, true},
          {make_shared<Cone>(SkewFrame(), 0, 0.5), {kFullTurn, {0, 0.1}}, true},
          {make_shared<Sphere>(SkewFrame(), 0.05), {kFullTurn, {-kHalfPi, kHalfPi}}, true},
          {make_shared<Torus>(SkewFrame(), 0.1, 0.03), {{1, 2}, {2, 2 + kTwoPi}}, true},
          {make_shared<Swept>(profile, Vec3{0, 0, 1}), {{1, 3}, {-0.1, 0.1}}, true},
          {make_shared<Spun>(profile, Vec3{0, -0.1, 0}, Vec3{1, 0, 0}), {{2, 4}, {0, 2}}, true},
          {wavy, {{0.2, 0.9}, {0, 1.5}}, true},
          {make_shared<Offset>(wavy, 2e-3), wavy->uv_box(), false}};
}

// Converts the surface and checks what every conversion promises. Gives the accuracy token.
int Convert(const SurfaceCase& source, const QK_SURF_make_bsurf_2_o_t& options, Tag& bsurf) {
  SCOPED_TRACE(source.surface->kind());
  int accuracy = 0;
  double deviation = 0;
  EXPECT_OK(QK_SURF_make_bsurf_2(Adopt(source.surface->Clone()), ToApi(source.box), &options,
                                 &accuracy, &bsurf, &deviation, nullptr));
  const Surface& copy = SurfaceOf(bsurf);
  EXPECT_EQ(copy.uv_box(), source.box);
  EXPECT_LE(deviation, options.tolerance);
  EXPECT_LE(Apart(*source.surface, copy), deviation + 1e-13);
  // Taken at mid v, this point stays clear of the cone's apex and the sphere's poles, where a
  // normal may be undefined. A flipped copy would give a negative product.
  const Vec2 uv = source.box.At(0.05, 0.5);
  EXPECT_GT(Dot(copy.Normal(uv), source.surface->Normal(uv)), 0.9);
  EXPECT_EQ(copy.poles().size(), source.surface->poles().size());
  return accuracy;
}

TEST(SurfaceConversion, IsExactWhereItCanBeAndElseWithinTheTolerance) {
  for (const SurfaceCase& source : SurfaceCases()) {
    Tag bsurf = kNullTag;
    EXPECT_EQ(Convert(source, QK_SURF_make_bsurf_2_o_default(), bsurf),
              source.exact ? QK_convert_surf_exact : QK_convert_surf_within_tolerance);
  }
}

TEST(SurfaceConversion, RefitsABSurfaceOnlyIfItIsFlawedAndNotMerelyCut) {
  BSurfaceData creased = WavySurface();
  // Degree 1 with five spans takes 1 + 5 = 6 vertices in u, which the grid must match, and allows
  // creases at 0.2, 0.4, 0.6 and 0.8.
  creased.knots[kU] = KnotVector::Clamped(1, std::array{0.0, 0.2, 0.4, 0.6, 0.8, 1.0});
  for (Vec4& vertex : creased.vertices) vertex.xyz.z /= 100;
  QK_SURF_make_bsurf_2_o_t options = QK_SURF_make_bsurf_2_o_default();
  options.conversion = QK_convert_refit;
  const UvBox whole{{0, 1}, {0, 2}}, part{{0.1, 0.6}, {0, 2}};
  Tag bsurf = kNullTag;
  EXPECT_EQ(Convert({make_shared<BSurface>(WavySurface()), whole, true}, options, bsurf),
            QK_convert_surf_exact);
  // This part still contains the lines at 0.2 and 0.4, yet cutting it out has to count as exact.
  EXPECT_EQ(Convert({make_shared<BSurface>(creased), part, true}, options, bsurf),
            QK_convert_surf_exact);
  EXPECT_EQ(Convert({make_shared<BSurface>(creased), whole, false}, options, bsurf),
            QK_convert_surf_within_tolerance);
  EXPECT_TRUE(IsContinuous(SurfaceOf(bsurf), Continuity::kC1));
}

TEST(SurfaceConversion, RefitsToContinuousCurvature) {
  QK_SURF_make_bsurf_2_o_t options = QK_SURF_make_bsurf_2_o_default();
  options.tolerance = 1e-6;
  options.force_cubic = options.force_non_rational = QK_LOGICAL_true;
  options.conversion = QK_convert_refit;
  options.continuity = QK_continuity_c2;
  std::vector<SurfaceCase> sources = SurfaceCases();
  sources.push_back(
      {make_shared<Swept>(make_shared<BCurve>(KinkedCurve()), Normalised(Vec3{1, 1, 1})),
       {{0, 3}, {0, 0.1}},
       false});
  for (const SurfaceCase& source : sources) {
    Tag bsurf = kNullTag;
    Convert(source, options, bsurf);
    EXPECT_TRUE(IsContinuous(SurfaceOf(bsurf), Continuity::kC2)) << source.surface->kind();
  }
}

}  // namespace
}  // namespace qk
