/*
 * Makes surfaces of known shape in the kernel, then checks what is read from them and what comes
 * out when one property is changed. Make turns a form into a kernel surface and Form reads one
 * back, so a changed surface is judged by what the kernel holds under its new tag, and kNullTag
 * means that none was made. The solver tolerances are shared state, set before the changes are
 * tried.
 */
#include <gmock/gmock.h>

#include "core/kernel/face/geometry.h"
#include "core/kernel/forms.h"
#include "core/solver/attributes/solver_attributes.h"
#include "core/solver/properties/surface_properties.h"
#include "core/solver/relations/relation.h"
#include "qdkernel.h"
#include "tests/support/builders.h"

namespace qmr {
namespace {

constexpr Vector3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

Tag Make(const AnalyticSurface& form) {
  const Tag surface = CreateSurface(form);
  EXPECT_NE(surface, kNullTag);
  return surface;
}
AnalyticSurface Form(Tag surface) { return AnalyticSurface::Ask(surface).value(); }

MATCHER_P(Near, expected, "") { return VectorDistance(arg, expected) < 1e-12; }

TEST(SurfaceProperties, ReadsAxesDirectionsAndSizes) {
  // After the two directions come the radius, the minor radius and the half angle.
  const Tag cone = Make({QK_CLASS_cone, {1, 2, 3}, kZ, kX, 2, 0, kPi / 6});
  const Tag torus = Make({QK_CLASS_torus, {}, kY, kZ, 5, 1});
  const Tag plane = Make({QK_CLASS_plane, {}, kZ, kX});
  Vector3 direction, point;
  EXPECT_TRUE(AskSurfaceAxis(0, cone, direction, point));
  EXPECT_THAT(point, Near(Vector3{1, 2, 3}));
  EXPECT_FALSE(AskSurfaceAxis(0, plane, direction, point));
  EXPECT_TRUE(AskSurfaceDirection(0, plane, direction));
  EXPECT_THAT(direction, Near(kZ));
  SurfaceSizes sizes;
  EXPECT_TRUE(AskSurfaceSizes(0, torus, sizes));
  // Sizes put a torus's minor radius first, the reverse of the form, which gives 5 and then 1.
  EXPECT_EQ(sizes.a, 1);
  EXPECT_EQ(sizes.b, 5);
  // A cone has a size at release 150000, the radius 2 at its location, but none at 160000 or at 0.
  EXPECT_FALSE(AskSurfaceSizes(0, cone, sizes));
  EXPECT_FALSE(AskSurfaceSizes(160000, cone, sizes));
  EXPECT_TRUE(AskSurfaceSizes(150000, cone, sizes));
  EXPECT_EQ(sizes.a, 2);
  EXPECT_FALSE(AskSurfaceSizes(0, plane, sizes));
}

TEST(SurfaceProperties, MakesSurfacesThatDifferInOneProperty) {
  SetSolverTolerances(1e-4, 0);
  const Tag plane = Make({QK_CLASS_plane, {}, kZ, kX});
  const Tag sphere = Make({QK_CLASS_sphere, {}, kZ, kX, 2});
  const Tag cylinder = Make({QK_CLASS_cyl, {}, kZ, kX, 1});
  const Tag torus = Make({QK_CLASS_torus, {}, kZ, kX, 5, 1});

  // Only the offset along the normal counts: {3, 4, 0} lies in the plane already, and {3, 4, 1}
  // lifts it by 1.
  EXPECT_THAT(Form(SetSurfaceLocation(0, plane, {3, 4, 0})).location, Near(Vector3{}));
  EXPECT_THAT(Form(SetSurfaceLocation(0, plane, {3, 4, 1})).location, Near(kZ));
  const AnalyticSurface moved = Form(SetSurfaceLocation(0, sphere, {1, 1, 1}));
  EXPECT_THAT(moved.location, Near(Vector3{1, 1, 1}));
  EXPECT_EQ(moved.radius, 2);
  EXPECT_THAT(Form(SetSurfaceLocation(0, cylinder, {1, 1, 7})).location, Near(Vector3{1, 1, 0}));

  // A reversed direction keeps the surface's orientation.
  const Vector3 tilted = VectorUnit({5e-5, 0, 1});
  EXPECT_THAT(Form(SetSurfaceDirection(0, plane, -tilted)).axis, Near(tilted));
  const AnalyticSurface kept = Form(SetSurfaceDirection(0, cylinder, tilted));
  EXPECT_THAT(kept.location, Near(Vector3{}));
  EXPECT_THAT(kept.axis, Near(tilted));
  // The old reference direction would fail here, as its product with the tilted axis is 5e-5.
  EXPECT_LT(std::abs(VectorDot(kept.axis, kept.ref_direction)), 1e-12);
  const Vector3 pivot{2, 0, 10};
  const AnalyticSurface turned = Form(SetSurfaceDirection(0, cylinder, tilted, pivot));
  // The axis turns about the pivot as one with it.
  EXPECT_NEAR(VectorDistance(turned.FootOnAxis(pivot), pivot), 2, 1e-9);
  // About the pivot, 2 away, a turn of 5e-5 shifts the foot by 1e-4; about the origin it would be
  // 5e-4.
  EXPECT_LT(VectorDistance(turned.FootOnAxis(pivot), Vector3{0, 0, 10}), 2e-4);

  EXPECT_EQ(SetSurfaceSize(0, cylinder, {1 + 1e-9, 0}), kNullTag);
  EXPECT_EQ(Form(SetSurfaceSize(0, cylinder, {1.5, 0})).radius, 1.5);
  // A size of zero leaves that radius as it is.
  const AnalyticSurface wider = Form(SetSurfaceSize(0, torus, {0, 5.5}));
  EXPECT_EQ(wider.radius, 5.5);
  EXPECT_EQ(wider.minor_radius, 1);
  const AnalyticSurface fatter = Form(SetSurfaceSize(0, torus, {1.5, 0}));
  EXPECT_EQ(fatter.radius, 5);
  EXPECT_EQ(fatter.minor_radius, 1.5);
  EXPECT_EQ(SetSurfaceSize(0, torus, {1, 5}), kNullTag);
  EXPECT_EQ(SetSurfaceSize(0, plane, {1, 0}), kNullTag);

  // Refitted in a box on one side, the cylinder stays where that side lies.
  const Box3 side({0.9, -0.2, 0}, {1.1, 0.2, 1});
  // The radius grows by 0.001, so the centre must go to -0.001 for the side to stay at x = 1.
  const AnalyticSurface refit = Form(SetSurfaceSize(0, cylinder, {1.001, 0}, &side));
  EXPECT_NEAR(refit.location.x, -0.001, 2e-5);
}

TEST(SurfaceProperties, AFaceWorksOnItsRecordedSurfaceOrItsOwn) {
  const Tag face = support::FacesOf(support::MakeBlock(10)).front();
  Tag own = kNullTag, surface = kNullTag;
  ASSERT_EQ(ToQKApi::Face::AskSurf(face, own), 0);
  bool sense = false, recorded = true;
  int state = -1;
  EXPECT_TRUE(AskFaceSolverSurface(face, surface, sense, recorded, &state));
  EXPECT_EQ(surface, own);
  EXPECT_FALSE(recorded);
  EXPECT_EQ(state, kOwnSurface);
  const Tag plane = Make({QK_CLASS_plane, {}, kZ, kX});
  ASSERT_TRUE(ASolverFaceSimpSurfAttrib(face).Set(plane, false, 5));
  EXPECT_TRUE(AskFaceSolverSurface(face, surface, sense, recorded, &state));
  EXPECT_EQ(surface, plane);
  EXPECT_FALSE(sense);
  EXPECT_TRUE(recorded);
  EXPECT_EQ(state, 5);
  // A null face also resets the outputs, so the false sense from the recorded plane does not
  // linger.
  EXPECT_FALSE(AskFaceSolverSurface(kNullTag, surface, sense, &state));
  EXPECT_EQ(surface, kNullTag);
  EXPECT_TRUE(sense);
  EXPECT_EQ(DeleteAttribRecordAttribs(ASolverFaceSimpSurfAttrib(face)), 0);

  int count = -1;
  ASolverSurfGroupAttrib(plane).IncrementOwners(count, 2);
  EXPECT_TRUE(SubtractSurfOwnersCount(count, plane, 3));
  EXPECT_EQ(count, 0);
  // This attribute is on the plane, so deleting the face's attributes is not relied on to remove
  // it.
  EXPECT_EQ(ASolverSurfGroupAttrib(plane).Delete(), 0);
}

}  // namespace
}  // namespace qmr
