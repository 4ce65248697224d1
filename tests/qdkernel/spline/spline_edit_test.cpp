/*
 * Checks edits of B-spline curves and surfaces made through the kernel's C functions, and curves
 * derived from other geometry. A typical test keeps an untouched C++ object as the reference,
 * hands the same data to the kernel with Adopt, edits the entity by its tag, and then reads it
 * back with CurveOf, SurfaceOf or DataOf to measure how far it has drifted. The later tests call
 * the geometry classes directly and compare points instead. Refusals are checked by error code,
 * while some operations that cannot act succeed and say so in a separate status.
 */
#include "qk/spline_edit.h"

#include "qdkernel/geom/curves/polyline.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/measure/continuity.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/spline/exact_form.h"
#include "qdkernel/geom/spline/iso_curve.h"
#include "qdkernel/geom/spline/knots.h"
#include "qdkernel/geom/spline/reverse.h"
#include "qdkernel/geom/spline/rows.h"
#include "qdkernel/geom/surfaces/offset.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"
#include "tests/qdkernel/spline/shapes.h"

namespace qk {
namespace {

using std::make_shared;
using support::Take;
using testing::ElementsAre;
using testing::IsEmpty;

// Bound for edits that are exact in theory, so that what remains is floating-point noise. Steps
// that approximate are given wider bounds of their own.
constexpr double kRounding = 1e-13;

TEST(SplineEdit, KnotsAndDegreesChangeTheFormButNotTheCurve) {
  for (const BCurveData& data : {WavyCurve(), RingCurve(), KinkedCurve()}) {
    const BCurve original(data);
    const Tag curve = Adopt(data);
    // Looks the entity up by its tag at each call, so it measures the form after the latest edit,
    // against a reference that no edit touches.
    const auto drift = [&] { return Drift(original, CurveOf(curve), original.interval()); };
    for (const double fraction : {0.01, 0.45, 0.97}) {
      ASSERT_OK(QK_BCURVE_add_knot(curve, original.interval().At(fraction)));
    }
    // One new vertex for each of the three knots, for the periodic ring as well.
    EXPECT_EQ(DataOf(curve).vertices.size(), data.vertices.size() + 3);
    EXPECT_LT(drift(), kRounding);
    ASSERT_OK(QK_BCURVE_raise_degree(curve, 3, nullptr));
    EXPECT_LT(drift(), kRounding);
    // Lowering is exact here because it takes back what raising by 3 has just put in; the degree
    // must return to the one the data began with.
    ASSERT_OK(QK_BCURVE_lower_degree(curve, 3, nullptr));
    EXPECT_LT(drift(), kRounding);
    EXPECT_EQ(DataOf(curve).knots.degree, data.knots.degree);
    EXPECT_EQ(DataOf(curve).knots.periodic, data.knots.periodic);
    // Even the ring, which stays periodic, ends up with clamped knots after these edits.
    EXPECT_TRUE(DataOf(curve).knots.clamped());
  }
}

TEST(SplineEdit, APeriodicCurveStillRepeatsItsVerticesAfterANewKnot) {
  const BCurveData finer = WithKnot(RingCurve(), 0.1);
  // Without clamping, a periodic curve closes by repeating its first vertices at the end. With 8
  // vertices, numbers 0, 1 and 2 would have to coincide with 5, 6 and 7, so a new knot near the
  // seam must update both copies.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_LT(Distance(finer.vertices[i].xyz, finer.vertices[finer.vertices.size() - 3 + i].xyz),
              kRounding);
  }
}

TEST(SplineEdit, SurfacesChangeTheirFormInEitherDirection) {
  const BSurface original(WavySurface());
  const Tag surf = Adopt(WavySurface());
  ASSERT_OK(QK_BSURF_add_u_knot(surf, 0.3));
  ASSERT_OK(QK_BSURF_add_v_knot(surf, 0.7));
  ASSERT_OK(QK_BSURF_raise_degree(surf, QK_direction_v, 2, nullptr));
  ASSERT_OK(QK_BSURF_lower_degree(surf, QK_direction_v, 2, nullptr));
  ASSERT_OK(QK_BSURF_clamp_knots(surf, nullptr));
  EXPECT_LT(Drift(original, SurfaceOf(surf), original.uv_box()), kRounding);
  // The u direction was never raised, so no spare degree is there to take away, and the loss of
  // shape is reported instead of accepted.
  EXPECT_EQ(QK_BSURF_lower_degree(surf, QK_direction_u, 1, nullptr), QK_ERROR_tolerance_not_met);
}

