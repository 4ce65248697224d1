// Converting curves and surfaces to splines, and the form that the splines must then have.
#include <cmath>

#include "core/algo/convert/rep_constraints.h"
#include "core/algo/convert/spline_conversion.h"
#include "core/kernel/bspline.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "qk/surf_forms.h"
#include "qk/tokens.h"
#include "tests/support/builders.h"
#include "tests/support/operation.h"
#include "tests/support/patches.h"
#include "tests/support/spline_forms.h"
#include "tests/support/surfaces.h"

namespace qmr {
namespace {

using namespace support;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Ne;

// Measures from the points to the geometry only. A result that reaches beyond the sampled patch
// would go unnoticed.
double FarthestFrom(Tag geom, const std::vector<Vector3>& points) {
  double farthest = 0;
  EXPECT_OK(ToQKApi::Geom::FindMaxDistanceToPoints(geom, points, farthest));
  return farthest;
}

Tag UnitSphere() {
  Tag sphere = kNullTag;
  const QK_SPHERE_sf_t form{FrameAt({}), 1};
  EXPECT_OK(QK_SPHERE_create(&form, &sphere));
  return sphere;
}

// The same grid of points judges both ways of converting, so the two results are held to one
// tolerance without being compared with each other.
TEST(SplineConversion, ACylinderBecomesABSurfaceWithinTheTolerance) {
  ScopedOperation operation;
  const Tag cylinder = kCylinder.Create();
  const std::vector<Vector3> points = kCylinder.Grid(30);
  Tag bsurf = kNullTag;
  ASSERT_TRUE(SplineConvertSurfaceGeometry(cylinder, kCylinder.box, false, false, 1e-6, bsurf));
  EXPECT_EQ(ClassOf(bsurf), QK_CLASS_bsurf);
  EXPECT_LT(FarthestFrom(bsurf, points), 1e-6);

  for (const int mode : {RepConstraints::kKeepContinuity, RepConstraints::kEnsureContinuity}) {
    Tag over_box = kNullTag;
    ASSERT_TRUE(SplineConvertSurfaceGeometryOverBox(cylinder, kCylinder.box, 1e-6,
                                                    RepConstraints(mode), over_box));
    EXPECT_EQ(ClassOf(over_box), QK_CLASS_bsurf);
    EXPECT_LT(FarthestFrom(over_box, points), 1e-6);
  }
}

TEST(SplineConversion, ABoxNearAPoleIsCarriedOntoIt) {
  ScopedOperation operation;
  const Tag sphere = UnitSphere();
  // The box ends 0.01 pi below the pole. That is about 2% of its height of 0.49 pi, and so less
  // than the fraction of 0.05 passed to the first conversion.
  const double pole = kPi / 2, short_of_pole = pole - 0.01 * kPi;
  const UVBox box{0.2, 0, 1.2, short_of_pole};
  const Vector3 top{0, 0, 1};
  double distance = 0;
  Tag reaching = kNullTag, stopping = kNullTag;
  ASSERT_TRUE(SplineConvertSurfaceGeometryOverBox(sphere, box, 1e-6, RepConstraints(), reaching, 0,
                                                  /*degenerate_fraction=*/0.05));
  ASSERT_OK(ToQKApi::Geom::RangeVectorDistance(reaching, top, distance));
  // The top of the sphere can be this near only if the surface was extended over the gap to the
  // pole.
  EXPECT_LT(distance, 1e-6);
  ASSERT_TRUE(SplineConvertSurfaceGeometryOverBox(sphere, box, 1e-6, RepConstraints(), stopping));
  ASSERT_OK(ToQKApi::Geom::RangeVectorDistance(stopping, top, distance));
  // Without the fraction the box is kept as given. The nearest point is then about 0.0314 from the
  // top, the chord of an angle of 0.01 pi on a unit sphere, well above this bound.
  EXPECT_GT(distance, 1e-3);
}

TEST(SplineConversion, ManySurfacesComeBackInTheirOrder) {
  ScopedOperation operation;
  // A surface that is a spline already stands between two that are not, so a result that was
  // skipped or shifted would show in its neighbours.
  const Tag spline = MakeSplineSurface({{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0.2}}});
  const std::vector<Tag> surfs{kCylinder.Create(), spline, kSphere.Create()};
  const std::vector<UVBox> boxes{kCylinder.box, {0, 0, 1, 1}, kSphere.box};
  // Shared by both passes and by the empty call at the end. The size of 3 in the second pass shows
  // that earlier results are replaced and not added to.
  std::vector<Tag> bsurfs;
  for (const int mode : {RepConstraints::kKeepContinuity, RepConstraints::kEnsureContinuity}) {
    ASSERT_TRUE(
        SplineConvertSurfacesGeometry(surfs, boxes, 1e-6, RepConstraints(mode), bsurfs, 0, 0));
    ASSERT_EQ(bsurfs.size(), 3);
    EXPECT_THAT(bsurfs, Each(Ne(kNullTag)));
    // The order is checked by shape: the cylinder's points fit only the first result and the
    // sphere's only the last. The middle one is merely required to exist.
    EXPECT_LT(FarthestFrom(bsurfs[0], kCylinder.Grid(10)), 1e-6);
    EXPECT_LT(FarthestFrom(bsurfs[2], kSphere.Grid(10)), 1e-6);
  }
  // Empty input counts as success, and the three tags left from the loop must be gone afterwards.
  ASSERT_TRUE(SplineConvertSurfacesGeometry({}, {}, 1e-6, RepConstraints(), bsurfs, 0, 0));
  EXPECT_THAT(bsurfs, IsEmpty());
}

TEST(SplineConversion, CurvesAreExactWhereTheKernelCanBe) {
  ScopedOperation operation;
  const Tag circle = MakeCircle(FrameAt({}), 1), line = MakeLine({0, 0, 0}, {1, 0, 0});
  Tag bcurve = kNullTag;
  bool exact = false;
  // An arc of 2 radians. A rational B-curve can represent a circular arc exactly, so the tolerance
  // should play no part.
  ASSERT_TRUE(SplineConvertCurveGeometry(circle, {0, 2}, false, false, 1e-6, bcurve, exact));
  EXPECT_EQ(ClassOf(bcurve), QK_CLASS_bcurve);
  EXPECT_TRUE(exact);

  std::vector<Tag> bcurves;
  std::vector<bool> exacts;
  const std::vector<Tag> curves{circle, line};
  const std::vector<Interval> ranges{{0, 2}, {0, 3}};
  // Success is 0 here, whereas the conversion of a single curve returns true.
  ASSERT_EQ(SplineConvertCurveArrayGeometry(curves, ranges, bcurves, exacts, 1e-6, {}), 0);
  ASSERT_EQ(bcurves.size(), 2);
  EXPECT_THAT(bcurves, Each(Ne(kNullTag)));
  EXPECT_THAT(exacts, ElementsAre(true, true));
  // The line was made from points 1 apart but converted over 0 to 3, so reaching x = 3 shows that
  // the range sets the extent and the defining points don't.
  EXPECT_LT(FarthestFrom(bcurves[1], {{0, 0, 0}, {3, 0, 0}, {1.5, 0, 0}}), 1e-9);
}

TEST(SplineConversion, ASoundSurfaceNeedsNoFix) {
  ScopedOperation operation;
  // The tag starts as a value that isn't null, so the check at the end proves that the call resets
  // it when there is nothing to fix.
  Tag bsurf = kNullTag, fixed = 1;
  ASSERT_TRUE(SplineConvertSurfaceGeometry(kTorus.Create(), kTorus.box, false, false, 1e-6, bsurf));
  bool ok = false;
  ASSERT_TRUE(FixSurfSelfIntersections(bsurf, fixed, 1e-5, ok));
  EXPECT_TRUE(ok);
  EXPECT_EQ(fixed, kNullTag);
}

int DegreeOf(Tag bcurve) {
  int degree = 0;
  EXPECT_OK(ToQKApi::AskBCurveDegree(bcurve, degree));
  return degree;
}

// A cubic B-curve, or a B-surface over a saddle.
Tag Cubic() { return MakeBezierCurve(3, {0, 0, 0, 1, 1, 0, 2, -1, 0, 3, 0, 0}); }
// Two by two points make it linear both ways, and the one corner lifted by 0.2 keeps it from being
// flat.
Tag Saddle() { return MakeSplineSurface({{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0.2}}}); }

