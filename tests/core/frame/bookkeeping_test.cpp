// Attributes, groups and tracking across a change.
#include "core/frame/attrib_snapshot.h"
#include "core/frame/group_manager.h"
#include "core/frame/repair_report.h"
#include "core/frame/tracker.h"
#include "core/kernel/general.h"
#include "core/kernel/group.h"
#include "tests/core/frame/session_fixture.h"
#include "tests/support/failing_calls.h"

namespace qmr {
namespace {

using support::Ask;
using support::Tags;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using testing::UnorderedElementsAre;

// Gives each test an open operation on the fixture's block. Members are initialised in the order
// they are declared, so the faces are read before the operation begins, and the operation lasts
// until the test body is over.
class Bookkeeping : public Application {
 protected:
  Tag MakeGroup(const Tags& members) const {
    Tag group;
    EXPECT_OK(ToQKApi::Group::CreateFromEntities(block, members, group));
    return group;
  }

  static Tags MembersOf(Tag group) { return Ask(QK_GROUP_ask_entities, group); }

  static Tags AttribsOf(Tag entity) {
    Tags attribs;
    ToQKApi::AskAttribs(entity, kNullTag, attribs);
    return attribs;
  }

  // With a field of each kind; `x` goes into the vector.
  static Tag Label(Tag owner, double x) {
    constexpr int kOwners[] = {QK_CLASS_face, QK_CLASS_surf};
    // A field's place in this list is the index the setters below use: 0 for the vector, 1 for the
    // string, up to 6 for the wide string. Field 5, the pointer, stays unset.
    constexpr int kFields[] = {QK_ATTRIB_field_vector,  QK_ATTRIB_field_string,
                               QK_ATTRIB_field_integer, QK_ATTRIB_field_real,
                               QK_ATTRIB_field_axis,    QK_ATTRIB_field_pointer,
                               QK_ATTRIB_field_ustring};
    const QK_ATTDEF_sf_t form{"LABEL", QK_ATTRIB_class_multiple, Count(kOwners),
                              kOwners, Count(kFields),           kFields};
    Tag attdef = kNullTag, attrib = kNullTag;
    // Tests label several entities, and a definition can be made only once under its name, so it
    // is created only when the search finds none.
    QK_ATTDEF_find(form.name, &attdef);
    if (!attdef) QK_ATTDEF_create(&form, &attdef);
    EXPECT_OK(QK_ATTRIB_create_empty(owner, attdef, &attrib));
    const QK_VECTOR_t vector{x, 0, 0};
    const QK_AXIS_t axis{vector, {0, 0, 1}};
    const QK_UCHAR_t wide[] = {0x3a9, 0};
    QK_ATTRIB_set_vectors(attrib, 0, 1, &vector);
    QK_ATTRIB_set_string(attrib, 1, "red");
    // The owner classes serve as sample integers here, which gives this field two values where the
    // vector, real and axis fields hold one.
    QK_ATTRIB_set_ints(attrib, 2, Count(kOwners), kOwners);
    QK_ATTRIB_set_doubles(attrib, 3, 1, &x);
    QK_ATTRIB_set_axes(attrib, 4, 1, &axis);
    QK_ATTRIB_set_ustring(attrib, 6, wide);
    return attrib;
  }