TEST(SplineEdit, RefusesWhatCannotBeDone) {
  const Tag curve = Adopt(KinkedCurve());
  // Parameter 1 already carries a kink, so its knot cannot be repeated further. The next two lines
  // tell a parameter outside the curve from one that is not a number at all.
  EXPECT_EQ(QK_BCURVE_add_knot(curve, 1), QK_ERROR_bad_knots);
  EXPECT_EQ(QK_BCURVE_add_knot(curve, 3.5), QK_ERROR_bad_parameter);
  EXPECT_EQ(QK_BCURVE_add_knot(curve, NAN), QK_ERROR_bad_value);
  EXPECT_EQ(QK_BCURVE_lower_degree(curve, 1, nullptr), QK_ERROR_bad_value);
  EXPECT_EQ(QK_BSURF_add_u_knot(curve, 0.5), QK_ERROR_wrong_class);
  // No refused edit may leave a trace: the data must match exactly, not just within rounding.
  EXPECT_EQ(DataOf(curve), KinkedCurve());
}

TEST(SplineEdit, RemovingTheKnotOfACreaseSmoothsIt) {
  // Two knots at 0.5 in each row leave the shape alone but loosen it there, so that moving a
  // single vertex can make a crease.
  BSurfaceData creased = MapRows(
      WavySurface(), kU, [](const BCurveData& row) { return WithKnot(WithKnot(row, 0.5), 0.5); });
  creased.at(4, 2).xyz.z += 1e-5;
  const Tag surf = Adopt(creased);
  const std::vector<double> creases = FindDiscontinuities(SurfaceOf(surf), kU, Continuity::kG1);
  ASSERT_THAT(creases, ElementsAre(0.5));

  // The tolerance equals the height by which the vertex was lifted, which lets the removal flatten
  // the crease.
  const QK_BSURF_remove_knots_o_t options{1, 1, creases.data(), 1e-5};
  int count = 0;
  ASSERT_OK(QK_BSURF_remove_knots(surf, QK_direction_u, &options, &count, nullptr, nullptr));
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(IsContinuous(SurfaceOf(surf), Continuity::kC1));
  // Measured against the creased surface, not the smooth one it came from, since the tolerance
  // limits the change made by the removal itself.
  EXPECT_LT(Drift(BSurface(creased), SurfaceOf(surf), SurfaceOf(surf).uv_box()), 1e-5);
}

TEST(SplineEdit, ACutKeepsItsParametersAcrossASeamAndLeavesNoSliverAtAKink) {
  const BCurve ring(RingCurve()), kinked(KinkedCurve());
  // The parts are 2.7, 2 and 5 long. The last is a whole turn, so it alone should stay periodic,
  // and 4.9 leaves room for rounding in the subtraction.
  for (const Interval part : {Interval{3.5, 6.2}, Interval{-4, -2}, Interval{2.2, 7.2}}) {
    const BCurve cut(*ExactBCurve(ring, part));
    EXPECT_EQ(cut.interval(), part);
    EXPECT_EQ(cut.periodic(), part.length() > 4.9);
    EXPECT_LT(Drift(ring, cut, part), kRounding);
  }
  // The ends overshoot the kinks at 1 and 2 by 1e-9. Taken literally, that would leave two tiny
  // spans beside the straight one and more vertices than the 2 of a single segment.
  EXPECT_EQ(ExactBCurve(kinked, {1 - 1e-9, 2 + 1e-9})->vertices.size(), 2u);

  // An arc goes round once at most, however long the part asked for.
  const Circle circle({}, 0.02);
  EXPECT_TRUE(ExactBCurve(circle, {0.5, 0.5 + kTwoPi}).has_value());
  EXPECT_FALSE(ExactBCurve(circle, {0.5, 8e13}).has_value());
}

