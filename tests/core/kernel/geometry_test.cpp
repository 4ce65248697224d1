/*
 * Builds small shapes whose answers follow from plain geometry, runs the kernel wrappers on them,
 * and compares return codes, outputs and positions. PointOf and DistanceTo measure results through
 * wrappers themselves, and record a failure of their own when the inquiry fails. NewEntities
 * brackets part of a test between two marker points, so that a case can show that no temporary
 * entity stayed behind. Outputs often start from a value that would be wrong as an answer, so that
 * a wrapper that never writes them is caught.
 */
#include "core/kernel/bspline.h"
#include "core/kernel/conventions.h"
#include "core/kernel/curve.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "qk/attachment.h"
#include "qk/conversion.h"
#include "qk/curve_forms.h"
#include "qk/precision.h"
#include "qk/surf_forms.h"
#include "qk/topology.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/operation.h"
#include "tests/support/spline_forms.h"
#include "tests/support/vector_matchers.h"

namespace qmr::ToQKApi {
namespace {

using namespace support;
using testing::DoubleNear;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using Points = std::vector<Vector3>;

// kOrigin has no initialiser and relies on Vector3 default constructing to (0, 0, 0).
constexpr Vector3 kOrigin, kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

// Uses EXPECT_OK because a fatal assertion returns void and so cannot stand in a function that
// returns a value.
Vector3 PointOf(Tag curve, double t) {
  Vector3 point;
  EXPECT_OK(Curve::Eval(curve, t, point));
  return point;
}

// A distance near 0 means that the position lies on the geometry. A failed inquiry gives 0 as
// well, as the first test shows, so an upper bound on the distance proves nothing unless EXPECT_OK
// passes too.
double DistanceTo(Tag geom, const Vector3& position) {
  double distance = 0;
  EXPECT_OK(Geom::RangeVectorDistance(geom, position, distance));
  return distance;
}

// Two control points of dimension 3 give a straight curve over [0, 1] whose parameter is the
// fraction of its length: on the segment from -2 * kY to 2 * kY, t = 0.25 is -kY.
Tag Segment(const Vector3& a, const Vector3& b) {
  return MakeBezierCurve(3, {a.x, a.y, a.z, b.x, b.y, b.z});
}

Tag UnitCylinder() {
  Tag cylinder = kNullTag;
  EXPECT_OK(CreateCylFromForm({FrameAt({}), 1}, cylinder));
  return cylinder;
}

// Tags rise with creation, so whatever is made later lies between two of these.
class NewEntities {
 public:
  Tags Alive() const {
    Tags alive;
    // Both bounds are exclusive, so neither marker is listed. The end marker is a real point that
    // is not deleted, and a second call on the same object would list it; call Alive once per
    // object.
    for (Tag tag = first_ + 1, last = support::MakePoint({}); tag < last; ++tag) {
      if (IsAlive(tag)) alive.push_back(tag);
    }
    return alive;
  }

