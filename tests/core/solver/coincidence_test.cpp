/*
 * Compares pairs of analytic surfaces for coincidence, over their whole extent or only within a
 * box, and projects samples of a box onto a surface. Small builders create the kernel surfaces,
 * Judge gathers the outputs of one comparison into a Verdict, and a table pairs surfaces with the
 * verdict expected. The solver tolerance is shared state that has to be set before the first
 * comparison.
 */
#include <gmock/gmock.h>

#include "core/solver/coincidence/surface_coincidence.h"
#include "core/solver/relations/relation.h"
#include "qdkernel.h"

namespace qmr {
namespace {

constexpr double kTolerance = 1e-4;
constexpr Vector3 kX{1, 0, 0}, kZ{0, 0, 1};

Tag Cyl(const Vector3& at, double r) {
  const QK_CYL_sf_t form{{at, kZ, kX}, r};
  Tag cylinder = kNullTag;
  EXPECT_EQ(QK_CYL_create(&form, &cylinder), 0);
  return cylinder;
}
// Of half angle 45 degrees.
Tag Cone(const Vector3& at, const Vector3& axis, double r = 1) {
  // r is the radius at the given location, and at 45 degrees it grows by 1 per unit along the
  // axis. Radius 1 at the origin and radius 3 at height 2 therefore describe one cone.
  const QK_CONE_sf_t form{{at, axis, kX}, r, kPi / 4};
  Tag cone = kNullTag;
  EXPECT_EQ(QK_CONE_create(&form, &cone), 0);
  return cone;
}
Tag Ball(const Vector3& at, double r) {
  const QK_SPHERE_sf_t form{{at, kZ, kX}, r};
  Tag sphere = kNullTag;
  EXPECT_EQ(QK_SPHERE_create(&form, &sphere), 0);
  return sphere;
}
Tag Plane(const Vector3& normal) {
  // The reference direction must be perpendicular to the normal, and kX is not for a tilted one
  // such as (0.6, 0, -0.8), so it is derived here.
  const QK_PLANE_sf_t form{{{}, normal, VectorPerpendicular(normal)}};
  Tag plane = kNullTag;
  EXPECT_EQ(QK_PLANE_create(&form, &plane), 0);
  return plane;
}
Tag Torus(const Vector3& at, double minor) {
  // The major radius is fixed at 3, so tori from this builder differ only in place and tube.
  const QK_TORUS_sf_t form{{at, kZ, kX}, 3, minor};
  Tag torus = kNullTag;
  EXPECT_EQ(QK_TORUS_create(&form, &torus), 0);
  return torus;
}

struct Verdict {
  bool coincide, exact, opposite;
  bool operator==(const Verdict&) const = default;
};
// GoogleTest finds this by argument lookup, so it has to stay in the namespace of Verdict.
// Coincident, exact and not opposite prints as 110.
void PrintTo(const Verdict& v, std::ostream* out) { *out << v.coincide << v.exact << v.opposite; }

Verdict Judge(Tag a, Tag b, const Box3* box, int version = 0) {
  CoincidenceResult result;
  bool exact = false;
  const bool coincide =
      AnalyticSurfaceCoincidence(version, a, b, result, exact, QK_CLASS_null, box);
  // opposite is reported even when the surfaces do not coincide: crossing planes whose normals
  // have the product -0.8 give false, false, true.
  return {coincide, exact, result.opposite};
}

TEST(SurfaceCoincidence, TellsSameSurfacesFromNearAndFarOnes) {
  // Radii 5e-5 apart are within this tolerance and count as near, while 0.01 apart is far.
  SetSolverTolerances(kTolerance, 0);
  const Box3 unit({-1, -1, 0.5}, {1, 1, 1.5});
  // Surrounds the top of a ball of radius 1000. A ball of radius 1000.5 centred 0.5 lower also
  // reaches z = 1000, and at the box's corners the two part by only about 1e-7. With radius 1000.6
  // the gap at the top is 0.1, well over the tolerance.
  const Box3 top({-0.5, -0.5, 999.9}, {0.5, 0.5, 1000.1});
  struct Case {
    const char* name;
    Tag a, b;
    const Box3* box;
    Verdict verdict;
    int version = 0;
  };
  const Case cases[] = {
      {"one cylinder", Cyl({}, 1), Cyl({0, 0, 3}, 1), nullptr, {true, true, false}},
      {"near radii", Cyl({}, 1), Cyl({}, 1.00005), nullptr, {true, false, false}},
      // Axes that agree exactly do not make radii that only nearly do exact.
      {"near radii in a box", Cyl({}, 1), Cyl({}, 1.00005), &unit, {true, false, false}},
      {"far radii in a box", Cyl({}, 1), Cyl({}, 1.01), &unit, {false, false, false}},
      {"one cone in a box", Cone({}, kZ), Cone({0, 0, 2}, kZ, 3), &unit, {true, true, false}},
      // Radii that agree everywhere do not make axes that only nearly do exact.
      {"near cone axes in a box",
       Cone({}, kZ),
       Cone({5e-5, 0, 0}, kZ),
       &unit,
       {true, false, false}},
      {"near cone axes", Cone({}, kZ), Cone({5e-5, 0, 0}, kZ), nullptr, {true, false, false}},
      {"opposite cones", Cone({}, kZ), Cone({0, 0, 2}, -kZ), nullptr, {false, false, false}},
      {"opposite planes", Plane(kZ), Plane(-kZ), nullptr, {true, true, true}},
      {"opposite planes in a box", Plane(kZ), Plane(-kZ), &unit, {true, true, true}},
      {"crossing planes in a box", Plane(kZ), Plane({0.6, 0, -0.8}), &unit, {false, false, true}},
      {"near tori", Torus({}, 1), Torus({0, 0, 5e-5}, 1), &unit, {true, false, false}},
      {"tori of two tubes", Torus({}, 1), Torus({}, 1.1), nullptr, {false, false, false}},
      {"one ball", Ball({}, 2), Ball({}, 2), nullptr, {true, true, false}},
      // Touching spheres that differ in radius but not within the box.
      {"balls alike at the top",
       Ball({}, 1000),
       Ball({0, 0, -0.5}, 1000.5),
       &top,
       {true, false, false}},
      {"balls alike at the top before",
       Ball({}, 1000),
       Ball({0, 0, -0.5}, 1000.5),
       &top,
       {false, false, false},
       150000},
      {"balls unlike at the top",
       Ball({}, 1000),
       Ball({0, 0, -0.5}, 1000.6),
       &top,
       {false, false, false}},
      {"different classes", Ball({}, 1), Cyl({}, 1), nullptr, {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Judge(c.a, c.b, c.box, c.version), c.verdict);
  }
}

TEST(SurfaceCoincidence, SamplesABoxOntoASurface) {
  // The point already in the list shows what the last argument does: true appends after it, so the
  // samples start at index 1, and false replaces it.
  std::vector<Vector3> points{{9, 9, 9}};
  const Box3 box({0, 0, -1}, {4, 2, 3});
  ASSERT_TRUE(ProjectBoxSamplesOnSurface(Plane(kZ), box, points, true));
  ASSERT_THAT(points, testing::SizeIs(kBoxSamples + 1));
  EXPECT_EQ(points[1], (Vector3{0, 0, 0}));
  // The last sample sits at three quarters of the extent, 0.75 * 4 = 3 and 0.75 * 2 = 1.5, and is
  // dropped onto the plane at z = 0.
  EXPECT_EQ(points[kBoxSamples], (Vector3{3, 1.5, 0}));
  // The far corner is the box's own, where adding the extent to the minimum would miss it.
  const Box3 uneven({-1.46, -0.22, -1}, {1.39, 0.89, 3});
  ASSERT_TRUE(ProjectBoxSamplesOnSurface(Plane(kZ), uneven, points, false));
  EXPECT_EQ(points[26], (Vector3{1.39, 0.89, 0}));
  // A failed projection empties the list, even when asked to append.
  EXPECT_FALSE(ProjectBoxSamplesOnSurface(kNullTag, box, points, true));
  EXPECT_THAT(points, testing::IsEmpty());
}

}  // namespace
}  // namespace qmr
