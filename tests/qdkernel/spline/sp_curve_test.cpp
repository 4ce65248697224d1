/*
 * These tests check curves that live in a surface's parameters, made from space curves both
 * through the C interface and directly by the fitter and its tracer. Source curves are constructed
 * on, or a known distance off, a surface; the fit is then measured in space against its source and
 * inspected for kinks in the parameters or in space. The hard places are seams, poles and the
 * cone's apex, where one point has many parameters, and regions where nearest points move far
 * faster than the curve. The last test runs the fitter over the exact edges of real models.
 */
#include "qdkernel/geom/fit/curve_fit.h"
#include "qdkernel/geom/fit/sp_curve_fit.h"
#include "qdkernel/geom/fit/uv_trace.h"
#include "qdkernel/geom/measure/continuity.h"
#include "qdkernel/geom/spline/exact_form.h"
#include "qdkernel/geom/surfaces/offset.h"
#include "qdkernel/topol/course.h"
#include "qk/derived_geom.h"
#include "tests/qdkernel/spline/shapes.h"
#include "tests/support/models.h"

namespace qk {
namespace {

using std::make_shared;
using support::Tags;

// The space curve of a straight line in the surface's parameters, as a curve that knows no surface.
CurvePtr CurveOn(const SurfacePtr& surface, Vec2 from, Vec2 to) {
  // The space curve is fitted to 1e-10, so its own error hardly counts beside the tolerances of
  // 1e-5 to 1e-8 tested with it.
  const SpCurve on(surface, MakeUvSegment(from, to));
  return make_shared<BCurve>(FitSmoothCurve(on, {0, 1}, 1e-10, 5).data);
}

SurfacePtr SplineOf(const Surface& surface, const UvBox& box, bool periodic = true) {
  BSurfaceData data = *ExactBSurface(surface, box);
  // The flag can only be taken away here: a surface that is not periodic in u stays so whatever is
  // passed.
  data.knots[kU].periodic &= periodic;
  return make_shared<BSurface>(data);
}

// The error code is not asserted, so that a refused curve shows up as an empty list. Tests that
// expect success check the size of the list.
Tags MakeSpCurves(const CurvePtr& curve, Interval part, const SurfacePtr& surface, double tolerance,
                  bool same_sense = true) {
  int count = 0;
  Tag* array = nullptr;
  QK_CURVE_make_spcurves(Adopt(curve->Clone()), ToApi(part), Adopt(surface->Clone()), 0, same_sense,
                         tolerance, &count, &array);
  return support::Take(count, array);
}

class SpCurves : public testing::Test {
 protected:
  const Frame frame = SkewFrame();
  const SurfacePtr sphere = make_shared<Sphere>(frame, 0.1);
  const SurfacePtr spline_sphere = SplineOf(*sphere, sphere->uv_box());
  const SurfacePtr cylinder = make_shared<Cylinder>(frame, 0.1);
  const SurfacePtr wavy = make_shared<BSurface>(WavySurface());

