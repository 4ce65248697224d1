// Edges get simpler curves back from the body simplification: their lines and circles where those
// were made B-curves, each running the way its edge did, and straight parameter curves where an
// SP-curve follows a line of its surface.
#include "tests/ops/simplify/simplify_calls.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/spline_forms.h"

namespace support {
namespace {

// Gives every edge a B-curve copy of its curve over the edge, every other one running against the
// edge.
void MakeEdgeCurvesBCurves(Tag body) {
  bool against = false;
  for (const Tag edge : EdgesOf(body)) {
    Tag curve = QK_ENTITY_null;
    QK_LOGICAL_t sense = QK_LOGICAL_true, exact = QK_LOGICAL_false;
    QK_INTERVAL_t range;
    ASSERT_OK(QK_EDGE_ask_geometry(edge, QK_LOGICAL_true, &curve, nullptr, nullptr, &range, &sense));
    Tag bcurve = QK_ENTITY_null;
    ASSERT_OK(QK_CURVE_make_bcurve(curve, range, QK_LOGICAL_false, QK_LOGICAL_false, 1e-9, &bcurve,
                                   &exact));
    if ((against = !against)) {
      Tag reversed = QK_ENTITY_null;
      ASSERT_OK(QK_CURVE_make_curve_reversed(bcurve, &reversed));
      ASSERT_OK(QK_ENTITY_delete(1, &bcurve));
      bcurve = reversed;
      sense = !sense;
    }
    SwapCurve(edge, bcurve, sense);
  }
}

TEST(BodySimplifyGeom, GivesEdgesTheirLinesAndCirclesBackRunningAsTheEdgesRun) {
  const Tag block = MakeDrilledBlock(0.01, 0.002);
  const int lines = CountEdgesOn(block, QK_CLASS_line);
  const int circles = CountEdgesOn(block, QK_CLASS_circle);
  const double volume = VolumeOf(block);
  ASSERT_GT(lines, 0);
  ASSERT_GT(circles, 0);
  MakeEdgeCurvesBCurves(block);
  ASSERT_EQ(CountEdgesOn(block, QK_CLASS_bcurve), lines + circles);
  ASSERT_THAT(FaultsOf(block), testing::IsEmpty());

  const Tags made = SimplifyBody(block);
  EXPECT_EQ(CountEdgesOn(block, QK_CLASS_line), lines);
  EXPECT_EQ(CountEdgesOn(block, QK_CLASS_circle), circles);
  EXPECT_EQ(CountEdgesOn(block, QK_CLASS_bcurve), 0);
  EXPECT_GE(made.size(), size_t(lines + circles));
  EXPECT_THAT(FaultsOf(block), testing::IsEmpty());
  EXPECT_NEAR(VolumeOf(block), volume, 1e-12);
}

// An edge of a block given an SP-curve whose parameter curve is a straight cubic along an iso line
// of one of its planes comes back on straight segments: its own curve or, where setting its
// precision to the new geometry has made it tolerant, those of its fins.
TEST(BodySimplifyGeom, StraightensTheParameterCurveOfAnEdgeAlongAnIsoLine) {
  const Tag block = MakeBlock(0.01);
  const double volume = VolumeOf(block);
  const Tag edge = EdgeNear(block, {0.005, 0, 0});
  const Tag plane = Ask(QK_FACE_ask_surf, FacesOf(edge).front());
  ASSERT_EQ(ClassOf(plane), QK_CLASS_plane);
  const Tags ends = VerticesOf(edge);
  QK_UV_t start, end;
  ASSERT_OK(QK_SURF_parameterise_vector(plane, PositionOf(ends.front()), &start));
  ASSERT_OK(QK_SURF_parameterise_vector(plane, PositionOf(ends.back()), &end));
  std::vector<double> vertices;
  for (const double share : {0.0, 1.0 / 3, 2.0 / 3, 1.0})
    vertices.insert(vertices.end(),
                    {std::lerp(start.u, end.u, share), std::lerp(start.v, end.v, share)});
  QK_SPCURVE_sf_t form{plane, MakeBezierCurve(2, vertices)};
  Tag spcurve = QK_ENTITY_null;
  ASSERT_OK(QK_SPCURVE_create(&form, &spcurve));
  SwapCurve(edge, spcurve);
  ASSERT_THAT(FaultsOf(block), testing::IsEmpty());

  SimplifyBody(block);
  ASSERT_TRUE(IsAlive(edge));
  EXPECT_FALSE(IsAlive(spcurve));
  Tags curves;
  if (const Tag own = Ask(QK_EDGE_ask_curve, edge)) {
    curves.push_back(own);
  } else {
    for (const Tag fin : FinsOf(edge)) curves.push_back(Ask(QK_FIN_ask_curve, fin));
  }
  ASSERT_FALSE(curves.empty());
  for (const Tag curve : curves) {
    QK_SPCURVE_sf_t on_plane;
    ASSERT_OK(QK_SPCURVE_ask(curve, &on_plane));
    EXPECT_EQ(ClassOf(on_plane.surf), QK_CLASS_plane);
    QK_BCURVE_sf_t uv;
    ASSERT_OK(QK_BCURVE_ask(on_plane.curve, &uv));
    EXPECT_EQ(uv.degree, 1);
    EXPECT_EQ(uv.n_vertices, 2);
    for (void* array : {static_cast<void*>(uv.vertices), static_cast<void*>(uv.knots),
                        static_cast<void*>(uv.multiplicities)})
      QK_MEMORY_free(array);
  }
  EXPECT_THAT(FaultsOf(block), testing::IsEmpty());
  EXPECT_NEAR(VolumeOf(block), volume, 1e-12);
}

}  // namespace
}  // namespace support
