#include <gmock/gmock.h>

#include "core/kernel/face/geometry.h"
#include "core/kernel/forms.h"
#include "core/solver/attributes/solver_attributes.h"
#include "core/solver/healing/edge_accuracy_solver.h"
#include "core/solver/relations/relation.h"
#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

Tag SurfaceOf(Tag face) {
  Tag surface = kNullTag;
  EXPECT_EQ(ToQKApi::Face::AskSurf(face, surface), 0);
  return surface;
}

// Gives the face a copy of its surface under the frame, and makes its edges tolerant.
void Loosen(Tag face, const SurfaceFrame& frame) {
  Tag moved = kNullTag;
  ASSERT_TRUE(CreateAnalyticSurface(frame, SurfaceOf(face), moved));
  support::SwapSurface(face, moved, true);
  for (const Tag edge : support::EdgesOf(face)) support::ForcePrecision(edge, 1e-5);
}

TEST(EdgeAccuracySolver, SnapsDirectionsToTheAxes) {
  support::ScopedOperation operation;
  SetSolverTolerances(1e-5, 0);
  const Tag block = support::MakeBlock(10);
  const std::vector<Tag> faces = support::FacesOf(block);
  Loosen(faces[1], SurfaceFrame::Rotation({10, 5, 5}, {0, 1, 0}, 1e-7));
  const Tag exact = SurfaceOf(faces[0]);
  EXPECT_EQ(SnapBodyDirections(0, block), 0);
  EXPECT_EQ(AnalyticSurface::Ask(SurfaceOf(faces[1]))->axis, (Vector3{1, 0, 0}));
  EXPECT_EQ(SurfaceOf(faces[0]), exact);
}

TEST(EdgeAccuracySolver, MakesAFilletExactlyTangent) {
  support::ScopedOperation operation;
  SetSolverTolerances(1e-5, 0);
  const Tag block = support::MakeFilletedBlock(10, 2);
  const Tag round = support::FacesOf(block)[2];
  Loosen(round, SurfaceFrame::Translation({3e-7, 4e-7, 0}));
  EdgeAccuracySolver solver(block, 0);
  EXPECT_EQ(solver.Run(), 1);
  // The round touches both sides that it joins.
  const AnalyticSurface cylinder = *AnalyticSurface::Ask(SurfaceOf(round));
  for (const int side : {1, 3}) {
    const AnalyticSurface plane = *AnalyticSurface::Ask(SurfaceOf(support::FacesOf(block)[side]));
    EXPECT_NEAR(VectorDistance(plane.FootOnPlane(cylinder.location), cylinder.location), 2, 1e-9);
    EXPECT_LT(std::abs(VectorDot(plane.axis, cylinder.axis)), 1e-11);
  }
  EXPECT_EQ(DeleteAsolverEdgeAttribs(block), 0);
}

// A torus met first gives its minor, outer and inner radii; a bore nearly as wide as the outer one
// is made exactly as wide.
TEST(EdgeAccuracySolver, SnapsRadiiToThoseOfATorusMetFirst) {
  support::ScopedOperation operation;
  SetSolverTolerances(1e-6, 0);
  const Tag block = support::MakeDrilledBlock(40, 12.0000001);
  const std::vector<Tag> faces = support::FacesOf(block);
  const QK_TORUS_sf_t ring{
      .frame = {{20, 20, 0}, {0, 0, 1}, {1, 0, 0}}, .major_radius = 10, .minor_radius = 2};
  Tag torus = kNullTag;
  ASSERT_EQ(QK_TORUS_create(&ring, &torus), 0);
  support::SwapSurface(faces[0], torus, true);

  SnapBodySizes(0, block);
  EXPECT_EQ(SurfaceOf(faces[0]), torus);
  QK_CYL_sf_t bore{};
  ASSERT_EQ(QK_CYL_ask(SurfaceOf(faces.back()), &bore), 0);
  EXPECT_EQ(bore.radius, 12);
}

// Two faces across an edge on planes that coincide, facing apart, end up on one plane and keep
// facing as they did.
TEST(EdgeAccuracySolver, PutsFacesOnCoincidentPlanesOnOne) {
  support::ScopedOperation operation;
  SetSolverTolerances(1e-5, 0);
  const Tag sheet = support::MakeGridSheet(2, 1, 10);
  const std::vector<Tag> faces = support::FacesOf(sheet);
  Tag flipped = kNullTag;
  ASSERT_EQ(ToQKApi::CreatePlaneFromNormal({0, 0, 1e-9}, {0, 0, -1}, flipped), 0);
  support::SwapSurface(faces[1], flipped, false);

  EXPECT_EQ(UnifyCoincidentSurfaces(0, sheet), 0);
  EXPECT_EQ(SurfaceOf(faces[0]), SurfaceOf(faces[1]));
  for (const Tag face : faces) {
    bool positive = true;
    ASSERT_EQ(ToQKApi::Face::AskSenseIsPositive(face, positive), 0);
    const double up = AnalyticSurface::Ask(SurfaceOf(face))->axis.z;
    EXPECT_EQ(positive ? up : -up, 1);
  }
}

}  // namespace
}  // namespace qmr