  // The circle of the sphere that passes `miss` from its north pole at the parameter 0.
  CurvePtr SmallCircle(double miss) const {
    // The opening is the angle from the circle's own axis to its points. Parameter 0 lies at tilt
    // - opening from the pole, so a miss of 1e-5 on the radius 0.1 gives an angle of 1e-4, and a
    // miss of 0 puts it on the pole itself.
    const double opening = 0.6;
    const auto tilted = [&](double angle) {
      return frame.axis * std::cos(angle) + frame.Radial(1) * std::sin(angle);
    };
    const double tilt = opening + miss / 0.1;
    return make_shared<Circle>(Frame{frame.location + tilted(tilt) * 0.1 * std::cos(opening),
                                     tilted(tilt), tilted(tilt - kHalfPi)},
                               0.1 * std::sin(opening));
  }
};

TEST_F(SpCurves, OneSmoothCurveFollowsTheSourceOverSeamsAndIntoPoles) {
  struct Case {
    const char* name;
    CurvePtr curve;
    Interval part;
    SurfacePtr surface;
    bool straight;
  };
  const auto torus = make_shared<Torus>(frame, 0.1, 0.03);
  const auto cone = make_shared<Cone>(frame, 0, 0.5);
  const auto offset = make_shared<Offset>(wavy, 2e-3);
  const auto equator = make_shared<Circle>(frame, 0.1);
  const Vec3 slanted = frame.ref * 0.8 + frame.axis * 0.6;
  // The long half-axis leans outwards by 0.8, and 0.125 * 0.8 = 0.1 is the cylinder's radius, so
  // the ellipse lies on the cylinder. It rises to 0.125 * 0.6 = 0.075, which is why the spline
  // cylinder below ends at that height.
  const auto ellipse =
      make_shared<Ellipse>(Frame{frame.location, Cross(slanted, frame.y()), slanted}, 0.125, 0.1);
  // Starting at 1 puts the seam of the ring inside the range, and the winding curve, with u from 5
  // to 15, crosses 2 pi and 4 pi. Each case must still give a single curve, without a break where
  // a period ends.
  for (const Case& c :
       {Case{"ring", equator, {1, 1 + kTwoPi}, cylinder, true},
        Case{"ring on a spline", equator, {1, 1 + kTwoPi}, spline_sphere, true},
        Case{"winding", CurveOn(torus, {5, 0}, {15, 9}), {0, 1}, torus, true},
        Case{"into the apex", CurveOn(cone, {2, 0.1}, {2, 0}), {0, 1}, cone, true},
        Case{"pole to pole",
             CurveOn(sphere, {2, -kHalfPi}, {2, kHalfPi}),
             {0, 1},
             spline_sphere,
             true},
        Case{"along a side", CurveOn(wavy, {1, 0}, {1, 2}), {0, 1}, wavy, true},
        Case{"on an offset", CurveOn(offset, {0, 0.3}, {0.9, 2}), {0, 1}, offset, true},
        Case{"on a plane", equator, {0, 4}, make_shared<Plane>(frame), false},
        Case{"slanted", ellipse, {3, 3 + kTwoPi}, cylinder, false},
        Case{"slanted on a spline", ellipse, kFullTurn,
             SplineOf(*cylinder, {kFullTurn, {-0.075, 0.075}}), false},
        Case{"from pole to itself", SmallCircle(0), kFullTurn, sphere, false},
        Case{"from a spline's pole", SmallCircle(0), {0, 2}, spline_sphere, false},
        Case{"past the pole", SmallCircle(1e-5), {-1, 1}, sphere, false},
        Case{"past a spline's pole", SmallCircle(-1e-5), {-1, 2}, spline_sphere, false}}) {
    for (const double tolerance : {1e-5, 1e-8}) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << tolerance);
      const Tags made = MakeSpCurves(c.curve, c.part, c.surface, tolerance);
      ASSERT_EQ(made.size(), 1u);
      const SpCurve& curve = *CurveOf(made[0]).As<SpCurve>();
      EXPECT_EQ(curve.interval(), c.part);
      EXPECT_LE(Apart(*c.curve, c.part, curve, 30), tolerance);
      EXPECT_LE(Distance(curve.Position(c.part.low), c.curve->Position(c.part.low)), 1e-9);
      // Degree 1 means that the fitter recognised a straight line in the parameters instead of
      // approximating it.
      EXPECT_EQ(curve.uv_curve()->degree() == 1, c.straight);
      // The bound on vertices catches a fit that meets the tolerance only by piling up spans, as
      // might happen near a pole.
      EXPECT_LT(curve.uv_curve()->data().vertices.size(), 600u);
      EXPECT_THAT(FindDiscontinuities(*curve.uv_curve(), Continuity::kG1), testing::IsEmpty());
    }
  }
}

TEST_F(SpCurves, StaysSmoothInSpaceWhereTheSpeedOfTheSurfaceJumps) {
  BSurfaceData uneven = *ExactBSurface(*cylinder, {{0, kPi}, {-0.1, 0.2}});
  // The shape stays the same but its speed does not: the first quarter turn now takes 1 of u, the
  // second about 2.14. A curve that is smooth in space must therefore bend sharply in the
  // parameters at u = 1, so the check for kinks below looks at the curve in space, not at its
  // parameter curve.
  std::ranges::replace(uneven.knots[kU].values, kHalfPi, 1.0);
  const CurvePtr helix = CurveOn(cylinder, {3, 0}, {0.3, 0.1});
  const auto fit = FitSpCurve(*helix, {0, 1}, *make_shared<BSurface>(uneven), 1e-7);
  ASSERT_TRUE(fit);
  EXPECT_LE(Apart(*helix, {0, 1}, *fit->curve), 1e-7);
  EXPECT_THAT(FindDiscontinuities(*fit->curve, Continuity::kG1), testing::IsEmpty());
}

