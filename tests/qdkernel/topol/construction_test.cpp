/*
 * A table of ready-made bodies is checked for linkage, counts, type, size and faults, which also
 * vouches for the builders that other tests rely on. The remaining tests cover wires made from a
 * curve, descriptions that must be refused, and the ordered edges around the border of a sheet.
 */
#include <numbers>

#include "qk/attachment.h"
#include "qk/topology.h"
#include "tests/support/builders.h"
#include "tests/support/linkage.h"

namespace support {
namespace {

using std::numbers::pi;
using testing::IsEmpty;

struct Shape {
  const char* name;
  Tag (*make)();
  Counts counts;
  int type;
  double amount;  // the volume of a solid, the area of a sheet
};

// The amounts are worked out by hand. The frustum widens from radius 1 to 2 over a height of 1,
// giving pi / 3 * (1 + 2 + 4) = 7 pi / 3. The fillet takes 1 - pi / 4 off the section along a
// length of 4, so 64 - 4 + pi = 60 + pi remains. The 3 by 2 grid has 3 * 3 + 4 * 2 = 17 edges.
const Shape kShapes[] = {
    {"Block",
     [] {
       return MakeBlock(1, 2, 3, {4, 5, 6});
     },
     {6, 12, 8},
     QK_BODY_type_solid,
     6},
    {"Cylinder", [] { return MakeCylinder(1, 2); }, {3, 2, 0}, QK_BODY_type_solid, 2 * pi},
    {"Cone", [] { return MakeCone(0, 1, pi / 4); }, {2, 1, 1}, QK_BODY_type_solid, pi / 3},
    {"Frustum", [] { return MakeCone(1, 1, pi / 4); }, {3, 2, 0}, QK_BODY_type_solid, 7 * pi / 3},
    {"Sphere", [] { return MakeSphere(1); }, {1, 0, 0}, QK_BODY_type_solid, 4 * pi / 3},
    {"Torus", [] { return MakeTorus(2, 1); }, {1, 0, 0}, QK_BODY_type_solid, 4 * pi* pi},
    {"Drilled", [] { return MakeDrilledBlock(4, 1); }, {7, 14, 8}, QK_BODY_type_solid, 64 - 4 * pi},
    {"Filleted", [] { return MakeFilletedBlock(4, 1); }, {7, 15, 10}, QK_BODY_type_solid, 60 + pi},
    {"Rectangle", [] { return MakeRectangle(2, 3); }, {1, 4, 4}, QK_BODY_type_sheet, 6},
    {"Disc", [] { return MakeDisc(1); }, {1, 1, 0}, QK_BODY_type_sheet, pi},
    {"Grid", [] { return MakeGridSheet(3, 2, 1); }, {6, 17, 12}, QK_BODY_type_sheet, 6},
};

class Construction : public testing::TestWithParam<Shape> {};

TEST_P(Construction, GivesASoundBodyOfTheRightSize) {
  const Shape& shape = GetParam();
  const bool solid = shape.type == QK_BODY_type_solid;
  const Tag body = shape.make();
  EXPECT_TRUE(IsLinked(body));
  EXPECT_EQ(CountsOf(body), shape.counts);
  EXPECT_EQ(BodyTypeOf(body), shape.type);
  // A solid has the region outside it as well as its inside, each with a shell; a sheet only has
  // the region around it.
  EXPECT_EQ(RegionsOf(body).size(), solid ? 2 : 1);
  EXPECT_EQ(ShellsOf(body).size(), solid ? 2 : 1);
  EXPECT_NEAR(solid ? VolumeOf(body) : AreaOf(body), shape.amount, 1e-8);
  EXPECT_THAT(FaultsOf(body), IsEmpty());
}

// The shape's name becomes part of the test's name, so names in the table must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(, Construction, testing::ValuesIn(kShapes),
                         [](const auto& test) { return test.param.name; });

TEST(WireBody, TakesTheCurveAndStartsAtTheLowEnd) {
  const Tag circle = MakeCircle(FrameAt({}), 1);
  Tag wire = 0;
  // The interval passes the circle's seam at 2 pi. Its low end, 1.5 pi, lies at y = -1, and its
  // length on the unit circle is pi.
  ASSERT_OK(QK_CURVE_make_wire_body(circle, {1.5 * pi, 2.5 * pi}, &wire));
  EXPECT_TRUE(IsLinked(wire));
  EXPECT_EQ(BodyTypeOf(wire), QK_BODY_type_wire);
  EXPECT_EQ(Ask(QK_CURVE_ask_edges, circle), EdgesOf(wire));
  EXPECT_NEAR(PositionOf(VerticesOf(EdgesOf(wire)[0])[0]).y, -1, 1e-12);
  EXPECT_NEAR(LengthOf(wire), pi, 1e-9);
  EXPECT_THAT(FaultsOf(wire), IsEmpty());
  // The wire now owns the circle, so a second wire cannot take it, although the interval is valid.
  EXPECT_EQ(QK_CURVE_make_wire_body(circle, {0, 1}, &wire), QK_ERROR_has_parent);
}

TEST(Description, RefusesLoopsThatDoNotCloseAndIndicesThatNameNothing) {
  const QK_VERTEX_description_t vertices[] = {{MakePoint({}), 0}, {0, 0}};
  const QK_EDGE_description_t edge{0, 1, 0, true, 0};
  // Index 0 names the only edge, which runs between two different vertices and cannot close a loop
  // alone; 1 is just past the list and -1 is before it.
  for (const int index : {0, 1, -1}) {
    const QK_FIN_description_t fin = BodyBuilder::Use(index, true);
    const QK_LOOP_description_t loop{1, &fin, QK_BODY_no_vertex};
    const QK_FACE_description_t face{0, true, 1, &loop};
    const QK_BODY_description_t description{false, 2, vertices, 1, &edge, 1, &face};
    Tag body = 0;
    EXPECT_EQ(QK_BODY_create_from_description(&description, &body), QK_ERROR_bad_value);
    // A refused description must not claim the point, which the next round uses again.
    EXPECT_EQ(Ask(QK_POINT_ask_part, vertices[0].point), 0);
  }
}

TEST(Boundaries, AreOneListForEachHoleInOrderAlongIt) {
  const Tag sheet = MakeGridSheet(2, 2, 1);
  const std::vector<QK_BODY_boundary_t> boundaries = Ask(QK_BODY_find_laminar_edges, sheet);
  ASSERT_EQ(boundaries.size(), 1);
  const Tags edges = Take(boundaries[0].n_edges, boundaries[0].edges);
  // The grid has 12 edges, of which the 4 inner ones have a face on both sides, leaving 8 on the
  // border.
  ASSERT_EQ(edges.size(), 8);
  for (std::size_t i = 1; i < edges.size(); ++i) {
    // A border edge has one fin, and following the fins gives the direction: each must end where
    // the next one starts.
    EXPECT_EQ(VerticesOf(FinsOf(edges[i - 1])[0])[1], VerticesOf(FinsOf(edges[i])[0])[0]);
  }
  EXPECT_THAT(Ask(QK_BODY_find_laminar_edges, MakeBlock(1)), IsEmpty());
}

}  // namespace
}  // namespace support
