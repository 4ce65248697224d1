/*
 * Checks the order in which groups of blend records are taken, where a record must follow the
 * records whose faces carry its own. Each test builds records by hand from a map of face to the
 * faces under it, gathers them in a merge set, and refers to them from then on by their index in
 * that set. Where records carry each other, a split adds a record to the set and the group, so
 * both are passed on and changed. Older behaviour is run on the same input beside the current one.
 */
#include "core/optimise/blend/group_order.h"

#include "core/frame/version.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Face tags that name no entity: the records are made by hand, and splitting finds no edges.
constexpr Tag kA = 101, kB1 = 201, kB2 = 202;

// The keys become the faces of the record, in ascending tag order because the map is sorted. They
// have to be read before the map is moved into the record.
BlendRecord RecordOn(std::map<Tag, std::set<Tag>> unders, int version = kLatestVersion) {
  std::vector<Tag> faces;
  for (const auto& [face, under] : unders) faces.push_back(face);
  BlendRecord record(faces, 0.002, QK_convexity_convex, 1e-5, version);
  record.under_face_sets = std::move(unders);
  return record;
}

BlendMergeSet SetOf(std::vector<BlendRecord> records, int version = kLatestVersion) {
  BlendMergeSet set(version);
  for (const BlendRecord& record : records) set.AddRecord(record);
  return set;
}

// The faces of each group's records, in order.
std::vector<std::vector<Tag>> FacesOfGroups(const BlendMergeSet& set, const BlendGroups& groups) {
  std::vector<std::vector<Tag>> faces;
  for (const BlendGroup& group : groups) {
    faces.emplace_back();
    for (const int index : group) {
      const std::vector<Tag>& own = set.records[index].faces;
      faces.back().insert(faces.back().end(), own.begin(), own.end());
    }
  }
  return faces;
}

class BlendGroupOrder : public testing::Test {
  support::ScopedOperation operation_;
};

TEST_F(BlendGroupOrder, PutsARecordAfterThoseThatCarryIt) {
  // The face of the first record rests on a face of the second.
  BlendMergeSet set = SetOf({RecordOn({{kA, {kB1}}}), RecordOn({{kB1, {}}, {kB2, {}}})});
  BlendGroups groups;
  ASSERT_TRUE(OrderBlendGroups(set, groups));
  EXPECT_THAT(groups, ElementsAre(ElementsAre(1), ElementsAre(0)));

  BlendMergeSet empty(kLatestVersion);
  // The vector still holds the two groups from above, so this also shows that old content is
  // dropped.
  ASSERT_TRUE(OrderBlendGroups(empty, groups));
  EXPECT_THAT(groups, IsEmpty());
}

TEST_F(BlendGroupOrder, BreaksACycleBySplittingOffTheFacesThatCarry) {
  // Each record rests on the other, through different faces.
  for (const bool legacy : {false, true}) {
    const int version = legacy ? Release(14, 0) : kLatestVersion;
    // kA rests on kB1 and kB2 rests on kA, so neither record can go first as a whole. Once kB1 has
    // a record of its own the order is kB1, kA, kB2.
    BlendMergeSet set = SetOf(
        {RecordOn({{kA, {kB1}}}, version), RecordOn({{kB1, {}}, {kB2, {kA}}}, version)}, version);
    BlendGroups groups;
    if (legacy) {
      ASSERT_TRUE(OrderBlendGroupsBefore150(set, groups));
    } else {
      ASSERT_TRUE(OrderBlendGroups(set, groups));
      // The current ordering leaves the cycle as one group of two and the split is a call of its
      // own; the older function does both at once.
      ASSERT_THAT(groups, ElementsAre(testing::SizeIs(2)));
      BlendGroups parts;
      bool changed = false;
      ASSERT_TRUE(SplitBlendGroup(set, groups[0], parts, changed));
      EXPECT_TRUE(changed);
      EXPECT_EQ(groups[0].size(), 3u);
      groups = parts;
    }
    EXPECT_EQ(set.records.size(), 3u);
    // Compared by faces, so the check does not depend on which part of the split record keeps the
    // old index.
    EXPECT_THAT(FacesOfGroups(set, groups),
                ElementsAre(ElementsAre(kB1), ElementsAre(kA), ElementsAre(kB2)));
  }
}

TEST_F(BlendGroupOrder, SplitsAMutualFaceOnlyInTheOldestBehaviour) {
  // The face of b that carries a is carried by it in turn.
  for (const bool legacy : {false, true}) {
    // Parting kB1 from kB2 cannot help here: kA and kB1 would still carry each other.
    BlendMergeSet set = SetOf({RecordOn({{kA, {kB1}}}), RecordOn({{kB1, {kA}}, {kB2, {}}})});
    BlendGroup group = {0, 1};
    EXPECT_EQ(
        legacy ? BreakSupportCycleBefore150(set, 0, 1, group) : BreakSupportCycle(set, 0, 1, group),
        legacy);
    EXPECT_EQ(set.records.size(), legacy ? 3u : 2u);
    EXPECT_EQ(group.size(), legacy ? 3u : 2u);
  }
  BlendMergeSet set = SetOf({RecordOn({{kA, {kB1}}}), RecordOn({{kB1, {kA}}, {kB2, {}}})});
  BlendGroup group = {0, 1};
  BlendGroups parts;
  // Starts as true so that the check below proves the call resets it.
  bool changed = true;
  ASSERT_TRUE(SplitBlendGroup(set, group, parts, changed));
  EXPECT_FALSE(changed);
  EXPECT_THAT(parts, ElementsAre(ElementsAre(0, 1)));
}

TEST_F(BlendGroupOrder, WeighsACarryingFaceByTheFacesOnItFrom161) {
  for (const auto& [version, weight] :
       {std::pair{kLatestVersion, 3.0}, {Release(16, 1), 3.0}, {Release(16, 0), 1.0}}) {
    // The version goes to the set alone, so the weight must follow from it. Three faces rest on
    // kB1, which gives 3 from 16.1 on and 1 before.
    BlendMergeSet set = SetOf(
        {RecordOn({{kB1, {}}}), RecordOn({{301, {kB1}}, {302, {kB1}}, {303, {kB1}}})}, version);
    TagGraph graph(true, false);
    BuildSupportGraph(set, {0, 1}, graph);
    double found = 0;
    // The edge runs from the carrying record to the carried one.
    ASSERT_TRUE(graph.EdgeWeight(0, 1, found));
    EXPECT_EQ(found, weight) << version;
    EXPECT_FALSE(graph.HasEdge(1, 0));
  }
}

}  // namespace
}  // namespace qmr
