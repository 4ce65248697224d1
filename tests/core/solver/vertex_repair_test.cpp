/*
 * Tries two repairs on the vertices of a block of side 10: growing an edge's end vertices until
 * they reach a replacement curve, and moving a displaced vertex back to where its edges cross.
 * Each test opens a ScopedOperation before it builds or changes a body. Results are judged by the
 * centre and radius read back from the model, besides the return value.
 */
#include <gmock/gmock.h>

#include "core/kernel/edge.h"
#include "core/kernel/forms.h"
#include "core/kernel/vertex.h"
#include "core/solver/rebuild/vertex_repair.h"
#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

struct Ball {
  Vector3 centre;
  double radius = 0;
};
Ball BallOf(Tag vertex) {
  Ball ball;
  EXPECT_EQ(ToQKApi::Vertex::AskPositionAndPrecision(vertex, ball.centre, ball.radius), 0);
  return ball;
}

// An edge of a block along x from (0, 0, 0), and a copy of its line moved along y by `offset`, in
// the plane of one of its faces.
struct ShiftedEdge {
  Tag edge = kNullTag, line = kNullTag;
  std::vector<Tag> vertices;
};
ShiftedEdge ShiftEdgeLine(double offset) {
  ShiftedEdge shifted;
  for (const Tag edge : support::EdgesOf(support::MakeBlock(10))) {
    const std::vector<Tag> ends = support::VerticesOf(edge);
    const Vector3 a = BallOf(ends[0]).centre, b = BallOf(ends[1]).centre;
    // Both ends must lie on the x axis with distances from the origin adding up to 10, as 0 + 10
    // do, whichever end comes first.
    if (VectorLength(a) + VectorLength(b) == 10 && a.y == 0 && b.y == 0 && a.z == 0 && b.z == 0) {
      shifted.edge = edge;
      shifted.vertices = ends;
    }
  }
  EXPECT_NE(shifted.edge, kNullTag);
  EXPECT_EQ(ToQKApi::CreateLine({0, offset, 0}, {1, 0, 0}, shifted.line), 0);
  return shifted;
}

TEST(VertexRepair, NeighboursGrowToMeetANewCurve) {
  support::ScopedOperation operation;
  const ShiftedEdge shifted = ShiftEdgeLine(5e-7);
  const double before = BallOf(shifted.vertices[0]).radius;
  std::set<Tag> changed;
  // The line lies 5e-7 away, beyond the limit of 1e-7, so the call refuses and must leave both
  // radii as they were.
  EXPECT_FALSE(FitNeighbourVerticesToCurve(0, shifted.edge, shifted.line, 1e-7, changed));
  for (const Tag vertex : shifted.vertices) EXPECT_EQ(BallOf(vertex).radius, before);

  ASSERT_TRUE(FitNeighbourVerticesToCurve(0, shifted.edge, shifted.line, 1e-5, changed));
  EXPECT_THAT(changed, testing::UnorderedElementsAreArray(shifted.vertices));
  for (const Tag vertex : shifted.vertices) {
    const Ball ball = BallOf(vertex);
    // The x of 0 or 10 picks the line's point level with this end of the edge.
    const Vector3 on_line{ball.centre.x < 5 ? 0.0 : 10.0, 5e-7, 0};
    EXPECT_LE(VectorDistance(ball.centre, on_line), ball.radius * (1 + 1e-9));
    // Growth stops near the 5e-7 needed, well short of the 1e-5 allowed.
    EXPECT_LT(ball.radius, 1e-6);
  }
}

TEST(VertexRepair, AVertexMovesToWhereItsEdgesCross) {
  support::ScopedOperation operation;
  const Tag block = support::MakeBlock(10);
  const Tag corner = support::VerticesOf(block).front();
  const Ball before = BallOf(corner);
  support::ShiftVertex(corner, {3e-7, 0, 0});
  EXPECT_EQ(RelocateVertexToEdgeCrossings(0, corner), 0);
  const Ball after = BallOf(corner);
  // The 3e-7 shift must be undone by moving, since the radius may not change.
  EXPECT_LT(VectorDistance(after.centre, before.centre), 1e-12);
  EXPECT_EQ(after.radius, before.radius);
}

}  // namespace
}  // namespace qmr
