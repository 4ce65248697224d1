/*
 * Checks what two surfaces have in common: whole intersections, branches selected by limits, a
 * branch followed along a guide curve, and a point shared by three surfaces. Most cases go through
 * one helper, which reduces a result to a short string and measures how far each branch strays
 * from both surfaces. Every such case runs a second time with the surfaces swapped and moved, so
 * the answer may depend neither on the order nor on tidy coordinates. The sizes are picked so that
 * expected results can be worked out by hand.
 */
#include "qdkernel/geom/intersect/surface_surface.h"

#include <gtest/gtest.h>

#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"
#include "tests/qdkernel/intersect/shapes.h"

namespace qk {
namespace {

using namespace shapes;

// A sorted letter for each finding: point, line, circle, ellipse, and open or ring-shaped
// intersection curve; a capital where the surfaces are tangent.
std::string Summary(const SurfaceIntersection& found) {
  std::string summary(found.points.size(), '.');
  for (const Branch& branch : found.branches) {
    // The kinds from line to intersection curve must be consecutive and in the order of this
    // string, since the difference is used as an index.
    char letter = "lcei"[branch.curve->kind() - QK_CLASS_line];
    if (letter == 'i' && branch.curve->periodic()) letter = 'r';
    summary += branch.tangent ? static_cast<char>(std::toupper(letter)) : letter;
  }
  // Sorting makes the string independent of the order in which branches are found. Points come
  // first, then capitals, then small letters, so a tangent circle with a ring reads "Cr".
  std::ranges::sort(summary);
  return found.coincident ? "=" : summary;
}

double GreatestGap(const Branch& branch, const Surface& a, const Surface& b) {
  double gap = 0;
  // The gap is sampled at probe parameters along the branch, not bounded for the whole of it.
  for (const double t : ProbeParameters(*branch.curve, branch.interval, 13)) {
    const Vec3 point = branch.curve->Position(t);
    gap = std::max({gap, Nearest(a, point).distance, Nearest(b, point).distance});
  }
  return gap;
}

// A placement in which nothing is exact.
SurfacePtr Askew(const SurfacePtr& surface) {
  // The three axes of one frame form the rotation, so the surface is turned and shifted but keeps
  // its size and shape. Both surfaces of a case get the same placement and so keep their relation.
  const Frame frame = Frame::About({}, Normalised({1, 2, 3}));
  return AsSurface(surface->Transformed({{frame.ref, frame.y(), frame.axis}, {0.1, -0.2, 0.3}}));
}

struct Case {
  const char* name;
  SurfacePtr a, b;
  std::string summary;
};

void ExpectIntersections(const std::vector<Case>& cases) {
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    for (const auto& [a, b] : {std::pair(test.a, test.b), {Askew(test.b), Askew(test.a)}}) {
      // Declared outside the macro so that it is still there after a throw. The summary of the
      // empty result then fails as well, and the later cases still run.
      SurfaceIntersection found;
      EXPECT_NO_THROW(found = IntersectSurfaces(*a, *b));
      EXPECT_EQ(Summary(found), test.summary);
      for (const Branch& branch : found.branches) EXPECT_LE(GreatestGap(branch, *a, *b), 1e-8);
    }
  }
}

const SurfacePtr kCylinder = Make<Cylinder>({}, kZ, 0.01);
const SurfacePtr kCone = Make<Cone>({}, kZ, 0.0, kPi / 6);
const SurfacePtr kTorus = Make<Torus>({}, kZ, 0.03, 0.01);

TEST(IntersectSurfaces, GivesLinesAndConicsInClosedForm) {
  // Tangent cases rest on exact relations. The cone has a half angle of 30 degrees, so a ball
  // centred 0.02 up its axis touches it when the radius is 0.02 * sin 30 = 0.01. Cylinders of
  // radii 0.01 and 0.02 touch along a line when their axes are 0.03 apart. The cone has only the
  // nappe above its apex, so the plane at z = -0.1 finds nothing.
  ExpectIntersections({
      {"planes", Make<Plane>({}, kZ), Make<Plane>({1, 0, 0}, {1, 1, 1}), "l"},
      {"one plane", Make<Plane>({}, kZ), Make<Plane>({1, 0, 0}, -kZ), "="},
      {"along a cylinder", Make<Plane>({0.005, 0, 0}, kX), kCylinder, "ll"},
      {"touching it", Make<Plane>({0.01, 0, 0}, kX), kCylinder, "L"},
      {"aslant", Make<Plane>({0, 0, 1}, {1, 0, 2}), kCylinder, "e"},
      {"touching a sphere", Make<Plane>({0, 0, 1}, kZ), Make<Sphere>({}, kX, 1.0), "."},
      {"cone aslant", Make<Plane>({0, 0, 0.1}, {1, 0, 2}), kCone, "e"},
      {"its other nappe", Make<Plane>({0, 0, -0.1}, kZ), kCone, ""},
      {"through its apex", Make<Plane>({}, {5, 0, 1}), kCone, "ll"},
      {"touching it", Make<Plane>({}, {std::sqrt(3.0), 0, -1}), kCone, "L"},
      {"cones of one apex", Make<Cone>({}, {1, 0, 1}, 0.0, 0.5), kCone, "ll"},
      {"across a torus", Make<Plane>({0, 0, 0.004}, kZ), kTorus, "cc"},
      {"on top of it", Make<Plane>({0, 0, 0.01}, kZ), kTorus, "C"},
      {"through its axis", Make<Plane>({}, kY), kTorus, "cc"},
      {"through a lemon", Make<Plane>({}, kY), Make<Torus>({}, kZ, -0.01, 0.03), "cc"},
      {"parallel cylinders", Make<Cylinder>({0.03, 0, 0}, -kZ, 0.02), kCylinder, "L"},
      {"mitred cylinders", Make<Cylinder>({}, {1, 0, 1}, 0.01), kCylinder, "ee"},
      {"ball in a cone", Make<Sphere>({0, 0, 0.02}, kX, 0.01), kCone, "C"},
      {"spheres", Make<Sphere>({}, kX, 1.0), Make<Sphere>({1, 1, 0}, kZ, 1.0), "c"},
      {"ball in a tube", Make<Sphere>({0, 0.03, 0}, kX, 0.01), kTorus, "C"},
  });
}

TEST(IntersectSurfaces, MarchesEachBranchOnceAndWhole) {
  const SurfacePtr dome =
      std::make_shared<Spun>(Bezier({{0, 0, 1}, {0.5, 0, 1}, {1, 0, 0.5}, {1, 0, 0}}), Vec3{}, kZ);
  // The height of this profile is (1 - 2t) squared, which reaches 0 only at t = 0.5. The plane z =
  // 0 therefore touches the trough along one line without crossing it.
  const SurfacePtr trough =
      std::make_shared<Swept>(Bezier({{-1, 0, 1}, {0, 0, -1}, {1, 0, 1}}), kY);
  // The height is asked of the sheet itself, because a spline does not pass through its control
  // vertices. The tiny loop below depends on it: the ball dips just 1e-6 under the summit, and
  // even on a flat sheet that would cut a circle of radius about 0.0014.
  const double summit = Hills()->Position({0, 0}).z;
  // These cases strain the count of branches. At the narrow waist the two rings come within about
  // 2.8e-4 of each other and must not be joined. The plane with normal (1, 0, sqrt 8) leans so
  // that the sine is 0.01 / 0.03, touches the torus at two points and cuts it in two circles. The
  // plane x = 0.25 runs along a break between spans, since the 16 spans are 0.125 wide.
  ExpectIntersections({
      {"a bore through a pipe", Make<Cylinder>({0.001, 0, 0}, kY, 0.004), kCylinder, "rr"},
      {"a bite out of it", Make<Cylinder>({0.012, 0, 0}, {0, 2, 1}, 0.004), kCylinder, "r"},
      {"a narrow waist", Make<Cylinder>({}, kY, 0.01 - 1e-6), kCylinder, "rr"},
      {"crossed pipes touch", Make<Cylinder>({0.02, 0, 0}, kY, 0.01), kCylinder, "."},
      {"a figure of eight", Make<Sphere>({0.01, 0, 0}, kZ, 0.02), kCylinder, "r"},
      {"a hyperbola", Make<Plane>({0.01, 0, 0}, kX), kCone, "i"},
      {"bitangent circles", Make<Plane>({}, {1, 0, std::sqrt(8.0)}), kTorus, "cc"},
      {"a tube runs on", Make<Cylinder>({0.03, 0, 0}, kY, 0.01), kTorus, "Cr"},
      {"hill tops", Make<Plane>({0, 0, 0.07}, kZ), Hills(), "rrrrrrrrr"},
      {"a tiny loop", Make<Sphere>({0, 0, summit + 1 - 1e-6}, kZ, 1.0), Hills(), "r"},
      {"along a knot line", Make<Plane>({0.25, 0, 0}, kX), Hills(), "i"},
      {"along a side", Make<Plane>({1, 0, 0}, kX), Hills(), "i"},
      {"over a pole", Make<Plane>({}, {1, 2, 0}), dome, "i"},
      {"in a trough", Make<Plane>({}, kZ), trough, "I"},
      {"one sheet twice", Hills(), Hills(), "="},
  });
}

TEST(IntersectSurfaces, LimitsSelectBranchesWithoutClippingThem) {
  const SurfacePtr plane = Make<Plane>({0, 0, 0.07}, kZ), hills = Hills();
  // The box in u and v covers only a quarter of the middle ring, yet the whole ring must come
  // back, still periodic.
  const SurfaceIntersection middle =
      IntersectSurfaces(*hills, *plane, {.on_a = UvBox{{0, 0.3}, {0, 0.3}}});
  ASSERT_EQ(Summary(middle), "r");
  const Vec3 point = middle.branches[0].curve->Position(0.1);
  EXPECT_EQ(Summary(IntersectSurfaces(*hills, *plane, {Box3::Around(point, 1e-6)})), "r");

  const SurfacePtr across = Make<Plane>({}, kZ);
  // The plane z = 0 cuts the torus in circles of radii 0.04 and 0.02. The first box touches only
  // the outer one, and the second lies wholly inside the hole.
  EXPECT_EQ(Summary(IntersectSurfaces(*kTorus, *across, {Box3::Around({0.04, 0, 0}, 1e-6)})), "c");
  EXPECT_EQ(Summary(IntersectSurfaces(*kTorus, *across, {Box3::Around({}, 0.01)})), "");
}

TEST(IntersectAlong, FollowsTheGuideOrSaysWhyNot) {
  // The true curve leaves the plane of the ring by 0.01 - sqrt(0.01^2 - 0.001^2), about 5e-5. A
  // reach of 1e-5 is thus too small to follow the guide, and 1e-4 is enough.
  const SurfacePtr bore = Make<Cylinder>({}, kX, 0.001);
  const CurvePtr ring = Make<Circle>({0.01, 0, 0}, -kX, 0.001);
  EXPECT_EQ(IntersectAlong(*kCylinder, *bore, {*ring, kFullTurn, 1e-5}).outcome,
            GuidedBranch::Outcome::kOutOfReach);
  // The stretch 5 to 8 runs across the seam at 2 pi and must give an open curve, while the full
  // turn must give a periodic one.
  for (const Interval part : {kFullTurn, Interval{5, 8}}) {
    const GuidedBranch found = IntersectAlong(*kCylinder, *bore, {*ring, part, 1e-4});
    ASSERT_TRUE(found);
    const auto& [curve, interval, tangent] = found.branch;
    EXPECT_EQ(curve->periodic(), part == kFullTurn);
    EXPECT_LE(GreatestGap(found.branch, *kCylinder, *bore), 1e-8);
    // Comparing at the same fraction of both intervals also checks that the branch runs in the
    // direction of the guide.
    EXPECT_LE(Distance(curve->Position(interval.At(0.2)), ring->Position(part.At(0.2))), 1e-4);
  }

  // The sheet and the plane coincide, so the surfaces themselves single out no curve. The spline
  // guide is answered with kTangent, while the arc of a circle is accepted, though both guides lie
  // in the two surfaces.
  const SurfacePtr flat = Landscape(2, [](double, double) { return 0.0; });
  const SurfacePtr plane = Make<Plane>({}, kZ);
  const CurvePtr wave = Bezier({{0, 0, 0}, {0.1, 0.1, 0}, {0.2, -0.1, 0}, {0.3, 0, 0}});
  EXPECT_EQ(IntersectAlong(*flat, *plane, {*wave, {0, 1}, 1e-6}).outcome,
            GuidedBranch::Outcome::kTangent);
  EXPECT_TRUE(IntersectAlong(*flat, *plane, {*FlatCircle({}, 0.5), {1, 2}, 1e-6}));
}

TEST(FindCommonPoint, MeetsAllSurfacesAndSlidesNoFartherThanItMust) {
  const SurfacePtr top = Make<Plane>({0, 0, 0.1}, kZ), wall = Make<Plane>({0.006, 0, 0}, kX);
  const CommonPoint corner =
      FindCommonPoint(std::array{kCylinder.get(), top.get(), wall.get()}, {0.005, 0.007, 0.11});
  // At x = 0.006 on a cylinder of radius 0.01, y is 0.008 or -0.008. The start has y = 0.007, so
  // the nearer corner is the one with positive y.
  EXPECT_LE(Distance(corner.point, {0.006, 0.008, 0.1}), 1e-11);

  // The wall stands 2e-7 outside the cylinder, so no point lies on all three surfaces. The best
  // point is halfway, 1e-7 from each, and it must not slide far along the surfaces to get there.
  const SurfacePtr near_miss = Make<Plane>({0.01 + 2e-7, 0, 0}, kX);
  const CommonPoint between =
      FindCommonPoint(std::array{kCylinder.get(), top.get(), near_miss.get()}, {0.01, 1e-7, 0.11});
  EXPECT_NEAR(between.gap, 1e-7, 1e-9);
  EXPECT_LE(Distance(between.point, {0.01, 0, 0.1}), 1e-6);
}

}  // namespace
}  // namespace qk