 private:
  // Made when the object is constructed, so its place in a test matters: declare it after the
  // inputs are built, or they count as new.
  Tag first_ = support::MakePoint({});
};

// Pins what each wrapper leaves in its outputs on failure, since callers may read them without
// looking at the code. The presets differ: AskLine keeps the old values, AskSphere zeroes them, a
// length becomes 1e6, a distance 0, the clamped flag true and a list empty.
TEST(GeometryWrappers, NullAndDeadTagsLeaveThePresets) {
  const Tag dead = MakeLine({}, kX);
  ASSERT_OK(DeleteEntity(dead));
  // Null and deleted tags give different codes, so a caller can tell them apart.
  for (const auto& [tag, code] :
       {std::pair{kNullTag, QMR_ERROR_unsuitable_entity}, {dead, QK_ERROR_not_an_entity}}) {
    Vector3 kept = kX, zeroed = kX;
    double number = 7;
    bool flag = false;
    Tags tags = {1};
    EXPECT_EQ(AskLine(tag, kept, kept), code);
    EXPECT_EQ(AskSphere(tag, zeroed, number), code);
    EXPECT_EQ(std::tuple(kept, zeroed, number), std::tuple(kX, kOrigin, 0));
    EXPECT_EQ(Curve::FindLength(tag, {0, 1}, number), code);
    EXPECT_EQ(number, 1e6);
    EXPECT_EQ(Geom::RangeVectorDistance(tag, kX, number), code);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(IsBCurveClamped(tag, flag), code);
    EXPECT_TRUE(flag);
    EXPECT_EQ(Geom::AskUsers(tag, tags), code);
    EXPECT_THAT(tags, IsEmpty());
    // Succeeds for null and deleted tags alike, so cleanup code may call it without checking the
    // tag first.
    EXPECT_OK(Geom::DeleteIfOrphan(tag));
    // Both start from a non-null tag to tell a write from no write. On failure the call with an
    // interval keeps the old tag, while the call without one sets kNullTag, so a caller that
    // passes an interval must go by the code.
    Tag spun = dead, part = dead;
    const Interval angles(0, kPi);
    EXPECT_EQ(CreateSpun(tag, kOrigin, kZ, part, &angles), code) << "a part spins unpreset";
    EXPECT_NE(CreateSpun(tag, kOrigin, kZ, spun), QK_ERROR_none);
    EXPECT_EQ(std::pair(part, spun), std::pair(dead, kNullTag));
  }
}

TEST(GeometryWrappers, PolylineStretchesWrapOnlyRoundAClosedOne) {
  // The repeated first point is what closes the polyline; the first four points alone make the
  // open one.
  const Points square = {kOrigin, kX, kX + kY, kY, kOrigin};
  Tag open, closed;
  ASSERT_OK(CreatePolyline(std::span(square).first(4), open));
  ASSERT_OK(CreatePolyline(square, closed));
  // Yields an empty list when the rebuild is refused, which is how the refusals below are
  // recognised.
  const auto stretch = [](Tag pline, Vector3 from, Vector3 to, bool forward) {
    Points positions;
    if (Tag piece; RebuildPolyline(pline, from, to, forward, piece) == 0)
      AskPline(piece, positions);
    return positions;
  };
  EXPECT_THAT(stretch(open, kX, kY, true), ElementsAre(kX, kX + kY, kY));
  EXPECT_THAT(stretch(open, kY, kX, false), ElementsAre(kY, kX + kY, kX));
  // Going forward from kY to kX would run past the open end. In the next check kZ is not on the
  // polyline at all.
  EXPECT_THAT(stretch(open, kY, kX, true), IsEmpty());
  EXPECT_THAT(stretch(open, kX, kZ, true), IsEmpty());
  // The stretch passes the seam, where kOrigin is stored both first and last, yet it must appear
  // once in the result.
  EXPECT_THAT(stretch(closed, kY, kX, true), ElementsAre(kY, kOrigin, kX));
  EXPECT_THAT(stretch(closed, kX, kY, false), ElementsAre(kX, kOrigin, kY));

  Vector3 first, last;
  bool is_closed = false;
  ASSERT_OK(AskPlineEnds(closed, first, last, is_closed));
  EXPECT_EQ(std::tuple(first, last, is_closed), std::tuple(kOrigin, kOrigin, true));
}

TEST(GeometryWrappers, ApexConeIsTheOtherNappe) {
  QK_CONE_sf_t form = {FrameAt({}), 1, kPi / 4};
  Tag cone, other;
  ASSERT_OK(CreateConeFromForm(form, cone));
  ASSERT_OK(MakeApexCone(cone, nullptr, other));
  // The radius is 1 at z = 0 and grows by tan(pi/4) = 1 per unit of height, so the apex is at z =
  // -1. At z = -3, two units below it, the other nappe has radius 2, which puts (2, 0, -3) on it.
  EXPECT_LT(DistanceTo(other, {2, 0, -3}), 1e-12);
  // With a half angle of 0 the radius stays 1 at all heights, so there is no apex and no other
  // nappe to make.
  form.half_angle = 0;
  EXPECT_EQ(MakeApexCone(kNullTag, &form, other), QK_ERROR_failed);
}

TEST(GeometryWrappers, RespinTakesTheProfileBeyondTheAxis) {
  // The profile crosses the axis at a quarter of its length.
  const Tag profile = Segment({-1, 0, -1}, {3, 0, 3});
  // The profile is (4t - 1, 0, 4t - 1). Its first quarter sweeps a cone with z = -r out to r = 1,
  // which holds (0, 0.9, -0.9); the rest sweeps z = r out to r = 3, which holds (0, 2.9, 2.9).
  // Each pair spins one part and probes a point on the other, turned a quarter round the axis.
  for (const auto& [used, beyond] :
       {std::pair{Interval(0.25, 1), Vector3(0, 0.9, -0.9)}, {{0, 0.25}, {0, 2.9, 2.9}}}) {
    Tag spun, other;
    // The axis direction has length 5, so this also checks that it need not be a unit vector.
    ASSERT_OK(CreateSpun(profile, kOrigin, 5 * kZ, spun, &used));
    ASSERT_OK(RespinSpun(spun, other));
    EXPECT_GT(DistanceTo(spun, beyond), 1);
    EXPECT_LT(DistanceTo(other, beyond), 1e-9);
  }
}

TEST(GeometryWrappers, UVSegmentNearlyRoundSnapsToOnePeriod) {
  const Tag cylinder = UnitCylinder();
  // On a unit cylinder a segment at constant v is as long as its span in u, so the length shows
  // the snap. A share of 0.97 spans 6.095 but must measure 2 pi = 6.283, as must 1.03 and the
  // backward -0.97; half a period is left at pi.
  for (const auto& [share, length] :
       {std::pair{0.97, kTwoPi}, {-0.97, kTwoPi}, {1.03, kTwoPi}, {0.5, kPi}}) {
    const NewEntities made;
    Tags spcurves;
    ASSERT_OK(EmbedUVSegmentInSurf(cylinder, {1, 0}, {1 + share * kTwoPi, 0}, spcurves, true));
    double measured = 0;
    ASSERT_OK(Curve::FindLength(spcurves.at(0), {0, 1}, measured));
    EXPECT_NEAR(measured, length, 1e-9) << share;
    EXPECT_EQ(made.Alive().size(), 2) << "the SP-curve and its own 2-D curve";
  }
}

TEST(BSplineWrappers, WeightsAreLiftedOnlyWhereAllThenFit) {
  // Vertices are homogeneous, (x * w, y * w, w), so the middle control point stays at (1, 1)
  // whatever its weight, while both ends have weight 1.
  const auto arch = [](double weight) {
    return MakeBezierCurve(3, {0, 0, 1, weight, weight, weight, 2, 0, 1}, true);
  };
  const Tag curve = arch(0.1);
  Tag result;
  // Three outcomes share a success code, so the caller must look at the tag: the input itself when
  // the weights already fit, kNullTag when no common factor makes them fit, or else a new curve.
  ASSERT_OK(RescaleBCurveWeights(curve, {0.05, 2}, result));
  EXPECT_EQ(result, curve);
  // Lifting 0.1 to 0.5 takes a factor of 5, which turns the end weights into 5 and breaks the
  // upper limit of 2. With the limit of 9 used further down, the same factor fits.
  ASSERT_OK(RescaleBCurveWeights(curve, {0.5, 2}, result));
  EXPECT_EQ(result, kNullTag);
  ASSERT_OK(RescaleBCurveWeights(arch(-0.1), {0.5, 9}, result));
  EXPECT_EQ(result, kNullTag);

  ASSERT_OK(RescaleBCurveWeights(curve, {0.5, 9}, result));
  // A common factor on all homogeneous vertices changes neither shape nor parametrisation, so both
  // curves can be compared at the same t.
  EXPECT_THAT(PointOf(result, 0.3), IsAt(PointOf(curve, 0.3)));
  QKBCurveFormHolder form;
  ASSERT_OK(AskBCurveForm(result, form));
  // With three numbers per vertex, index 5 is the weight of the second one: 0.1 * 5 = 0.5.
  EXPECT_DOUBLE_EQ(form.vertices[5], 0.5);
}

TEST(BSplineWrappers, SurfaceWeightsOnTheMarginAreOutOfBounds) {
  // A flat patch whose weights differ by exactly the margin, 1e-11.
  std::vector<double> vertices;
  for (const auto& [x, y, weight] : {std::tuple{0, 0, 1e-11}, {0, 1, 2e-11}, {1, 0, 2e-11},
                                     {1, 1, 2e-11}})
    vertices.insert(vertices.end(), {x * weight, y * weight, 0, weight});
  double knots[] = {0, 1};
  int multiplicities[] = {2, 2};
  QK_BSURF_sf_t form = QK_BSURF_sf_default();
  form.u_degree = form.v_degree = 1;
  form.n_u_vertices = form.n_v_vertices = form.n_u_knots = form.n_v_knots = 2;
  form.vertex_dim = 4;
  form.is_rational = QK_LOGICAL_true;
  // The form only points at these arrays, so they must outlive the create call. Both directions
  // can share them: two knots of multiplicity 2 make 4, which equals 2 vertices + degree 1 + 1.
  form.vertices = vertices.data();
  form.u_knots = form.v_knots = knots;
  form.u_multiplicities = form.v_multiplicities = multiplicities;
  Tag bsurf = kNullTag;
  ASSERT_OK(QK_BSURF_create(&form, &bsurf));
  // Weights equal to a limit are within. In the second case the weight 1e-11 falls short of the
  // low limit by exactly the margin, in the third 2e-11 exceeds the high one by as much, and both
  // must count as outside.
  for (const auto& [limits, expected] : {std::pair{Interval(1e-11, 2e-11), true},
                                         {{2e-11, 2e-11}, false}, {{1e-11, 1e-11}, false}}) {
    bool within = !expected;
    ASSERT_OK(AreBSurfWeightsWithin(bsurf, limits, within));
    EXPECT_EQ(within, expected) << limits.low << " " << limits.high;
  }
}

TEST(BSplineWrappers, DegreeIsRaisedInPlaceAndLoweredOnACopy) {
  const Tag curve = MakeBezierCurve(2, {0, 0, 1, 1, 2, 0});
  Tag result;
  int degree;
  // The two numbers are the lowest and highest degree allowed. A degree 2 curve is raised to 7 in
  // place, so the result is the input tag and must not be treated as a second entity.
  ASSERT_OK(FitBCurveDegree(curve, 7, 9, result));
  EXPECT_EQ(result, curve);
  // Lowering from 7 to 5 succeeds because the shape is still a parabola, and the input keeps its
  // degree of 7.
  ASSERT_OK(FitBCurveDegree(curve, 3, 5, result));
  EXPECT_TRUE(AskBCurveDegree(result, degree) == 0 && degree == 5);
  EXPECT_TRUE(AskBCurveDegree(curve, degree) == 0 && degree == 7);

  const NewEntities made;
  // A parabola cannot be matched by a straight line, so degree 1 is refused and the failed attempt
  // must leave no copy behind.
  EXPECT_EQ(FitBCurveDegree(curve, 1, 1, result), QK_ERROR_tolerance_not_met);
  EXPECT_EQ(result, kNullTag);
  EXPECT_THAT(made.Alive(), IsEmpty());
}

TEST(BSplineWrappers, EachDirectionOfASurfaceGetsItsOwnDegree) {
  Tag bsurf, result;
  int accuracy, level, u, v;
  double deviation;
  ASSERT_OK(QK_SURF_make_bsurf_2(UnitCylinder(), {0, 0, 1, 1}, nullptr, &accuracy, &bsurf,
                                 &deviation, &level));
  ASSERT_OK(RaiseBSurfDegrees(bsurf, 4, 0));
  ASSERT_OK(FitBSurfDegrees(bsurf, 2, 4, result));
  // The u degree of 4 already lies in [2, 4] and stays, while v comes out at the lower bound of 2.
  // The point checked next is the cylinder at u = 0.3, v = 0.5, inside the converted unit box.
  EXPECT_TRUE(AskBSurfDegrees(result, u, v) == 0 && u == 4 && v == 2);
  EXPECT_LT(DistanceTo(result, {std::cos(0.3), std::sin(0.3), 0.5}), 1e-8);
  EXPECT_EQ(AddBSurfKnot(bsurf, 0, 0.5), QK_ERROR_bad_direction);
}

TEST(BSplineWrappers, JoinConsumesItsPiecesAndExtendMovesOneEnd) {
  const Tags pieces = {Segment(kOrigin, kX), Segment(kX, kX + kY)};
  Tag joined;
  std::vector<double> joints, kinks;
  ASSERT_OK(JoinBCurves(pieces, joined, joints));
  // The piece tags are dead after the join and must not be used or deleted again.
  EXPECT_FALSE(IsAlive(pieces[0]) || IsAlive(pieces[1]));
  ASSERT_OK(FindBCurveG1Discontinuities(joined, kinks));
  // Two pieces of parameter length 1 meet at parameter 1. The path turns by a right angle there,
  // so the joint is also a kink.
  EXPECT_THAT(kinks, ElementsAre(1));
  EXPECT_EQ(joints, kinks);

  // The low end is asked to grow by 5e-9 and stays at kOrigin; the high end grows by 2 along its
  // tangent, from (1, 1, 0) to (1, 3, 0).
  ASSERT_OK(ExtendBCurve(joined, 5e-9, 2, false, QK_BCURVE_extend_by_distance));
  Interval range;
  ASSERT_OK(Curve::AskInterval(joined, range));
  EXPECT_EQ(PointOf(joined, range.low), kOrigin);
  EXPECT_THAT(PointOf(joined, range.high), IsAt({1, 3, 0}, 1e-8));
}

TEST(CurveWrappers, UnboundedLengthIsAStandInFromItsVersion) {
  const Tag line = MakeLine({}, kX);
  Interval whole;
  ASSERT_OK(Curve::AskInterval(line, whole));
  // In the latest version an unbounded line is no error, so the code does not tell a caller that
  // 1e4 is not a measured length.
  for (const auto& [version, code, expected] :
       {std::tuple{Release(32, 0), QK_ERROR_bad_parameter, 1e6}, {kLatestVersion, 0, 1e4}}) {
    // Sets the version for this round only, and has to stay in scope until FindLength has run.
    const ScopedOperation operation(version);
    double length;
    EXPECT_EQ(Curve::FindLength(line, whole, length), code);
    EXPECT_EQ(length, expected);
  }
}

TEST(CurveWrappers, NearestPointsKeepToTheIntervalAndLeaveNothingBehind) {
  const Tag circle = MakeCircle(FrameAt({}), 1), line = MakeLine({-3, 0, 0}, {-3, 1, 0});
  const Interval quarter{0, kHalfPi};
  // The nearest point of the full circle lies on its left side, outside the quarter. The answer
  // must therefore be the closer end of the quarter, kY at t = pi/2, about 2.06 away, and not kX
  // at about 3.04.
  const Vector3 position{-2, 0.5, 0};
  const NewEntities made;
  Vector3 point, other;
  double t, distance;
  ASSERT_OK(Curve::RangeToPositionInInterval(circle, quarter, position, t, point));
  EXPECT_NEAR(t, kHalfPi, 1e-12);
  ASSERT_OK(Curve::RangeToPositionWithin(circle, quarter, 9, position, t, point));
  EXPECT_THAT(point, IsAt(kY));
  QKRangeResult range;
  ASSERT_OK(Curve::RangeVectorViaWire(circle, quarter, position, &range));
  EXPECT_THAT(range.position, IsAt(kY));
  ASSERT_OK(Curve::RangeGeoms(circle, &quarter, line, nullptr, point, other, distance));
  EXPECT_THAT((Points{point, other}), ElementsAre(IsAt(kY, 1e-9), IsAt({-3, 1, 0}, 1e-9)));
  ASSERT_OK(Curve::FindMidPoint(circle, quarter, point));
  EXPECT_THAT(point, IsAt(VectorUnit(kX + kY), 1e-6));
  EXPECT_THAT(made.Alive(), IsEmpty());
}

TEST(CurveWrappers, TrimmedCopyKeepsToItsIntervalAndLeavesTheCurve) {
  const Tag circle = MakeCircle(FrameAt({}), 1);
  // The reversed interval must give the same quarter and not the remaining three quarters. Those
  // would pass through -kX and make its distance 0, whereas from the quarter it is that from -kX
  // to kY, the square root of 2.
  for (const Interval& quarter : {Interval{0, kHalfPi}, Interval{kHalfPi, 0}}) {
    Tag trimmed = kNullTag;
    ASSERT_OK(Curve::MakeTrimmedCopy(circle, quarter, trimmed));
    ASSERT_NE(trimmed, circle);
    EXPECT_NEAR(DistanceTo(trimmed, -kX), M_SQRT2, 1e-9);
    EXPECT_NEAR(DistanceTo(trimmed, VectorUnit(kX + kY)), 0, 1e-9);
    EXPECT_OK(DeleteEntity(trimmed));
  }
  EXPECT_NEAR(DistanceTo(circle, -kX), 0, 1e-12);

  const NewEntities made;
  Tag trimmed = circle;
  EXPECT_NE(Curve::MakeTrimmedCopy(kNullTag, {0, 1}, trimmed), 0);
  EXPECT_EQ(trimmed, kNullTag);
  trimmed = circle;
  // An interval of no length is refused, and the output is set to null although it held a live
  // tag.
  EXPECT_NE(Curve::MakeTrimmedCopy(circle, {1, 1}, trimmed), 0);
  EXPECT_EQ(trimmed, kNullTag);
  EXPECT_THAT(made.Alive(), IsEmpty());
}

TEST(CurveWrappers, IntersectionsAppend) {
  const Tag circle = MakeCircle(FrameAt({}), 1), chord = Segment(-2 * kY, 2 * kY);
  Points points;
  std::vector<double> on_circle, on_chord;
  // The chord meets the circle at kY and -kY, and the box round kY lets only the first through.
  ASSERT_OK(Curve::IntersectCurvePointsInBox(circle, chord, BoxGrown({kY, kY}, 0.1), points));
  // Adds to the points already there but fills the parameter lists for its own hit alone, so
  // points[1] goes with on_circle[0]. The hit at -kY is 3 pi/2 on the circle and 0.25 on the
  // chord, since -2 + 4 * 0.25 = -1.
  ASSERT_OK(Curve::IntersectCurvesFull(circle, {kPi, kTwoPi}, chord, {0, 1}, points, on_circle,
                                       on_chord));
  EXPECT_THAT(points, ElementsAre(IsAt(kY, 1e-9), IsAt(-kY, 1e-9)));
  EXPECT_THAT(on_circle, ElementsAre(DoubleNear(3 * kHalfPi, 1e-9)));
  EXPECT_THAT(on_chord, ElementsAre(DoubleNear(0.25, 1e-9)));
}

TEST(CurveWrappers, EveryConversionFollowsTheCurve) {
  constexpr double kTolerance = 1e-5;
  // The arch lies in the plane z = 0, so projecting it or making an SP-curve on that plane must
  // not move it, and one distance check serves the whole table.
  const Tag arch = MakeBezierCurve(3, {0, 0, 0, 1, 1, 0, 2, 0, 0}), plane = MakePlane(FrameAt({}));
  const Interval whole{0, 1};
  const std::function<int(Tag&)> conversions[] = {
      [&](Tag& out) { return FitBCurve(arch, whole, out); },
      [&](Tag& out) { return Curve::MakeBCurveWhole(arch, kTolerance, out); },
      [&](Tag& out) { return Curve::MakeBCurve2(arch, whole, kTolerance, out); },
      [&](Tag& out) { return Curve::MakeBCurve2Whole(arch, kTolerance, false, out); },
      [&](Tag& out) { return Curve::MakeBCurve2Accepted(arch, kTolerance, out); },
      [&](Tag& out) { return Curve::MakeApprox(arch, kTolerance, out); },
      [&](Tag& out) { return Curve::FitBCurveToCurve(arch, whole, kTolerance, 0.1, false, out); },
      [&](Tag& out) { return Curve::MakeSingleSpcurveWhole(arch, plane, true, kTolerance, out); },
      [&](Tag& out) { return Curve::MakeSingleSpcurve2(arch, kTolerance, plane, out); },
      [&](Tag& out) { return Curve::ProjectOntoSurf(arch, whole, plane, false, out); },
      [&](Tag& out) { return Geom::CopyInPartition(arch, out); },
      [&](Tag& out) {
        Tags made;
        std::vector<int> accuracies;
        const int code = Curve::MakeBCurveArray(Tags{arch}, {&whole, 1}, made, accuracies,
                                                kTolerance, true, 4, true, QK_continuity_c2, true,
                                                false, QK_CURVE_make_bcurve_update_default);
        // Throws if the call returned no curves, so an empty result cannot pass for a tag.
        out = made.at(0);
        return code;
      }};
  for (int i = 0; const auto& convert : conversions) {
    // The number in a failure message is the position in the table above, counted from 0.
    SCOPED_TRACE(i++);
    Tag result = kNullTag;
    ASSERT_OK(convert(result));
    EXPECT_NE(result, arch);
    EXPECT_LT(DistanceTo(result, PointOf(arch, 0.3)), kTolerance);
  }
}

TEST(CurveWrappers, SpcurveThroughAPoleIsNotSingle) {
  Tag sphere, spcurve = kNullTag;
  ASSERT_OK(CreateSphereFromForm({FrameAt({}), 1}, sphere));
  // The circle runs from kX towards kZ, so it reaches the pole at t = pi/2 = 1.571, inside the
  // interval [1, 2].
  const Tag meridian = MakeCircle({kOrigin, -kY, kX}, 1);
  const Interval over_pole{1, 2};
  const NewEntities made;
  EXPECT_EQ(Curve::MakeSingleSpcurve(meridian, over_pole, sphere, true, 1e-6, spcurve), kFailed);
  EXPECT_EQ(Curve::MakeSingleSpcurve2(meridian, 1e-6, sphere, spcurve, &over_pole),
            QMR_ERROR_unsuitable_entity);
  // The projection comes in two pieces, one on each side of the pole; neither may stay behind.
  Tag projected = meridian;
  // Success does not promise a curve here: the output, which started as a live tag, comes back
  // null, so callers must test the tag as well.
  EXPECT_OK(Curve::ProjectWithOptions(meridian, over_pole, sphere, QK_CURVE_project_o_default(),
                                      projected));
  EXPECT_EQ(projected, kNullTag);
  EXPECT_THAT(made.Alive(), IsEmpty());
}

TEST(CurveWrappers, SplineTakesEndDirectionsOrClosesOverTheLastChord) {
  Points points;
  std::vector<double> parameters;
  // The points are 9 degrees apart and the last is at 351, so the first one is not repeated. Each
  // angle is stored as the parameter of its point.
  for (int i = 0; i < 40; ++i)
    points.push_back(VectorRotateAboutAxis(kX, kZ, parameters.emplace_back(i * kTwoPi / 40)));
  // The start direction is tilted by 0.01 from the circle's own tangent kY. That is far more than
  // the 1e-6 allowed below, so a spline that ignored the given direction would fail.
  const Vector3 ends[] = {VectorUnit({0.01, 1, 0}), VectorCross(kZ, points.back())};
  Tag spline;
  Vector3 tangent;
  ASSERT_OK(Curve::CreateSplineThroughPoints(points, parameters, false, 1e-4, 0, spline, ends));
  ASSERT_OK(Curve::EvalTangent(spline, 0, tangent));
  EXPECT_THAT(tangent, IsAt(ends[0], 1e-6));

  Interval range;
  bool periodic = false;
  ASSERT_OK(Curve::CreateSplineThroughPoints(points, parameters, true, 1e-4, 0, spline));
  ASSERT_OK(Curve::AskParamPeriodic(spline, range, periodic));
  EXPECT_TRUE(periodic);
  // No parameter is given for the closing chord. It is as long as the others, so it should add one
  // more step: 39 * 0.157 + 0.157 = 2 pi.
  EXPECT_NEAR(range.high, kTwoPi, 1e-3);
}

TEST(GeomWrappers, OnlyUnusedGeometryIsDeletedAsAnOrphan) {
  const Tag block = MakeBlock(1), face = FacesOf(block)[0], vertex = VerticesOf(block)[0];
  const Tag surf = Ask(QK_FACE_ask_surf, face), point = Ask(QK_VERTEX_ask_point, vertex),
            loose_point = support::MakePoint({});
  const Tag curve = Ask(QK_EDGE_ask_curve, EdgesOf(block)[0]);
  for (const auto& [geom, expected] :
       {std::pair{surf, Tags{face}}, {point, {vertex}}, {loose_point, {}}}) {
    Tags users;
    int count = -1;
    ASSERT_OK(Geom::AskUsers(geom, users));
    EXPECT_EQ(users, expected);
    ASSERT_OK(Geom::CountUsers(geom, count));
    EXPECT_EQ(count, Count(expected));
  }
  for (Tag geom : {surf, point, curve, loose_point}) {
    // Returns success whether or not it deletes, so only IsAlive tells the two apart. Geometry in
    // use by the block must survive.
    EXPECT_OK(Geom::DeleteIfOrphan(geom));
    EXPECT_EQ(IsAlive(geom), geom != loose_point);
  }
}

// A curve that only a trimmed curve owns goes with that owner; one that two own stays.
TEST(GeomWrappers, AnOwnedCurveIsDeletedThroughItsOnlyTrimmedOwner) {
  const Tag circle = MakeCircle(FrameAt({}), 1);
  const auto trim = [&](double low, double high) {
    const QK_TRCURVE_sf_t form{circle, {low, high}};
    Tag trimmed = kNullTag;
    EXPECT_OK(QK_TRCURVE_create(&form, &trimmed));
    return trimmed;
  };
  const Tag first = trim(0, 1), second = trim(2, 3);
  // Two trimmed curves share the circle, so nothing is deleted, and the call still succeeds.
  EXPECT_OK(Geom::DeleteIfNoOwners(circle));
  EXPECT_TRUE(IsAlive(circle) && IsAlive(first) && IsAlive(second));
  ASSERT_OK(Geom::DeleteSingle(second));
  // With one owner left, the call given the circle also deletes that trimmed curve, so callers
  // must not keep its tag.
  EXPECT_OK(Geom::DeleteIfNoOwners(circle));
  EXPECT_FALSE(IsAlive(first));
}

TEST(GeomWrappers, FindsTheFinAndTheMakingsOfAnSpcurve) {
  const Tag sheet = MakeRectangle(1, 1), edge = EdgesOf(sheet)[0], fin = FinsOf(edge)[0];
  Tags changed;
  // The curve asked of the fin below depends on this step, which gives the edge its own precision.
  ASSERT_OK(AskList(changed, QK_EDGE_set_precision_2, edge, 1e-5, nullptr));
  const Tag spcurve = Ask(QK_FIN_ask_curve, fin),
            trimmed = Ask(QK_GEOM_ask_geom_owners, spcurve).at(0);
  Tag uv_curve, surf;
  ASSERT_OK(AskSPCurve(spcurve, uv_curve, surf));
  std::set<Tag> tags;
  ASSERT_OK(Curve::AskEdgeSet(spcurve, tags));
  EXPECT_THAT(tags, ElementsAre(edge));
  ASSERT_OK(Geom::CollectDependents(trimmed, tags));
  // The walk reaches the SP-curve and what that is built on, without the starting curve. The edge
  // from the previous call is gone, so the set is replaced and not added to.
  EXPECT_THAT(tags, UnorderedElementsAre(spcurve, uv_curve, surf));
}

TEST(GeomWrappers, LimitsAndGuessesShapeTheAnswer) {
  const Tag cylinder = UnitCylinder();
  QKRangeResult range;
  int status;
  // The cylinder is 2 away from 3 * kX, beyond the limit of 1. This wrapper still reports success,
  // while the bounded one returns an error for the same input.
  EXPECT_OK(Geom::RangeVectorWithin(cylinder, 3 * kX, 1, &range));
  EXPECT_EQ(Geom::RangeVectorBounded(cylinder, 3 * kX, 1, &range), QK_ERROR_no_nearest_point);
  ASSERT_OK(Geom::RangeVectorBoundedTwice(cylinder, 3 * kX, 5, 9, &status, &range));
  EXPECT_EQ(std::pair(status, range.distance), std::pair(QK_range_below_lower, 2.0));

  const Points positions = {2 * kY, 4 * kX};
  Points nearest;
  // With a limit of 2, the position at distance 1 is kept and the one at distance 3 is dropped, so
  // results do not line up by index with the positions.
  ASSERT_OK(Geom::ProjectPoints(cylinder, positions, nearest, false, 2));
  EXPECT_THAT(nearest, ElementsAre(IsAt(kY)));
  std::vector<double> distances;
  std::vector<Vector2> uvs = {{1, 0}, {6, 0}};
  // The guesses and the results may be the same vector. The guess of 6 picks the period: 4 * kX is
  // at u = 0 or 2 pi, and 2 pi is the nearer.
  ASSERT_OK(Geom::ParameterisePointsFromGuesses(cylinder, positions, uvs, distances, uvs));
  EXPECT_NEAR(uvs.at(1).u, kTwoPi, 1e-9);
  EXPECT_THAT(distances, ElementsAre(DoubleNear(1, 1e-12), DoubleNear(3, 1e-12)));
  const std::vector<Vector2> one_guess = {{1, 0}};
  EXPECT_EQ(Geom::ParameterisePointsFromGuesses(cylinder, positions, one_guess, distances, uvs),
            QK_ERROR_bad_value);
  EXPECT_THAT(distances, IsEmpty());
}

// The answers for many positions go into room from the kernel's allocator. When it has none the
// inquiry fails with the allocator's code, and what was allocated before is given back.
TEST(GeomWrappers, ManyPositionsFailWhenTheKernelHasNoRoomForTheAnswers) {
  const Tag cylinder = UnitCylinder();
  const Points positions = {2 * kY, 4 * kX};
  const std::vector<Vector2> guesses = {{1, 0}, {6, 0}};
  const auto live_blocks = [] {
    QK_DEBUG_counts_t counts{};
    QK_DEBUG_ask_counts(&counts);
    return counts.n_blocks;
  };
  // Counted after the inputs exist, so an equal count after each failure shows that the call gave
  // back what it had allocated.
  const int blocks = live_blocks();
  // The guesses are allocated first, then the result tokens, then the range records.
  for (int n_passing : {0, 1, 2}) {
    SCOPED_TRACE(n_passing);
    std::vector<double> distances{7};
    std::vector<Vector2> uvs{{7, 7}};
    FailCallAfter("QK_MEMORY_alloc", n_passing);
    EXPECT_EQ(Geom::ParameterisePointsFromGuesses(cylinder, positions, guesses, distances, uvs),
              QK_ERROR_failed);
    EXPECT_THAT(distances, IsEmpty());
    EXPECT_THAT(uvs, IsEmpty());
    EXPECT_EQ(live_blocks(), blocks);
  }
  FailNextCall("QK_MEMORY_alloc");
  double max = 7;
  Points nearest{kX};
  EXPECT_EQ(Geom::NearestPointsAndMaxDistance(cylinder, positions, nearest, max),
            QK_ERROR_failed);
  EXPECT_EQ(std::pair(nearest.size(), max), std::pair(size_t{0}, 0.0));
  EXPECT_EQ(live_blocks(), blocks);
}

TEST(GeomWrappers, ChecksSeeACrossingUnlessLimitedToTheData) {
  // The control points swing out to x = 3 and back to x = -2, which makes the cubic cross itself.
  // The speck is a segment with equal ends.
  const Tag loop = MakeBezierCurve(2, {0, 0, 3, 2, -2, 2, 1, 0}), speck = Segment(kX, kX);
  std::vector<CheckRecord> faults;
  bool found = false;
  ASSERT_OK(Geom::Check(loop, faults, 5, true, true));
  EXPECT_THAT(faults, IsEmpty());
  EXPECT_TRUE(Geom::HasCheckState(loop, QK_check_self_intersecting, found) == 0 && found);
  EXPECT_TRUE(Curve::IsWhollyDegenerate(loop, found) == 0 && !found);
  EXPECT_TRUE(Curve::IsWhollyDegenerate(speck, found) == 0 && found);

  // The accepted states are not one solid range: 25763 is out although 25760 and 25764 are in.
  // Neighbouring numbers are tested to pin the edges.
  for (int state : {25759, 25763, 25770, 25771, 25803}) EXPECT_FALSE(Geom::IsCheckStateInList(state));
  for (int state : {25760, 25764, 25802}) EXPECT_TRUE(Geom::IsCheckStateInList(state));
}

TEST(SurfWrappers, NonAlignedBoxIsRightHandedAndLargestFirst) {
  // The patch is about 1.68 wide and 0.46 deep, so heights of 9, 1 and 0.1 make the straight
  // direction the largest, middle and smallest in turn. Reordering axes by size can flip their
  // handedness, which the cross product would reveal.
  for (const UVBox& range : {UVBox(0, 0, 2, 9), UVBox(0, 0, 2, 1), UVBox(0, 0, 2, 0.1)}) {
    std::array<Vector3, 3> axes;
    std::array<double, 3> sizes;
    ASSERT_OK(Surf::FindNonAlignedBox(UnitCylinder(), range, nullptr, &axes, &sizes));
    EXPECT_THAT(VectorCross(axes[0], axes[1]), IsAt(axes[2], 1e-9));
    EXPECT_TRUE(std::ranges::is_sorted(sizes, std::greater()));
  }
}

}  // namespace
}  // namespace qmr::ToQKApi
