/*
 * Checks that repairing a vertex also mends the polylines that should end at it. One test shortens
 * the curves of whole edges, the other builds a sheet in which the curve of a single fin stops
 * short. Both confirm that the kernel finds faults, repair the vertex at the origin and expect the
 * faults to be gone.
 */
#include "core/algo/vertex/polyline_ends.h"

#include "core/algo/vertex/vertex_repair.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/forms.h"
#include "core/kernel/topol.h"
#include "qk/mesh.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

using namespace support;
using testing::IsEmpty;
using testing::Not;

Tag MakePolyline(const std::vector<Vector3>& positions) {
  Tag pline = kNullTag;
  EXPECT_OK(ToQKApi::CreatePolyline(positions, pline));
  return pline;
}

Tag WithoutOrigin(Tag pline) {
  std::vector<Vector3> positions;
  EXPECT_OK(ToQKApi::AskPline(pline, positions));
  // Dropping the points at the origin leaves a polyline that ends at its next point, a whole
  // segment away from the vertex.
  std::erase_if(positions, [](const Vector3& position) { return PointsCoincide(position, {}); });
  return MakePolyline(positions);
}

TEST(PolylineEnds, EdgesThatStopShortAreCutAfresh) {
  const ScopedOperation operation;
  const Tag block = MakeBlock(1);
  ASSERT_OK(
      ToQKApi::Topol::MakeFacetTopol({&block, 1}, 1e-3, false, 0, true, 0.25, true, 0.25, false));
  const Tag corner = VertexNear(block, {});
  // Each edge is damaged and mended before the next is touched, so the faults found belong to that
  // edge alone.
  for (const Tag edge : EdgesOf(corner)) {
    Tag pline;
    bool same_sense;
    ASSERT_OK(ToQKApi::Edge::AskOrientedCurve(edge, pline, same_sense));
    SwapCurve(edge, WithoutOrigin(pline), same_sense);
    ASSERT_THAT(FaultsOf(block), Not(IsEmpty()));
    EXPECT_TRUE(RepairEntityGeometry(corner, 1e-5));
    EXPECT_THAT(FaultsOf(block), IsEmpty());
    EXPECT_NEAR(LengthOf(edge), 1, 1e-12);
  }
  // The corner of a block that was not faceted gives the polyline repair nothing to do, and it
  // answers false.
  EXPECT_FALSE(RepairPolylineGeometryAtVertex(VerticesOf(MakeBlock(1))[0], 1e-5));
}

// A mesh above the x axis and a plane below. The mesh's fin on the axis misses the origin.
TEST(PolylineEnds, FinsBesideOrdinaryFacesAreCutAfresh) {
  const ScopedOperation operation;
  std::vector<QK_VECTOR_t> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25, 0, 0}};
  // Point 3 splits the side on the x axis, so the facets 0-3-2 and 3-1-2 give the mesh a boundary
  // through x = 0, 0.25 and 1.
  const int facets[] = {0, 3, 2, 3, 1, 2};
  const QK_MESH_sf_t form{4, points.data(), 2, facets};
  Tag mesh, spcurve;
  ASSERT_OK(QK_MESH_create(&form, &mesh));
  const Tag plane = MakePlane(FrameAt({}));
  ASSERT_OK(ToQKApi::Curve::MakeSingleSpcurve(MakeLine(points[1], points[0]), {0, 1}, plane, true,
                                              1e-7, spcurve));

  BodyBuilder builder;
  // The builder's vertex 3 is (0, -1, 0), a corner of the plane's face, and not `points[3]`, which
  // is a point of the mesh alone.
  for (const QK_VECTOR_t& corner : {points[0], points[1], points[2], {0, -1, 0}})
    builder.AddVertex(corner, 1e-6);
  const int axis = builder.AddEdge(0, 1, kNullTag, 1e-6),
            side = builder.AddEdge(2, 0, kNullTag, 1e-6);
  const int slope = builder.AddEdge(1, 2, MakePolyline({points[1], points[2]}));
  // The curve given for the axis starts at x = 0.25 instead of 0, which is the damage to be
  // mended.
  builder.AddFace(mesh, true,
                  {{{axis, true, MakePolyline({points[3], points[1]}), true},
                    BodyBuilder::Use(slope, true),
                    {side, true, MakePolyline({points[2], points[0]}), true}}});
  BodyBuilder::Loop below = builder.Through({1, 0, 3});
  below.front().curve = spcurve;
  builder.AddFace(plane, true, {below});
  const Tag sheet = builder.Build(false), corner = VertexNear(sheet, {});
  ASSERT_THAT(FaultsOf(sheet), Not(IsEmpty()));

  const std::string damaged = TextOf(sheet);
  // The refusal at 1e-7 must leave the text unchanged, so that the call at 1e-5 starts from the
  // same damage.
  EXPECT_FALSE(RepairEntityGeometry(corner, 1e-7));
  EXPECT_EQ(TextOf(sheet), damaged);
  EXPECT_TRUE(RepairEntityGeometry(corner, 1e-5));
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  EXPECT_THAT(Vector3(PositionOf(corner)), IsAt({}, 1e-8));
}

}  // namespace
}  // namespace qmr