TEST_F(SpCurves, PartsAtAPoleAndAtASeamThatIsNotPeriodic) {
  const SurfacePtr closed = SplineOf(*sphere, sphere->uv_box(), false);
  const CurvePtr slanted = CurveOn(sphere, {5, -0.5}, {7, 0.4});
  for (const auto& [curve, surface] :
       {std::pair{SmallCircle(0), sphere}, {SmallCircle(0), spline_sphere}, {slanted, closed}}) {
    // The circle passes the pole at 0, inside the range, and the other curve crosses u = 2 pi,
    // which is a real side of the closed surface. Either way two pieces are due.
    const Interval part = curve->periodic() ? Interval{-1, 0.5} : curve->interval();
    const Tags made = MakeSpCurves(curve, part, surface, 1e-7, false);
    ASSERT_EQ(made.size(), 2u);
    const Curve &first = CurveOf(made[0]), &second = CurveOf(made[1]);
    // The pieces were asked for against the sense of the curve, so the first one starts at the
    // high end of the part.
    EXPECT_LT(Distance(first.Position(first.interval().low), curve->Position(part.high)), 1e-9);
    EXPECT_LT(
        Distance(first.Position(first.interval().high), second.Position(second.interval().low)),
        1e-9);
  }
}

TEST_F(SpCurves, ASingleCurveSwervesRoundAPoleAndStartsInThePeriodAskedFor) {
  for (const SurfacePtr& surface : {sphere, spline_sphere}) {
    for (const Interval part : {Interval{-1, 1}, Interval{-1, 0.37}}) {
      // The fitter itself gives one curve through the pole where the C call above gives two. The
      // hint of 20 lies beyond three full turns, about 18.85, and the start must come within half
      // a turn of it.
      const auto fit = FitSpCurve(*SmallCircle(0), part, *surface, 1e-7, Vec2{20, 0});
      ASSERT_TRUE(fit);
      EXPECT_LE(Apart(*SmallCircle(0), part, *fit->curve, 30), 1e-7);
      EXPECT_NEAR(fit->curve->Uv(-1).u, 20, kPi);
    }
  }
}

// From a pole the free parameter may go anywhere within the tolerance; the fit must not wind round
// the pole by it.
TEST(SpCurvesFromAPole, KeepToTheParametersOfTheTrace) {
  const double radius = 0.0375;
  const Vec3 centre{0.21, 0, -0.1125};
  const Circle meridian(Frame{centre, {1, 0, 0}, {0, 0, 1}}, radius);
  // Parameter 0 is one pole of the sphere and pi the other, so the range starts at a pole and runs
  // 0.5 beyond the far one.
  const Interval past_the_far_pole{0, kPi + 0.5};
  // The meridian lies on the sphere and fits. The lifted sphere is where a fit wound round the
  // pole, and it must be refused rather than given.
  const struct {
    double lift;
    bool fits;
  } cases[] = {{0.0, true}, {4e-4, false}};
  for (const auto& [lift, fits] : cases) {
    SCOPED_TRACE(lift);
    const auto sphere =
        make_shared<Sphere>(Frame{centre + Vec3{0, 0, lift}, {0, 0, 1}, {1, 0, 0}}, radius);
    const auto fit = FitSpCurve(meridian, past_the_far_pole, *sphere, 1e-7);
    ASSERT_EQ(fit.has_value(), fits);
    if (!fit) continue;
    const BCurve& uv = *fit->curve->uv_curve();
    const Box3 bounds = uv.Bounds(uv.interval());
    // A plain run covers pi in v and jumps by pi in u at the far pole, a diagonal of about 4.4.
    // Winding round the pole would push it past the limit of 4 pi, about 12.6.
    EXPECT_LT(bounds.diagonal(), 2 * kTwoPi);
  }
}

