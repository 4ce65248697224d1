/*
 * Checks how attributes and groups behave when the entities that carry them are split, merged,
 * moved or deleted. Labels with one integer, built by the helpers in fixtures.h, make it visible
 * which attributes survive, since each value is traced from where it was set. Groups are tested
 * along with them because they too must follow the life of their members.
 */
#include "qdkernel/entry/entry.h"
#include "qdkernel/topol/ownership.h"
#include "tests/qdkernel/store/fixtures.h"

namespace support {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(Attributes, FollowSplitsAndMergesByTheirClass) {
  const Tag working = DefineLabel("working", QK_ATTRIB_class_working);
  const Tag inherited = DefineLabel("inherited", QK_ATTRIB_class_inherited);
  const Tag edge = EdgesOf(MakeBlock(0.01))[0];
  Label(edge, working, 1);
  Label(edge, inherited, 2);
  Tag second = 0;
  EXPECT_EQ(QK_ATTRIB_create_empty(edge, working, &second), QK_ERROR_existing_attrib);

  const Tag piece = EulerSplit(edge);
  // The working label 1 stays behind on the edge; the inherited label 2 is copied to the new
  // piece.
  EXPECT_THAT(LabelsOf(piece), ElementsAre(2));

  const Tag lost = Label(piece, working, 3);
  Label(piece, inherited, 4);
  ASSERT_OK(QK_VERTEX_euler_merge_edges(VerticesOf(piece)[0], edge));
  // The edge keeps its own 1 and 2 and gains the piece's inherited 2 and 4. The piece's working
  // label 3 dies with it.
  EXPECT_THAT(LabelsOf(edge), ElementsAre(1, 2, 2, 4));
  EXPECT_FALSE(IsAlive(lost));
}

TEST(Attributes, HaveTypedFieldsOfAnyLength) {
  const QK_CLASS_t owner = QK_CLASS_face;
  const int types[] = {QK_ATTRIB_field_coordinate, QK_ATTRIB_field_string};
  const char* const names[] = {"points", "note"};
  // Owners are limited to faces, so the block itself is refused further down.
  const QK_ATTDEF_sf_2_t form{"probe", QK_ATTRIB_class_multiple, 1, &owner, 2, types, 0, names};
  Tag attdef = 0, attrib = 0;
  ASSERT_OK(QK_ATTDEF_create_2(&form, &attdef));
  EXPECT_EQ(QK_ATTDEF_create_2(&form, &attdef), QK_ERROR_name_in_use);
  const Tag block = MakeBlock(0.01);
  EXPECT_EQ(QK_ATTRIB_create_empty(block, attdef, &attrib), QK_ERROR_wrong_class);
  ASSERT_OK(QK_ATTRIB_create_empty(FacesOf(block)[0], attdef, &attrib));

  // Starts at -1 so that the 0 expected for an unset field can be told from a count that was not
  // written.
  int count = -1;
  char* note = nullptr;
  QK_VECTOR_t* points = nullptr;
  ASSERT_OK(QK_ATTRIB_ask_named_vectors(attrib, "points", &count, &points));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(QK_ATTRIB_set_ints(attrib, 0, 1, &count), QK_ERROR_wrong_field_type);
  // The form has two fields, numbered 0 and 1, so 2 is out of range.
  EXPECT_EQ(QK_ATTRIB_set_string(attrib, 2, ""), QK_ERROR_bad_value);

  const QK_VECTOR_t given[] = {{1, 0, 0}, {2, 0, 0}};
  ASSERT_OK(QK_ATTRIB_set_vectors(attrib, 0, 2, given));
  ASSERT_OK(QK_ATTRIB_set_string(attrib, 1, "kept"));
  ASSERT_OK(qk::Entry("QK_move", [&] {
    qk::TransformAttributes(qk::Body(block), {.translation = {10, 0, 0}});
  }));
  ASSERT_OK(QK_ATTRIB_ask_named_vectors(attrib, "points", &count, &points));
  // The second point had x = 2 and moves with the body by 10. The string beside it has nothing to
  // transform and stays as it was.
  EXPECT_EQ(Take(count, points).at(1).x, 12);
  ASSERT_OK(QK_ATTRIB_ask_string(attrib, 1, &note));
  EXPECT_STREQ(note, "kept");
  QK_MEMORY_free(note);
}

TEST(Attributes, AreFoundAndDeletedPartByPart) {
  const Tag label = DefineLabel("label", QK_ATTRIB_class_multiple);
  const Tag block = MakeBlock(0.01);
  const Tags faces = FacesOf(block);
  const Tag stranger = MakeBlock(0.01);
  Label(faces[1], label, 5);
  Label(faces[2], label, 6);
  Label(stranger, label, 5);

  const auto is_five = [](const char*, int, const int* ints, void*) -> QK_LOGICAL_t {
    return ints[0] == 5;
  };
  const QK_PART_ask_attribs_cb_o_t options{1, label, QK_LOGICAL_false, QK_LOGICAL_true};
  int count = 0;
  Tag* found = nullptr;
  ASSERT_OK(QK_PART_ask_attribs_cb(block, is_five, nullptr, &options, &count, nullptr, &found));
  // The search answers with the owners, not the attributes. Face 2 drops out because its label is
  // 6, and the stranger because it is another part.
  EXPECT_THAT(Take(count, found), ElementsAre(faces[1]));
  ASSERT_OK(QK_TOPOL_ask_entities_by_attdef(block, QK_CLASS_face, true, label, &count, &found));
  EXPECT_THAT(Take(count, found), ElementsAre(faces[1], faces[2]));

  ASSERT_OK(QK_PART_delete_attribs(block, 1, &label, nullptr, &count));
  EXPECT_EQ(count, 2);
  EXPECT_THAT(LabelsOf(stranger), ElementsAre(5));
}

TEST(Groups, HoldEntitiesOfOneBodyUntilThoseDie) {
  const Tag block = MakeBlock(0.01);
  const Tag edge = EdgesOf(block)[0];
  const Tag piece = EulerSplit(edge);
  // The same member is named twice on purpose; the group must still be listed once as its owner.
  const Tag inner = MakeGroup(block, {piece, piece});
  const Tag outer = MakeGroup(block, {inner, edge});
  const Tag stranger = MakeBlock(0.01);
  // The outer group already holds the inner one, so this would make the two contain each other.
  EXPECT_EQ(QK_GROUP_add_entities(inner, 1, &outer), QK_ERROR_unsuitable_entity);
  EXPECT_EQ(QK_GROUP_add_entities(inner, 1, &stranger), QK_ERROR_not_in_same_part);
  EXPECT_THAT(Ask(QK_ENTITY_ask_owning_groups, piece), ElementsAre(inner));

  ASSERT_OK(QK_VERTEX_euler_merge_edges(VerticesOf(piece)[0], edge));
  // The merge has destroyed the piece. The group outlives its last member and must be deleted
  // itself.
  EXPECT_THAT(Ask(QK_GROUP_ask_entities, inner), IsEmpty());
  ASSERT_OK(Delete(inner));
  EXPECT_THAT(Ask(QK_GROUP_ask_entities, outer), ElementsAre(edge));
}

}  // namespace
}  // namespace support