  const Tags faces = support::FacesOf(block);
  const support::ScopedOperation operation;
};

TEST_F(Bookkeeping, ASnapshotRestoresExactlyWhatWasLostOrChanged) {
  const Tag twin = Label(faces[0], 1);
  Label(faces[0], 1);
  const Tag changed = Label(faces[0], 2);
  const Tag nudged = Label(faces[0], 3);
  // Both models are read before the changes, because by the time they are compared one attribute
  // has been deleted and the other rewritten.
  const AttribFieldList one(twin), two(changed);
  AttribSnapshot snapshot(faces[0]);

  ToQKApi::DeleteEntity(twin);
  QK_ATTRIB_set_string(changed, 1, "");
  // A difference of 1e-9 is meant to pass as unchanged; if it did not, a copy of this attribute
  // would be restored too and the count below would be 6.
  const double nearly = 3 + 1e-9;
  QK_ATTRIB_set_doubles(nudged, 3, 1, &nearly);
  snapshot.RestoreMissing();

  const Tags attribs = AttribsOf(faces[0]);
  // The lists offer only an ordering, so two of them count as equal when neither is greater than
  // the other.
  const auto count_like = [&](const AttribFieldList& model) {
    return std::ranges::count_if(attribs, [&](Tag attrib) {
      return !model.Greater(AttribFieldList(attrib)) && !AttribFieldList(attrib).Greater(model);
    });
  };
  // Three of the four labels remain after the deletion. The restore adds the deleted one and the
  // old form of the one whose string was emptied, which makes 5. The altered attribute itself is
  // kept, and it no longer matches its model, hence the single match for the second.
  EXPECT_THAT(attribs, SizeIs(5));
  EXPECT_EQ(count_like(one), 2);
  EXPECT_EQ(count_like(two), 1);
}

TEST_F(Bookkeeping, FieldsAreOrderedByTypeThenCountThenIndex) {
  constexpr int kOwners[] = {QK_CLASS_face};
  constexpr int kFields[] = {QK_ATTRIB_field_integer, QK_ATTRIB_field_integer};
  const QK_ATTDEF_sf_t form{"COUNTS", QK_ATTRIB_class_multiple, Count(kOwners),
                            kOwners,  Count(kFields),           kFields};
  Tag attdef = kNullTag, attrib = kNullTag;
  ASSERT_OK(QK_ATTDEF_create(&form, &attdef));
  ASSERT_OK(QK_ATTRIB_create_empty(faces[0], attdef, &attrib));
  const int three[] = {1, 2, 3}, one[] = {9};
  QK_ATTRIB_set_ints(attrib, 0, Count(three), three);
  QK_ATTRIB_set_ints(attrib, 1, Count(one), one);

  // The count outranks the index: field 0 holds three values and field 1 holds one, so field 0 is
  // the greater in spite of its lower index and its smaller first value.
  const QIM_AttribField longer(attrib, 0, QK_ATTRIB_field_integer);
  const QIM_AttribField later(attrib, 1, QK_ATTRIB_field_integer);
  EXPECT_TRUE(longer.Greater(later));
  EXPECT_FALSE(later.Greater(longer));
}

TEST_F(Bookkeeping, TheAttributesOfGeometryMoveToItsReplacement) {
  const Tag old_surface = Ask(QK_FACE_ask_surf, faces[0]);
  Label(old_surface, 1);
  SavedAttribs saved;
  // Detaching leaves the face without a surface but does not delete the surface, which the two
  // checks below confirm.
  SaveGeometryAttribsAndDetach(faces[0], saved);
  EXPECT_EQ(Ask(QK_FACE_ask_surf, faces[0]), kNullTag);
  EXPECT_TRUE(support::IsAlive(old_surface));

  const Tag plane = support::MakePlane(support::FrameAt({}));
  EXPECT_TRUE(RestoreAttribsFromList(plane, saved));
  EXPECT_THAT(AttribsOf(plane), SizeIs(1));
  // The corner is a vertex, and the definition made by Label admits only faces and surfaces as
  // owners, so nothing can be restored there and the answer is false.
  EXPECT_FALSE(RestoreAttribsFromList(corner, saved));
}

TEST_F(Bookkeeping, BothHalvesOfASplitFaceEndUpInItsGroupsAndNoTrackingIsLeft) {
  const Tag group = MakeGroup({faces[0], faces[1]});
  Tag half = kNullTag;
  {
    // The manager and the tracker live in a scope of their own, so that both are destroyed before
    // the final checks, which expect no attribute on the faces.
    QMR_GroupManager groups(block, QK_CLASS_face);
    QMR_Tracker tracker(block, QK_CLASS_face);
    const Tags fins = support::FinsOf(faces[0]);
    QK_EDGE_t diagonal = kNullTag;
    // Fins 0 and 2 lie opposite each other in the four-sided loop, so the new edge is a diagonal.
    // The old face keeps one side of it and the new face gets the other.
    ASSERT_OK(QK_LOOP_euler_make_edge_face(support::LoopsOf(faces[0])[0], fins[0], fins[2], &half,
                                           &diagonal));

    FeatureGroupRecords records;
    ASSERT_TRUE(tracker.RecordsForPart(block, records));
    // The original appears among the results because it survives as one of the halves.
    EXPECT_THAT(records, ElementsAre(FeatureGroupRecord{
                             kKindSplit, {faces[0]}, {QK_CLASS_face}, {faces[0], half}}));
    EXPECT_TRUE(groups.ApplyFeatureGroups(records));
  }
  EXPECT_THAT(MembersOf(group), UnorderedElementsAre(faces[0], faces[1], half));
  for (Tag face : support::FacesOf(block)) EXPECT_THAT(AttribsOf(face), IsEmpty());
}

// Another tracker's attributes in the part are not looked into beyond whose they are.
TEST_F(Bookkeeping, ATrackerAsksTheOwnersOfItsOwnAttributesOnly) {
  QMR_Tracker marking(block, QK_CLASS_face);
  QMR_Tracker idle;
  // A tracker with no entities has no attributes of its own, so it needs no owner and succeeds
  // although that inquiry is refused. The marking tracker has to ask and therefore fails.
  idle.SetEntities({});
  support::FailCalls("QK_ATTRIB_ask_owner");
  // The list starts with a record in it to show that it is emptied even when nothing is found.
  FeatureGroupRecords records = {FeatureGroupRecord{kKindCreated, {}, {}, {faces[0]}}};
  EXPECT_TRUE(idle.RecordsForPart(block, records));
  EXPECT_THAT(records, IsEmpty());
  EXPECT_FALSE(marking.RecordsForPart(block, records));
}

TEST_F(Bookkeeping, AClustersKindFollowsFromWhichOriginalsSurvive) {
  std::array<Tag, 9> planes;
  for (Tag& plane : planes) plane = support::MakePlane(support::FrameAt({}));
  const auto [unchanged, survivor, absorbed, replaced, lost, piece1, piece2, new1, new2] = planes;
  QMR_Tracker tracker;
  tracker.SetEntities({unchanged, survivor, absorbed, replaced, lost});
  ToQKApi::DeleteEntities(Tags{absorbed, replaced, lost});
  // The lists are linked position by position: absorbed goes to survivor, new1 to new2, and
  // unchanged and lost to themselves.
  tracker.LinkLists(Tags{unchanged, absorbed, lost, new1}, Tags{unchanged, survivor, lost, new2});
  tracker.LinkEntities(replaced, Tags{piece1, piece2});

  FeatureGroupRecords records;
  tracker.RecordsForEntities({unchanged, survivor, piece1, piece2, new1, new2}, records);
  // A surviving original among several makes a merge, a vanished original with two pieces is
  // derived, and linked results without an original are created. The unchanged plane yields no
  // record, and neither does the lost one, which has no result.
  EXPECT_THAT(
      records,
      UnorderedElementsAre(
          FeatureGroupRecord{
              kKindMerged, {survivor, absorbed}, {QK_CLASS_plane, QK_CLASS_plane}, {survivor}},
          FeatureGroupRecord{kKindDerived, {replaced}, {QK_CLASS_plane}, {piece1, piece2}},
          FeatureGroupRecord{kKindCreated, {}, {}, {new1, new2}}));

  FeatureGroupCollector collector;
  collector.SetFlags(FeatureGroupCollector::kTopologyChanges);
  collector.AddRecords(records);
  // Deleting survivor leaves absorbed with no result, so it can no longer be traced. Of the two
  // pieces of replaced only piece1 is gone, so piece2 still answers for it.
  collector.Add({kKindDeleted, {survivor, piece1}});
  EXPECT_FALSE(collector.TraceEntity(absorbed));
  EXPECT_TRUE(collector.TraceEntity(replaced));
}

TEST_F(Bookkeeping, AVanishedGroupIsRemadeInsideItsOwners) {
  const Tag inner = MakeGroup({faces[0]});
  const Tag outer = MakeGroup({inner});
  QMR_GroupManager groups(block, {QK_CLASS_face, QK_CLASS_curve, QK_CLASS_group});
  // A block has 6 faces and 12 edges with a curve each; the 2 groups make up the rest.
  EXPECT_THAT(groups.GetEntities(), SizeIs(6 + 12 + 2));
  // The group is deleted only after the manager has noted it, since its members and its owner can
  // no longer be asked for afterwards.
  ToQKApi::DeleteEntity(inner);
  ASSERT_TRUE(groups.ApplyFeatureGroups(std::array{
      FeatureGroupRecord{kKindDerived, {faces[0]}, {QK_CLASS_face}, {faces[1], faces[2]}}}));

  FeatureGroupRecords replaced;
  groups.AddGroupRecords(replaced);
  ASSERT_THAT(MembersOf(outer), SizeIs(1));
  // The remade group has a new tag, so the change is reported as a derivation from the old one.
  // Its members are the two faces that the record puts in place of the first.
  EXPECT_THAT(replaced, ElementsAre(FeatureGroupRecord::OneToOne(
                            kKindDerived, inner, QK_CLASS_group, MembersOf(outer)[0])));
  EXPECT_THAT(MembersOf(MembersOf(outer)[0]), ElementsAre(faces[1], faces[2]));
}

// What is collected before a refused inquiry stays, and nothing found after it is added.
TEST_F(Bookkeeping, CollectingStopsAtTheFirstRefusedInquiry) {
  const Tag inner = MakeGroup({faces[0]});
  MakeGroup({inner});
  support::FailCalls("QK_GROUP_ask_entities");
  std::set<Tag> groups;
  // The inner group is found from the face before the members of a group are asked for, so it
  // stays in the set, while the outer one is not reached.
  EXPECT_FALSE(QMR_GroupManager::CollectGroupsAndMembers(faces[0], groups));
  EXPECT_THAT(groups, ElementsAre(inner));

  support::FailCalls("QK_FIN_ask_curve");
  // The set begins with a face in it to show that collecting adds to what the caller passes and
  // does not clear it.
  std::set<Tag> curves = {faces[0]};
  EXPECT_FALSE(QMR_GroupManager::CollectGeometry(block, QK_CLASS_curve, curves));
  EXPECT_THAT(curves, ElementsAre(faces[0]));
}

TEST_F(Bookkeeping, ASplitGroupIsRejoinedAndAmbiguousRecordsAreRefused) {
  const Tag first = MakeGroup({faces[0]}), second = MakeGroup({faces[1]});
  QMR_GroupManager groups(block, QK_CLASS_face);
  // The first two records both claim the first face, and the first also spans two groups. They are
  // handed back unapplied, yet the third is still carried out: the second group's member moves
  // into the first group and the emptied group goes.
  const FeatureGroupRecords records = {
      {kKindDerived, {faces[0], faces[1]}, {QK_CLASS_face, QK_CLASS_face}, {faces[2], faces[3]}},
      FeatureGroupRecord::OneToOne(kKindReplaced, faces[0], QK_CLASS_face, faces[4]),
      {kKindSplit, {first}, {QK_CLASS_group}, {first, second}}};
  FeatureGroupRecords failed;
  groups.ApplyFeatureGroupsCollectFailures(records, failed);
  EXPECT_THAT(failed, ElementsAre(records[0], records[1]));
  EXPECT_THAT(MembersOf(first), ElementsAre(faces[0], faces[1]));
  EXPECT_FALSE(support::IsAlive(second));
}

// The kernel is made to answer that attributes bar the change.
TEST_F(Bookkeeping, ABarredGroupChangeIsRetriedSinglyWithTheAttributesLifted) {
  const Tag group = MakeGroup({faces[0]});
  const Tag stranger = support::FacesOf(support::MakeBlock(1))[0];
  Label(faces[1], 1);
  // The fault's callback is a plain function pointer, so its lambda cannot capture and has to
  // reach these through static variables.
  static Tag labelled;
  static std::vector<size_t> attribs_seen;
  labelled = faces[1];
  const QK_DEBUG_fault_t fault{"QK_GROUP_add_entities",
                               0,
                               3,
                               [](void*) { attribs_seen.push_back(AttribsOf(labelled).size()); },
                               nullptr,
                               0,
                               QK_ERROR_group_closed,
                               QK_ERROR_mild};
  QK_DEBUG_inject_fault(&fault);

  EXPECT_EQ(ToQKApi::Group::AddEntities(group, Tags{faces[1], stranger, faces[2]}),
            QK_ERROR_group_closed);
  // The three strikes meet the joint addition, then the labelled face alone, then the same face
  // with its attributes lifted. The later additions are no longer struck, so the last face gets
  // in, while the face of another block stays out.
  EXPECT_THAT(attribs_seen, ElementsAre(1, 1, 0));
  // The lifted label is put back even though the addition failed.
  EXPECT_THAT(AttribsOf(faces[1]), SizeIs(1));
  EXPECT_THAT(MembersOf(group), ElementsAre(faces[0], faces[2]));
}

TEST_F(Bookkeeping, TheRepairReportIsReadByTypeAndKind) {
  QK_REPORT_t report = 0;
  FeatureGroupRecords tracks;
  FindKernelRepairReport(report);
  // Without a report, and with one that holds nothing, there is nothing to give back: the read is
  // the only kernel call.
  long calls = support::KernelCallsSoFar();
  EXPECT_FALSE(ReadRepairReportRecordsOfType(report, QK_track_vertex_precision, tracks));
  EXPECT_EQ(support::KernelCallsSoFar(), calls + 1);
  QK_REPORT_t empty = QK_REPORT_null;
  ASSERT_OK(QK_REPORT_create("EMPTY", &empty));
  calls = support::KernelCallsSoFar();
  // An empty report still counts as read and gives true, whereas the missing one above gives
  // false.
  EXPECT_TRUE(ReadRepairReportRecordsOfType(empty, QK_track_vertex_precision, tracks));
  EXPECT_EQ(support::KernelCallsSoFar(), calls + 1);

  Tag vertex = corner;
  int vertex_class = QK_CLASS_vertex;
  const QKTrackRecord wanted{QK_track_vertex_precision, 1, &vertex, &vertex_class},
      other{QK_track_unsolved_faces};
  const QK_REPORT_ints_t blockers{faces.data(), 2};
  const QK_REPORT_fault_t fault{
      .kind = QK_REPORT_fault_blockers, .n_tag_lists = 1, .tag_lists = &blockers};
  // The wanted record comes last, behind a track of another type and a fault, so each reader has
  // to pass over what is not its own.
  const QKReportRecord records[] = {{"", QK_REPORT_record_track, &other},
                                    {"", QK_REPORT_record_fault, &fault},
                                    {"", QK_REPORT_record_track, &wanted}};
  QK_REPORT_create(QK_REPORT_repair_name, &report);
  QK_REPORT_add_records(report, Count(records), records);

  std::vector<RepairFaultRecord> faults;
  ASSERT_TRUE(ReadRepairReportRecordsOfType(report, QK_track_vertex_precision, tracks) &&
              ReadRepairReportFaultRecords(report, QK_REPORT_fault_blockers, faults));
  EXPECT_THAT(tracks, ElementsAre(FeatureGroupRecord{
                          QK_track_vertex_precision, {corner}, {QK_CLASS_vertex}}));
  ASSERT_THAT(faults, SizeIs(1));
  EXPECT_THAT(faults[0].tag_lists, ElementsAre(ElementsAre(faces[0], faces[1])));
}

}  // namespace
}  // namespace qmr