TEST(RepConstraints, ComeFromTheOptionsOrAskNothing) {
  // Null options leave each constraint off, but the mode passed beside them must still be kept.
  const RepConstraints none = MakeRepConstraints(nullptr, RepConstraints::kEnsureContinuity);
  EXPECT_FALSE(none.clamp || none.degree_bounded || none.weights_bounded);
  EXPECT_EQ(none.Mode(), RepConstraints::kEnsureContinuity);
  const Tag cubic = Cubic();
  EXPECT_EQ(ApplyRepConstraints(none, cubic), cubic);
  EXPECT_EQ(DegreeOf(cubic), 3);

  QMR_GEOM_rep_constraints_o_t options = QMR_GEOM_rep_constraints_o_default();
  // The bounds are an array of two, the lowest degree first and the highest second.
  options.degree_bounded = QK_LOGICAL_true;
  options.degree_bounds[0] = 5;
  options.degree_bounds[1] = 7;
  options.impose_clamping = 2;  // Not exactly true, so not set.
  const RepConstraints bounded = MakeRepConstraints(&options, RepConstraints::kKeepContinuity);
  EXPECT_TRUE(bounded.degree_bounded);
  EXPECT_FALSE(bounded.clamp);
  EXPECT_EQ(bounded.min_degree, 5);
  EXPECT_EQ(bounded.max_degree, 7);
}

