#include <gmock/gmock.h>

#include "core/kernel/face/geometry.h"
#include "core/solver/attributes/solver_attributes.h"
#include "core/solver/evaluators/evaluator_runs.h"
#include "core/solver/relations/relation.h"
#include "core/solver/snapping/surface_snapping.h"
#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/inquiries.h"

namespace qmr {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr double kTolerance = 1e-4;
constexpr Vector3 kX{1, 0, 0}, kZ{0, 0, 1};

Tag Make(const AnalyticSurface& form) {
  const Tag surface = CreateSurface(form);
  EXPECT_NE(surface, kNullTag);
  return surface;
}
AnalyticSurface Form(Tag surface) { return AnalyticSurface::Ask(surface).value(); }
Tag Torus(double major, double minor) { return Make({QK_CLASS_torus, {}, kZ, kX, major, minor}); }
Tag Cylinder(const Vector3& axis, double radius) {
  return Make({QK_CLASS_cyl, {}, VectorUnit(axis), VectorPerpendicular(axis), radius});
}

TEST(DirectionSnapping, TurnsDirectionsOntoAxesAndOntoThoseMetBefore) {
  SetSolverTolerances(kTolerance, 0);
  const Vector3 skew = VectorUnit({1, 2, 3});
  const Tag near_z = Cylinder({1e-6, 0, 1}, 1);
  const Tag along_z = Cylinder(kZ, 1);
  const Tag first = Cylinder(skew, 1);
  const Tag second = Cylinder(skew + Vector3{1e-6, 0, 0}, 1);
  std::vector<Tag> snapped;
  EXPECT_EQ(SnapDirections(0, {near_z, along_z, first, second}, {}, snapped), 0);
  EXPECT_EQ(snapped[1], along_z);
  EXPECT_EQ(snapped[2], first);
  EXPECT_EQ(Form(snapped[0]).axis, kZ);
  EXPECT_LT(VectorLength(VectorCross(Form(snapped[3]).axis, skew)), 1e-15);

  // A reference surface keeps its direction, which the others then take.
  EXPECT_EQ(SnapDirections(0, {second, near_z, first}, {second, near_z}, snapped), 0);
  EXPECT_EQ(snapped[0], second);
  EXPECT_EQ(snapped[1], near_z);
  EXPECT_LT(VectorLength(VectorCross(Form(snapped[2]).axis, Form(second).axis)), 1e-15);
}

TEST(SizeSnapping, MatchesRadiiToThoseOfToriMetBefore) {
  SetSolverTolerances(kTolerance, 0);
  const Tag torus = Torus(10, 2), near_torus = Torus(10, 2.00001);
  const Tag inner = Cylinder(kZ, 8.00001), far = Cylinder(kZ, 8.1);
  std::vector<Tag> snapped;
  // The cylinder comes first, but the tori are met before it.
  ASSERT_TRUE(SnapSizes(0, {inner, far, torus, near_torus}, {}, snapped));
  EXPECT_EQ(snapped[1], far);
  EXPECT_EQ(snapped[2], torus);
  EXPECT_EQ(Form(snapped[0]).radius, 8);
  // Its minor radius 2 matches; its outer radius 12 then matches too, and the major stays 10.
  EXPECT_EQ(Form(snapped[3]).minor_radius, 2);
  EXPECT_EQ(Form(snapped[3]).radius, 10);

  // A reference takes nothing, but lends its radii.
  ASSERT_TRUE(SnapSizes(0, {inner, near_torus, torus}, {near_torus, inner}, snapped));
  EXPECT_EQ(snapped[0], inner);
  EXPECT_EQ(snapped[1], near_torus);
  EXPECT_EQ(Form(snapped[2]).minor_radius, 2.00001);
}

TEST(FaceSnapping, RecordsTheSnappedSurfacesClosedToLaterRuns) {
  SetSolverTolerances(kTolerance, 0);
  const Tag block = support::MakeBlock(10);
  const Tag top = support::FaceAt(block, {5, 5, 10});
  // The top face's surface is recorded on a plane a little off the z axis.
  const AnalyticSurface off_z{
      QK_CLASS_plane, {0, 0, 10}, VectorUnit({1e-6, 0, 1}), VectorUnit({1, 0, -1e-6})};
  const Tag tilted = Make(off_z);
  int owners = 0;
  ASolverSurfGroupAttrib(tilted).IncrementOwners(owners, 1);
  ASolverFaceSimpSurfAttrib(top).Set(tilted, true, kOwnSurface);

  std::set<Tag> changed;
  const std::vector<Tag> faces = support::FacesOf(block);
  ASSERT_TRUE(SnapFaceDirections(0, faces, {}, changed));
  EXPECT_THAT(changed, ElementsAre(top));
  Tag surface = kNullTag;
  bool sense = false;
  int state = -1;
  ASSERT_TRUE(ASolverFaceSimpSurfAttrib(top).Ask(surface, sense, &state));
  EXPECT_EQ(Form(surface).axis, kZ);
  EXPECT_TRUE(sense);
  EXPECT_EQ(state, kSnappedState);
  EXPECT_FALSE(support::IsAlive(tilted));

  // A reference face is never given another surface.
  changed.clear();
  ASolverFaceSimpSurfAttrib(top).Set(Make(off_z), true, kOwnSurface);
  ASSERT_TRUE(SnapFaceDirections(0, faces, {top}, changed));
  EXPECT_THAT(changed, IsEmpty());
  // Without a face there is no body to take new surfaces.
  EXPECT_FALSE(SnapFaceSizes(0, {}, {}, changed));
}

}  // namespace
}  // namespace qmr
