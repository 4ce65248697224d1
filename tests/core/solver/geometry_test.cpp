/*
 * Checks which pairs of analytic surfaces count as meeting in simple curves, how a line is
 * projected onto a cylinder, and how a surface gives way to its moved image. The helpers fill
 * AnalyticSurface values directly, so the table of pairs needs no kernel entities. The later tests
 * create real tags and read the results back from the kernel, with zero as the answer for success.
 */
#include <gmock/gmock.h>

#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/solver/geometry/simple_intersection.h"
#include "qdkernel.h"
#include "tests/support/builders.h"

namespace qmr {
namespace {

constexpr Vector3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

// Any nonzero axis will do, as it is brought to unit length here and the reference direction is
// derived from it. Sizes that a class does not use stay zero.
AnalyticSurface Of(QK_CLASS_t kind, const Vector3& at, const Vector3& axis, double radius = 0,
                   double minor = 0, double angle = 0) {
  return {kind, at, VectorUnit(axis), VectorPerpendicular(axis), radius, minor, angle};
}
AnalyticSurface Plane(const Vector3& at, const Vector3& normal) {
  return Of(QK_CLASS_plane, at, normal);
}
AnalyticSurface Cyl(const Vector3& at, const Vector3& axis, double r) {
  return Of(QK_CLASS_cyl, at, axis, r);
}
// A cone whose apex is at the origin's side of `at`, a unit along -axis.
AnalyticSurface Cone(const Vector3& apex, const Vector3& axis, double angle) {
  // The surface is located one unit from the apex, where the radius equals the tangent of the half
  // angle: an angle of kPi / 4 gives radius 1 there.
  return Of(QK_CLASS_cone, apex + VectorUnit(axis), axis, std::tan(angle), 0, angle);
}
AnalyticSurface Ball(const Vector3& at, double r) { return Of(QK_CLASS_sphere, at, kZ, r); }
AnalyticSurface Torus(const Vector3& at, const Vector3& axis, double major, double minor) {
  return Of(QK_CLASS_torus, at, axis, major, minor);
}

TEST(SimpleIntersection, TellsLinesCirclesAndEllipsesFromHarderCurves) {
  // The tilted axis is a unit vector that rises out of the plane z = 0 by 0.001 radians, close to
  // lying in it but not parallel.
  const double off_square = kHalfPi - 0.001, quarter = kPi / 4;
  const Vector3 tilted{std::sin(off_square), 0, std::cos(off_square)};
  struct Case {
    const char* name;
    AnalyticSurface a, b;
    bool simple;
    // The table gives one plane across a cone twice: it is simple for version 0 and not for
    // 150000.
    int version = 0;
  };
  // Parallel planes count as simple though they share no curve, while coincident surfaces and
  // coaxial cylinders do not. The normal {1, 0, 1.0019} leans about 0.00095 radians away from the
  // 45 degrees at which the plane would run along the cone. The two tori of major radius 3 stand 6
  // apart, so their centre circles touch at {3, 0, 0}.
  const Case cases[] = {
      {"coplanar", Plane({}, kZ), Plane({1, 1, 0}, -kZ), false},
      {"parallel planes", Plane({}, kZ), Plane({0, 0, 1}, kZ), true},
      {"crossing planes", Plane({}, kZ), Plane({}, kX), true},
      {"cylinder along a plane", Plane({}, kZ), Cyl({}, kX, 1), true},
      {"cylinder nearly along a plane", Plane({}, kZ), Cyl({}, tilted, 1), false},
      {"cylinder through a plane", Plane({}, kZ), Cyl({}, kZ, 1), true},
      {"plane through a cone's apex", Plane({}, kX), Cone({}, kZ, quarter), true},
      {"plane across a cone", Plane({0, 0, 3}, {0.1, 0, 1}), Cone({}, kZ, quarter), true},
      {"plane across a cone before", Plane({0, 0, 3}, {0.1, 0, 1}), Cone({}, kZ, quarter), false,
       150000},
      {"plane nearly along a cone", Plane({0, 0, 3}, {1, 0, 1.0019}), Cone({}, kZ, quarter), false},
      {"plane through a torus's centre", Plane({}, kX), Torus({}, kZ, 3, 1), true},
      {"plane beside a torus's axis", Plane({1, 0, 0}, kX), Torus({}, kZ, 3, 1), false},
      {"coaxial cylinders", Cyl({}, kZ, 1), Cyl({0, 0, 5}, -kZ, 2), false},
      {"crossing cylinders of a radius", Cyl({}, kZ, 1), Cyl({}, kX, 1), true},
      {"crossing cylinders", Cyl({}, kZ, 1), Cyl({}, kX, 0.5), false},
      {"ball on an axis", Cyl({}, kZ, 1), Ball({0, 0, 4}, 2), true},
      {"ball off an axis", Cyl({}, kZ, 1), Ball({0, 0.5, 4}, 2), false},
      {"cone on a cylinder's axis", Cyl({}, kZ, 1), Cone({0, 0, 2}, kZ, quarter), true},
      {"pipe into an elbow", Cyl({3, 0, 0}, kY, 1), Torus({}, kZ, 3, 1), true},
      {"ball at an elbow's end", Ball({3, 0, 0}, 1), Torus({}, kZ, 3, 1), true},
      {"cones of one apex", Cone({}, kZ, quarter), Cone({}, kX, 0.3), true},
      {"coaxial cones", Cone({}, kZ, quarter), Cone({0, 0, 1}, kZ, 0.3), true},
      {"one torus twice", Torus({}, kZ, 3, 1), Torus({}, -kZ, 3, 1), false},
      {"coaxial tori", Torus({}, kZ, 3, 1), Torus({}, kZ, 3, 1.5), true},
      {"tori meeting tube to tube", Torus({}, kZ, 3, 1), Torus({6, 0, 0}, kZ, 3, 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MeetSimply(c.version, c.a, c.b), c.simple);
    // The answer must not depend on which surface comes first.
    EXPECT_EQ(MeetSimply(c.version, c.b, c.a), c.simple);
  }
}

TEST(SimpleIntersection, AsksTheFacesOfAnEdge) {
  for (const Tag body : {support::MakeBlock(10), support::MakeDrilledBlock(10, 2),
                         support::MakeFilletedBlock(10, 2), support::MakeTorus(5, 1)}) {
    for (const Tag edge : support::EdgesOf(body)) {
      EXPECT_TRUE(HasSimpleAnalyticIntersection(0, edge));
    }
  }
  // A null edge is answered with false.
  EXPECT_FALSE(HasSimpleAnalyticIntersection(0, kNullTag));
}

TEST(SimpleIntersection, ProjectsALineOntoACylinder) {
  Tag cylinder = kNullTag, line = kNullTag, plane = kNullTag;
  const QK_CYL_sf_t form{{{}, kZ, kX}, 1};
  ASSERT_EQ(QK_CYL_create(&form, &cylinder), 0);
  ASSERT_EQ(ToQKApi::CreatePlaneFromNormal({}, kZ, plane), 0);
  // The line is made anew for each call and starts at the first point with a unit direction, so
  // its parameter is a length and the interval ends at the distance between the points.
  const auto project = [&](const Vector3& from, const Vector3& to, std::vector<Tag>& curves) {
    EXPECT_EQ(ToQKApi::CreateLine(from, VectorUnit(to - from), line), 0);
    const double interval[2] = {0, VectorDistance(from, to)};
    return ProjectLineOnCylinder(cylinder, line, interval, 0, curves);
  };
  const auto class_of = [](Tag curve) {
    QK_CLASS_t kind = QK_CLASS_null;
    ToQKApi::AskClass(curve, kind);
    return kind;
  };
  std::vector<Tag> curves;
  // The three segments run slantwise, along the axis and across it. Each adds one curve to the
  // same vector, so the indices below follow this order.
  ASSERT_EQ(project({1.1, 0, 0}, {0, 1.1, 3}, curves), 0);
  ASSERT_EQ(project({1.1, 0, 0}, {1.1, 0, 3}, curves), 0);
  ASSERT_EQ(project({1.1, 0, 0}, {0, 1.1, 0}, curves), 0);
  ASSERT_THAT(curves, testing::SizeIs(3));
  EXPECT_EQ(class_of(curves[1]), QK_CLASS_line);
  EXPECT_EQ(class_of(curves[2]), QK_CLASS_circle);
  for (const Tag curve : curves) {
    for (const Vector3& end : {Vector3{1, 0, 0}, Vector3{0, 1, 0}}) {
      double distance = -1;
      // The second curve stays above {1, 0, 0}, so the other point is no end of it. The slanting
      // curve reaches its second end at height 3, hence the shift below.
      if (curve == curves[1] && end.y > 0) continue;
      ASSERT_EQ(ToQKApi::Geom::RangeVectorDistance(
                    curve, end + (curve == curves[0] && end.y > 0 ? Vector3{0, 0, 3} : Vector3{}),
                    distance),
                0);
      EXPECT_LT(distance, 1e-6);
    }
  }
  // This line runs straight away from the axis, so both its ends project to {1, 0, 1} and no curve
  // lies between them.
  EXPECT_EQ(project({1.1, 0, 1}, {2, 0, 1}, curves), kNoCurveBetweenEnds);
  const double interval[2] = {0, 1};
  EXPECT_EQ(ProjectLineOnCylinder(plane, line, interval, 0, curves), kNotLineOnCylinder);
  // Neither failed call has added a curve.
  EXPECT_THAT(curves, testing::SizeIs(3));
}

TEST(SimpleIntersection, ReplacesASurfaceByItsImage) {
  Tag sphere = kNullTag, kept = kNullTag;
  const QK_SPHERE_sf_t form{{{}, kZ, kX}, 1};
  ASSERT_EQ(QK_SPHERE_create(&form, &sphere), 0);
  const Tag old = sphere;
  ASSERT_EQ(ReplaceSurfaceByTransformed(sphere, SurfaceFrame::Translation(kY)), 0);
  EXPECT_NE(sphere, old);
  EXPECT_LT(VectorDistance(AnalyticSurface::Ask(sphere)->location, kY), 1e-15);
  QK_CLASS_t kind = QK_CLASS_null;
  // The replaced surface is gone: its old tag can no longer be asked for a class.
  EXPECT_NE(ToQKApi::AskClass(old, kind), 0);
  // A null surface has no image, and the tag passed in stays null.
  EXPECT_EQ(ReplaceSurfaceByTransformed(kept, SurfaceFrame::Translation(kY)), kNoSurfaceImage);
  EXPECT_EQ(kept, kNullTag);
}

}  // namespace
}  // namespace qmr