TEST(RepConstraints, RaiseInPlaceAndLowerOnACopy) {
  ScopedOperation operation;
  RepConstraints constraints;
  constraints.degree_bounded = true;
  constraints.min_degree = 5, constraints.max_degree = 7;
  const Tag cubic = Cubic();
  // The cubic lies below the range of 5 to 7 and is raised just to the lower bound. The tag
  // returned is the one passed in, so the curve itself has changed.
  EXPECT_EQ(ApplyRepConstraints(constraints, cubic), cubic);
  EXPECT_EQ(DegreeOf(cubic), 5);

  const Tag saddle = Saddle();
  // Equal bounds force one degree: the saddle goes from 1 to 9, which gives the next step
  // something to lower.
  constraints.min_degree = constraints.max_degree = 9;
  ASSERT_EQ(ApplyRepConstraints(constraints, saddle), saddle);
  constraints.min_degree = 1, constraints.max_degree = 5;
  const Tag lowered = ApplyRepConstraints(constraints, saddle);
  ASSERT_NE(lowered, saddle);
  int u_degree = 0, v_degree = 0;
  ASSERT_OK(ToQKApi::AskBSurfDegrees(lowered, u_degree, v_degree));
  EXPECT_LE(std::max(u_degree, v_degree), 5);
  // The source must still have its degree of 9 after the lowering, so a caller who lowers a degree
  // has two surfaces to keep track of.
  ASSERT_OK(ToQKApi::AskBSurfDegrees(saddle, u_degree, v_degree));
  EXPECT_EQ(std::max(u_degree, v_degree), 9);
}

TEST(RepConstraints, LeaveOtherGeometryAlone) {
  ScopedOperation operation;
  RepConstraints constraints;
  // Each constraint is switched on, so the plane is returned because of its class and not for want
  // of something to apply.
  constraints.degree_bounded = constraints.clamp = constraints.weights_bounded = true;
  const Tag plane = MakePlane(FrameAt({}));
  EXPECT_EQ(ApplyRepConstraints(constraints, plane), plane);
}

}  // namespace
}  // namespace qmr
