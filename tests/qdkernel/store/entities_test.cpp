/*
 * Checks copying, deleting and the numbering of entities, mainly by what is left afterwards.
 * Copies must stand on their own once the source is gone, and deletion must take dependent
 * geometry along without pulling away anything still in use. Leaks and side effects show up by
 * comparing the session's entity count or the transmitted text before and after.
 */
#include "qdkernel/entry/entry.h"
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/topol/course.h"
#include "tests/qdkernel/store/fixtures.h"
#include "tests/support/linkage.h"

namespace support {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Builds the curve from the kernel's own classes instead of through a C call, so it has to open a
// transaction itself and keep it.
Tag MakeSpCurveOn(Tag surface) {
  qk::Transaction transaction;
  const auto curve = qk::CurveEntity::Create(std::make_shared<const qk::SpCurve>(
      qk::SurfaceEntity(surface).shared(), qk::MakeUvSegment({0, 0}, {0.01, 0})));
  transaction.Keep();
  return curve.tag();
}

// For a curve on a surface, index 0 is the surface and index 1 the curve in its parameter space.
Tag DependentOf(Tag geom, int index) { return qk::ShapeEntity(geom).dependents().at(index).tag(); }

TEST(Copying, ABodyKeepsIdentifiersAttributesAndGroups) {
  const Tag block = MakeBlock(0.01);
  const Tag edge = EulerSplit(EdgesOf(block)[0]);
  Label(edge, DefineLabel("label", QK_ATTRIB_class_working), 7);
  MakeGroup(block, {edge});

  // Tags differ between a body and its copy, but identifiers are carried over, so the edge's
  // identifier finds its twin.
  const Tag copy = Ask(QK_ENTITY_copy, block);
  Tag twin = 0;
  ASSERT_OK(QK_PART_find_entity_by_ident(copy, QK_CLASS_edge, Ask(QK_ENTITY_ask_identifier, edge),
                                         &twin));
  // With the source gone, anything the copy still shared with it would now show up as a broken
  // link or a lost label.
  ASSERT_OK(Delete(block));
  EXPECT_TRUE(IsLinked(copy));
  EXPECT_THAT(LabelsOf(twin), ElementsAre(7));
  EXPECT_THAT(Ask(QK_GROUP_ask_entities, Ask(QK_PART_ask_groups, copy).at(0)), ElementsAre(twin));
  ASSERT_OK(Delete(copy));
  EXPECT_EQ(SessionCounts().n_entities, 0);
}

TEST(Copying, AnEdgeStandsFreeAndCanBeSplit) {
  const Tag block = MakeBlock(0.01);
  const std::string text = TextOf(block);
  const int n_entities = SessionCounts().n_entities;

  const Tag copy = Ask(QK_ENTITY_copy, EdgesOf(block)[0]);
  Tag vertex = 0, half = 0;
  ASSERT_OK(QK_EDGE_imprint_point(copy, MakePoint(MiddleOf(copy)), &vertex, &half));
  EXPECT_NEAR(LengthOf(half), 0.005, 1e-12);
  EXPECT_THAT(FacesOf(copy), IsEmpty());
  // A free edge is not a body, so the partition goes on listing just the block.
  EXPECT_THAT(Ask(QK_PARTITION_ask_bodies, CurrentPartition()), ElementsAre(block));

  ASSERT_OK(Delete(copy));
  ASSERT_OK(Delete(half));
  EXPECT_EQ(SessionCounts().n_entities, n_entities);
  EXPECT_EQ(TextOf(block), text);
}

TEST(Deleting, GeometryTakesItsCurvesAlongButNeverASurface) {
  const Tag plane = MakePlane(FrameAt({}));
  const Tag curve = MakeSpCurveOn(plane);
  const Tag copy = Ask(QK_ENTITY_copy, curve);
  const Tags uv_curves{DependentOf(curve, 1), DependentOf(copy, 1)};
  EXPECT_EQ(DependentOf(copy, 0), plane);
  // Both the curve and its copy still rest on the plane.
  EXPECT_EQ(Delete(plane), QK_ERROR_still_in_use);

  ASSERT_OK(Delete(curve));
  EXPECT_FALSE(IsAlive(uv_curves[0]));
  // Deletes the curve alone, unlike the ordinary delete above, so its parameter curve stays alive.
  ASSERT_OK(QK_GEOM_delete_single(copy));
  EXPECT_TRUE(IsAlive(uv_curves[1]));

  // The plane comes before the curve that uses it. The list must be judged as a whole, since one
  // by one the plane would be refused.
  const Tags user_last{plane, MakeSpCurveOn(plane)};
  EXPECT_OK(QK_ENTITY_delete(2, user_last.data()));
}

TEST(Deleting, ABodySparesWhatGeometryOutsideItRestsOn) {
  const Tag block = MakeBlock(0.01);
  const Tag surface = Ask(QK_FACE_ask_surf, FacesOf(block)[0]);
  const Tag curve = MakeSpCurveOn(surface);

  const Tag scratch = MakeDisc(0.01);
  const Tag added = Ask(QK_ENTITY_copy, curve);
  ASSERT_OK(QK_PART_add_geoms(scratch, 1, &added));
  EXPECT_THAT(Ask(QK_PART_ask_construction_curves, scratch), ElementsAre(added));
  // The scratch part holds a curve whose surface belongs to the block, and must still be readable
  // by itself.
  EXPECT_EQ(ReceiveText(TextOf(scratch)).size(), 1);
  ASSERT_OK(Delete(scratch));
  EXPECT_FALSE(IsAlive(added));
  EXPECT_EQ(Ask(QK_SURF_ask_part, surface), block);

  ASSERT_OK(Delete(block));
  // The surface outlives its block because `curve` still needs it, but it no longer belongs to a
  // part.
  EXPECT_EQ(Ask(QK_SURF_ask_part, surface), 0);
}

TEST(Identifiers, StayUniqueAfterReceivingAndAreRectifiedWhenNot) {
  const std::string text = TextOf(MakeBlock(0.01));
  // A fresh session remembers no earlier numbering, so identifiers handed out by the split below
  // must steer clear of those that came with the text.
  ASSERT_OK(QK_SESSION_stop());
  ASSERT_OK(QK_SESSION_start(nullptr));
  const Tag block = ReceiveText(text).at(0);
  const Tags edges = EdgesOf(block);
  EulerSplit(edges[0]);

  qk::Transaction damage;
  // Writes a duplicate straight into the store. Just one edge of the pair is renumbered, so the
  // other keeps the identifier by which it may be known.
  qk::store.Edit(edges[2]).identifier = qk::Entity(edges[1]).identifier();
  damage.Keep();
  int count = 0;
  Tag* changed = nullptr;
  ASSERT_OK(QK_PART_rectify_identifiers(block, &count, &changed, nullptr, nullptr));
  EXPECT_THAT(Take(count, changed), ElementsAre(edges[2]));
  EXPECT_NE(Ask(QK_ENTITY_ask_identifier, edges[1]), Ask(QK_ENTITY_ask_identifier, edges[2]));
}

}  // namespace
}  // namespace support