TEST(SplineEdit, JoinsCurvesOfMixedFormAtKnotsOfFullMultiplicity) {
  const BCurve wavy(WavyCurve());
  const Vec3 end = wavy.Position(4), turned = end + Vec3{0, 0, 0.05};
  // The centre lies one radius back along x, so the arc begins at `turned` when its parameter is
  // 0, just where the straight piece ends.
  const Circle circle({turned - Vec3{0.02, 0, 0}}, 0.02);
  std::array pieces{Adopt(WavyCurve()),
                    Adopt(BCurveData::Polygon(std::array{end, turned}, std::array{0.0, 1.0})),
                    Adopt(*ExactBCurve(circle, {0, 2}))};
  Tag joined = kNullTag;
  int count = 0;
  double* array = nullptr;
  ASSERT_OK(QK_BCURVE_join(3, pieces.data(), nullptr, &joined, &count, &array));
  const std::vector<double> joints = Take(count, array);

  ASSERT_EQ(joints.size(), 2u);
  // The pieces arrive as a wavy curve, a straight segment and an arc, yet both joints must carry
  // the same four knots.
  for (const double joint : joints) EXPECT_EQ(DataOf(joined).knots.Multiplicity(joint), 4);
  const Curve& curve = CurveOf(joined);
  EXPECT_LT(Drift(wavy, curve, wavy.interval()), kRounding);
  // The first piece keeps its parameters, but the arc, given on 0 to 2, has to move behind the
  // second joint. It is therefore compared over that stretch and not at equal parameters.
  EXPECT_LT(Apart(curve, {joints[1], curve.interval().high}, CurveOf(pieces[2])), kRounding);
  // In this order the arc would have to start at the end of the wavy curve, which lies 0.05 below
  // its real start.
  std::swap(pieces[1], pieces[2]);
  EXPECT_EQ(QK_BCURVE_join(3, pieces.data(), nullptr, &joined, &count, &array),
            QK_ERROR_curves_dont_meet);
}

TEST(SplineEdit, ExtendsACurveByALengthAndKeepsItSmooth) {
  const BCurve original(WavyCurve());
  const double length = Length(original, original.interval());
  QK_BCURVE_extend_o_t options = QK_BCURVE_extend_o_default();
  // The low end grows by a tenth of the curve's length and the high end by a fixed 0.01, so the
  // two checks below need different expected values.
  options.low = {QK_extension_smooth, QK_BCURVE_extend_by_ratio, 0.1};
  options.high = {QK_extension_linear, QK_BCURVE_extend_by_distance, 0.01};
  const Tag curve = Adopt(WavyCurve());
  int status = 0;
  ASSERT_OK(QK_BCURVE_extend(curve, &options, &status));

  const Curve& extended = CurveOf(curve);
  EXPECT_LT(Drift(original, extended, original.interval()), kRounding);
  EXPECT_NEAR(Length(extended, {extended.interval().low, 1}), 0.1 * length, 1e-9);
  EXPECT_NEAR(Length(extended, {4, extended.interval().high}), 0.01, 1e-9);
  EXPECT_THAT(FindDiscontinuities(extended, Continuity::kC1), IsEmpty());
  // A straight extension has no curvature, so the second derivative jumps at the old end, 4. The
  // smooth extension leaves no such break at the other end, 1.
  EXPECT_THAT(FindDiscontinuities(extended, Continuity::kC2), ElementsAre(4));
  // A closed curve has no end to extend. The call itself succeeds and the failure shows in the
  // status.
  ASSERT_OK(QK_BCURVE_extend(Adopt(RingCurve()), &options, &status));
  EXPECT_EQ(status, QK_BCURVE_extend_failed);
}