// Near the axis of a wide cylinder the nearest points race round it; the trace must know how fast,
// or it creeps on at the tolerance.
TEST(UvTraces, FollowACurveNearTheAxisOfAWideCylinder) {
  // The circle passes at a distance of about 1 from the axis while the wall is 1000 away, so a
  // step of 0.001 across the radius moves the nearest point by about 1.
  const Cylinder wide(Frame{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, 1000);
  const Circle small(Frame{{1, 0, 0}, {0, 0, 1}, {1, 0, 0}}, 0.02);
  const std::optional<std::vector<TraceNode>> nodes =
      UvTrace(small, kFullTurn, wide, 1e-7).March(std::nullopt);
  ASSERT_TRUE(nodes);
  EXPECT_LT(nodes->size(), 10'000u);
  for (const TraceNode& node : *nodes) {
    // The nearest point on the wall has the same angle about the axis as its source. The remainder
    // drops whole turns, as the trace may count u on past one.
    ASSERT_NEAR(std::remainder(node.uv.u - std::atan2(node.source.y, node.source.x), kTwoPi), 0,
                1e-9);
  }
}

// Round the centre of a sphere of 80 km the nearest points race millions of times faster than the
// curve, beyond what any step predicts: the trace gives up within its budget of nodes rather than
// creep round at the tolerance.
TEST(UvTraces, GiveUpWhereTheNearestPointsRaceBeyondPrediction) {
  const Vec3 centre{0.21, 0, -0.1125};
  // The ratio of the radii, 80375 / 0.0375, is about 2.1 million, and that is how much faster the
  // nearest point moves.
  const Sphere vast(Frame{centre, {0, 0, 1}, {1, 0, 0}}, 80'375);
  const Circle round_the_centre(Frame{centre, {1, 0, 0}, {0, 0, 1}}, 0.0375);
  EXPECT_FALSE(UvTrace(round_the_centre, kFullTurn, vast, 1e-7).March(std::nullopt));
  // The fit relies on the trace and has to come back empty too, not with a poor curve.
  EXPECT_FALSE(FitSpCurve(round_the_centre, kFullTurn, vast, 1e-7));
}

TEST_F(SpCurves, ACurveOffTheSurfaceIsAcceptedUpToTheToleranceAndProjectedBeyondIt) {
  // One curve floats 9e-6 above the surface and the other runs slightly past its sides. At 1e-5
  // both are accepted; at 1e-6 neither is, and the list must be empty.
  const CurvePtr above = CurveOn(make_shared<Offset>(wavy, 9e-6), {0, 0.3}, {1, 1.5});
  const CurvePtr overshooting = CurveOn(wavy, {-2e-5, 0.3}, {0.7, 2 + 2e-5});
  for (const CurvePtr& curve : {above, overshooting}) {
    const Tags made = MakeSpCurves(curve, {0, 1}, wavy, 1e-5);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_LE(Apart(*curve, {0, 1}, CurveOf(made[0])), 1e-5);
    EXPECT_THAT(MakeSpCurves(curve, {0, 1}, wavy, 1e-6), testing::IsEmpty());
  }

  // The line starts 0.2 from the axis, twice the cylinder's radius, so it is far outside any
  // fitting tolerance and can only be projected.
  const Tag line =
      Adopt(make_shared<Line>(frame.ToWorld({0.2, 0, 0}), Normalised(frame.axis + frame.y())));
  const Tag target = Adopt(cylinder);
  const QK_INTERVAL_t interval{-0.2, 0.3};
  QK_CURVE_project_r_t results{};
  ASSERT_OK(QK_CURVE_project(1, &line, &interval, 1, &target, nullptr, &results, nullptr));
  ASSERT_EQ(results.n_projections, 1);
  // The projection keeps the parameters of the line: the point at t is compared with the foot of
  // the line's point at the same t.
  for (double t = -0.2; t < 0.3; t += 1e-3) {
    const Vec3 foot = cylinder->Position(*cylinder->Invert(CurveOf(line).Position(t)));
    ASSERT_LE(Distance(CurveOf(results.projections[0].curve).Position(t), foot), 1e-6);
  }
  EXPECT_OK(QK_CURVE_project_r_f(&results));
}

std::vector<std::string> AllModels() {
  std::vector<std::string> models;
  for (const char* folder : {"solids", "splines", "faces"}) {
    std::ranges::copy(support::ModelsIn(folder), std::back_inserter(models));
  }
  return models;
}

TEST(SpCurvesOfRealModels, EveryExactEdgeHasOneOnEachOfItsFaces) {
  SKIP_UNLESS_MODELS_IN("solids");
  for (const std::string& model : AllModels()) {
    for (const Tag body : support::ReceiveBodies(model)) {
      for (const Fin fin : Body(body).fins()) {
        // The curve of a tolerant edge may lie off the face by more than the fit allows, so only
        // exact edges are tried.
        if (fin.edge().is_tolerant()) continue;
        const Course course = RequireCourse(fin.edge());
        const auto fit =
            FitSpCurve(*course.curve, course.interval, fin.face().surface().value(), 5e-8);
        ASSERT_TRUE(fit) << model << " fin " << fin.tag();
        EXPECT_LE(fit->deviation, 1e-7) << model << " fin " << fin.tag();
        EXPECT_LE(Apart(*course.curve, course.interval, *fit->curve, 5), 1e-7)
            << model << " fin " << fin.tag();
      }
    }
  }
}

}  // namespace
}  // namespace qk
