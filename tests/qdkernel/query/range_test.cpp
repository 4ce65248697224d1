/*
 * Checks nearest-distance queries from topology to points, to other topology and to plain
 * geometry, on small shapes whose answers can be worked out by hand. The tests build their shapes,
 * make the calls and compare what comes back, such as the distance, the entity, the part of it
 * that is nearest, the position or the parameters. A null part means that the nearest point
 * belongs to the entity itself and not to a smaller piece of its boundary.
 */
#include "qk/topol_range.h"
#include "tests/qdkernel/query/sheets.h"
#include "tests/support/builders.h"

namespace qk {
namespace {

using support::EdgeNear;
using support::FacesOf;
using support::VertexNear;

TEST(TopolRange, NamesThePartOfAFaceThatIsNearest) {
  const Tag block = support::MakeDrilledBlock(1, 0.25);
  const Tag top = support::FaceAt(block, {0.1, 0.1, 1});
  // The hole has radius 0.25 about (0.5, 0.5), so a point 0.05 off its axis is 0.2 from the rim,
  // the face's second loop. The point straight above the side y = 0 expects the edge, although its
  // foot lies on the face's plane too.
  const struct {
    QK_VECTOR_t from;
    double distance;
    Tag part;
  } cases[] = {
      {{0.1, 0.1, 1.5}, 0.5, kNullTag},
      {{0.5, 0.55, 1}, 0.2, Face(top).loops()[1].first_fin().edge().tag()},
      {{0.5, -0.3, 1.4}, 0.5, EdgeNear(top, {0.5, 0, 1})},
      {{0.5, 0, 1.5}, 0.5, EdgeNear(top, {0.5, 0, 1})},
      {{-0.3, -0.4, 1}, 0.5, VertexNear(top, {0, 0, 1})},
  };
  for (const auto& [from, distance, part] : cases) {
    int status = 0;
    QK_range_1_r_t range{};
    ASSERT_OK(QK_TOPOL_range_vector(top, from, nullptr, &status, &range));
    EXPECT_EQ(status, QK_range_found);
    EXPECT_NEAR(range.distance, distance, 1e-12);
    EXPECT_EQ(range.end.entity, top);
    EXPECT_EQ(range.end.sub_entity, part);
    const Vec2 uv{range.end.parameters[0], range.end.parameters[1]};
    EXPECT_LT(Distance(Face(top).surface().value().Position(uv), FromApi(range.end.position)),
              1e-12);
  }
}

TEST(TopolRange, SearchesAListUpToItsBound) {
  const support::Tags fins = support::FinsOf(support::MakeRectangle(1, 1));
  QK_TOPOL_range_array_vector_o_t options = QK_TOPOL_range_array_vector_o_default();
  options.limits.have_upper = QK_LOGICAL_true;
  // The point is 0.1 from the side x = 1, so a bound of 0.11 admits it and one of 0.09 does not.
  // The end is read only after a find.
  for (const auto& [bound, expected] :
       {std::pair(0.11, QK_range_found), std::pair(0.09, QK_range_above_upper)}) {
    options.limits.upper = bound;
    int status = 0;
    QK_range_1_r_t range{};
    ASSERT_OK(
        QK_TOPOL_range_array_vector(4, fins.data(), {0.9, 0.5, 0}, &options, &status, &range));
    EXPECT_EQ(status, expected);
    if (status != QK_range_found) continue;
    EXPECT_EQ(Fin(range.end.entity).edge().tag(), EdgeNear(Fin(fins[0]).face().tag(), {1, 0.5, 0}));
  }
}

TEST(TopolRange, FindsTheNearestPointsOfTwoEntities) {
  const Tag block = support::MakeBlock(1);
  const Tag along_x = EdgeNear(block, {0.5, 0, 0});
  const Tag ball = support::MakeSphere(0.5, {0.3, 0.4, 2});
  // The first two edges meet at (1, 0, 0), hence distance 0 and that vertex as the part. The
  // ball's lowest point is at z = 2 - 0.5 = 1.5, which is 0.5 above the block's top: asked of the
  // top face this names no part, asked of the whole block it names that face.
  const struct {
    Tag first, second;
    double distance;
    Tag first_part;
  } cases[] = {
      {along_x, EdgeNear(block, {1, 0.5, 0}), 0, VertexNear(block, {1, 0, 0})},
      {along_x, MakeWire(Segment({0.3, -1, -0.2}, {0.3, 1, -0.2})).tag(), 0.2, kNullTag},
      {VertexNear(block, {0, 0, 0}), VertexNear(block, {0, 1, 0}), 1, kNullTag},
      {FacesOf(block)[5], FacesOf(ball)[0], 0.5, kNullTag},
      {block, ball, 0.5, FacesOf(block)[5]},
  };
  for (const auto& [first, second, distance, first_part] : cases) {
    int status = 0;
    QK_range_2_r_t range{};
    ASSERT_OK(QK_TOPOL_range(first, second, nullptr, &status, &range));
    EXPECT_NEAR(range.distance, distance, 1e-10);
    EXPECT_EQ(range.ends[0].entity, first);
    EXPECT_EQ(range.ends[0].sub_entity, first_part);
    EXPECT_EQ(range.ends[1].entity, second);
  }
}

TEST(TopolRange, GivesTheParameterOnGeometry) {
  const Tag rim = support::EdgesOf(support::MakeDisc(1, {0, 0, 0.7}))[0];
  int status = 0;
  QK_range_2_r_t range{};
  const Tag line = support::MakeLine({1.5, 0, 0}, {1.5, 0, 1});
  ASSERT_OK(QK_TOPOL_range_geom_array(1, &rim, 1, &line, nullptr, &status, &range));
  EXPECT_NEAR(range.distance, 0.5, 1e-12);
  // The line starts at z = 0 and its parameter is a length, so the rim's height is the answer.
  // Near the minimum an error e in the parameter changes the distance by only about e squared, so
  // the parameter gets the looser tolerance.
  EXPECT_NEAR(range.ends[1].parameters[0], 0.7, 1e-9);

  ASSERT_OK(QK_TOPOL_range_geom(rim, support::MakePoint({0, 3, 0.7}), nullptr, &status, &range));
  EXPECT_LT(Distance(FromApi(range.ends[0].position), {0, 1, 0.7}), 1e-12);
}

}  // namespace
}  // namespace qk