TEST(SplineEdit, ExtendsTheOpenSidesOfSurfaces) {
  const auto profile = make_shared<BCurve>(WavyCurve());
  const auto wavy = make_shared<BSurface>(WavySurface());
  QK_SURF_extend_o_t options = QK_SURF_extend_o_default();
  // Each value is a share of the side's length: 0.05 at both ends of u makes the new range 1.1
  // times the old one.
  options.u_low = options.u_high = options.v_high = 0.05;
  options.shape = QK_extension_smooth;
  int status = 0;
  for (const SurfacePtr& original : std::vector<SurfacePtr>{
           wavy, make_shared<Offset>(wavy, 1e-3), make_shared<Swept>(profile, Vec3{0, 0, 1}),
           make_shared<Spun>(profile, Vec3{0, -0.1, 0}, Vec3{1, 0, 0})}) {
    // Works on a clone, so that `original` remains as the reference for the drift.
    const Tag surf = Adopt(original->Clone());
    ASSERT_OK(QK_SURF_extend(surf, &options, &status));
    EXPECT_EQ(status, QK_SURF_extend_ok);
    const UvBox box = original->uv_box();
    EXPECT_NEAR(SurfaceOf(surf).uv_box().u.length(), 1.1 * box.u.length(), kRounding);
    EXPECT_LT(Drift(*original, SurfaceOf(surf), box), 1e-12);
    // An offset depends on the normals of its base and so is smooth to one order less; it is left
    // out of the second-order check.
    EXPECT_TRUE(original->As<Offset>() || IsContinuous(SurfaceOf(surf), Continuity::kC2));
  }
  // A sphere has no open side, which counts as nothing to do and not as an error.
  ASSERT_OK(QK_SURF_extend(Adopt(make_shared<Sphere>(SkewFrame(), 1)), &options, &status));
  EXPECT_EQ(status, QK_SURF_extend_nothing);
}

TEST(DerivedCurves, EveryClassReverses) {
  const auto wavy = make_shared<BCurve>(WavyCurve());
  for (const CurvePtr& curve : std::vector<CurvePtr>{
           make_shared<Line>(Vec3{1, 2, 3}, SkewFrame().axis),
           make_shared<Circle>(SkewFrame(), 0.1), make_shared<Ellipse>(SkewFrame(), 0.2, 0.1), wavy,
           make_shared<BCurve>(RingCurve()), make_shared<TrimmedCurve>(wavy, Interval{1.5, 2}),
           make_shared<Polyline>(std::vector<Vec3>{{}, {1, 0, 0}, {1, 2, 0}}, true),
           make_shared<SpCurve>(make_shared<Sphere>(SkewFrame(), 1), MakeUvSegment({}, {1, 1}))}) {
    const CurvePtr reversed = Reversed(*curve);
    EXPECT_EQ(reversed->kind(), curve->kind());
    // A point at fraction 0.3 must reappear at 0.7 on the reversed curve, and 0 and 1 check that
    // the ends change places.
    for (const double fraction : {0.0, 0.3, 1.0}) {
      EXPECT_LT(Distance(curve->Position(curve->interval().At(fraction)),
                         reversed->Position(reversed->interval().At(1 - fraction))),
                1e-12);
    }
  }
}

TEST(DerivedCurves, IsoCurvesFollowTheirSurfaces) {
  const auto profile = make_shared<BCurve>(WavyCurve());
  const auto wavy = make_shared<BSurface>(WavySurface());
  for (const SurfacePtr& surface : std::vector<SurfacePtr>{
           make_shared<Plane>(SkewFrame()), make_shared<Cone>(SkewFrame(), 0.1, 0.4),
           make_shared<Sphere>(SkewFrame(), 0.1), make_shared<Torus>(SkewFrame(), 0.3, 0.1), wavy,
           make_shared<Offset>(wavy, 1e-3), make_shared<Swept>(profile, Vec3{0, 0, 1}),
           make_shared<Spun>(profile, SkewFrame().location, SkewFrame().axis)}) {
    const Vec2 uv = surface->uv_box().At(0.7, 0.6);
    for (const int d : {kU, kV}) {
      // Holding uv[d] fixed leaves a curve that runs along the other direction, 1 - d. Its own
      // parameter may be scaled, so uv[1 - d] is multiplied by iso.scale before the point is
      // compared.
      const IsoCurve iso = MakeIsoCurve(*surface, d, uv[d]);
      EXPECT_LT(Distance(iso.curve->Position(uv[1 - d] * iso.scale), surface->Position(uv)), 1e-11)
          << surface->kind() << " " << d;
    }
  }
}

}  // namespace
}  // namespace qk
