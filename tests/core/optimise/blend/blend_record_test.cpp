/*
 * Checks how a BlendRecord learns what surrounds its faces and keeps it up to date, on a block
 * with one cylindrical round. FindUnderFaces finds the faces that a blend rests on and sorts the
 * boundary into support and free edges; ClassifyBoundaryEdges repeats the sorting after the face
 * list has changed. RefreshRecord and SplitOffFace have to keep these lists in step when faces die
 * or leave. RecordOf supplies a filled record, which the tests then alter by hand before the call
 * they examine.
 */
#include "core/optimise/blend/blend_record.h"

#include "tests/core/optimise/blend/blend_models.h"
#include "tests/support/operation.h"

namespace qmr::blend_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using testing::UnorderedElementsAreArray;

constexpr double kSize = 0.02, kRadius = 0.005, kTolerance = 1e-5;

// The edges that the two faces share.
std::set<Tag> Between(Tag face_1, Tag face_2) {
  std::set<Tag> edges;
  for (const Tag edge : support::EdgesOf(face_1)) {
    // Faces that do not meet along an edge give an empty set.
    if (std::ranges::count(FacesOf(edge), face_2)) edges.insert(edge);
  }
  return edges;
}

class FilletRecord : public testing::Test {
 protected:
  BlendRecord RecordOf(std::vector<Tag> faces) {
    BlendRecord record(faces, kRadius, QK_convexity_convex, kTolerance, kLatestVersion);
    // EXPECT and not ASSERT, which returns without a value and so cannot stand in a function that
    // returns a record.
    EXPECT_TRUE(FindUnderFaces(record, kTolerance, 0.0));
    return record;
  }

  support::ScopedOperation operation_;
  const Tag block_ = support::MakeFilletedBlock(kSize, kRadius);
  const Tags faces_ = FacesOf(block_);
  const Tag round_ = faces_[kRound], side_ = faces_[kSide], other_side_ = faces_[kOtherSide];
};

TEST_F(FilletRecord, FindsUnderFacesAndSortsTheBoundary) {
  const BlendRecord record = RecordOf({round_});
  // A set runs in ascending order of tag, so the expected order comes from the tags and not from
  // which side is named first.
  EXPECT_THAT(record.under_face_sets.at(round_),
              ElementsAre(std::min(side_, other_side_), std::max(side_, other_side_)));
  EXPECT_THAT(record.under_face_lists.at(round_),
              UnorderedElementsAre(ElementsAre(side_), ElementsAre(other_side_)));
  std::set<Tag> support = Between(round_, side_);
  support.merge(Between(round_, other_side_));
  EXPECT_THAT(record.support_edges, UnorderedElementsAreArray(support));
  // The round is the sole face of the record, so none of its edges lies inside and the two lists
  // together account for them all.
  EXPECT_EQ(record.support_edges.size() + record.free_edges.size(),
            support::EdgesOf(round_).size());
}

TEST_F(FilletRecord, KeepsEdgesInsideTheRecordAndToItsOwnUnderFacesOffTheSupport) {
  BlendRecord record = RecordOf({round_});
  record.faces.push_back(side_);
  // Sorts the edges again without looking for under faces, so the added side has none of its own.
  ClassifyBoundaryEdges(record);
  for (const Tag edge : Between(round_, side_)) {
    EXPECT_THAT(record.support_edges, testing::Not(testing::Contains(edge)));
    EXPECT_THAT(record.free_edges, testing::Not(testing::Contains(edge)));
  }
  // The added face gets an empty entry rather than none: at() would throw if it were missing.
  EXPECT_THAT(record.under_face_sets.at(side_), IsEmpty());
  // The side's other edges bound a face that the round rests on, but it is in the record.
  const std::set<Tag> inside = Between(round_, side_);
  for (const Tag edge : support::EdgesOf(side_)) {
    if (!inside.contains(edge)) {
      EXPECT_THAT(record.free_edges, testing::Contains(edge));
    }
  }
  for (const Tag edge : Between(round_, other_side_))
    EXPECT_THAT(record.support_edges, testing::Contains(edge));
}

TEST_F(FilletRecord, KeepsItsEdgesWhenNoFaceIsABlend) {
  BlendRecord record({faces_.back()}, kRadius, QK_convexity_convex, kTolerance, kLatestVersion);
  // A marker that belongs to no edge: it shows that a failed search leaves the old list alone
  // instead of clearing it.
  record.free_edges = {kNullTag};
  EXPECT_FALSE(FindUnderFaces(record, kTolerance, 2 * kTolerance));
  EXPECT_THAT(record.free_edges, ElementsAre(kNullTag));
  EXPECT_THAT(record.under_face_sets, IsEmpty());
}

TEST_F(FilletRecord, ForgetsWhatHasDied) {
  // An edge stands for a face that has gone: it is no face.
  const Tag gone = support::EdgesOf(block_).front();
  BlendRecord record = RecordOf({round_});
  record.faces.push_back(gone);
  // This list holds nothing but the dead tag, so it must add nothing to the under faces that are
  // rebuilt from the lists.
  record.under_face_lists[round_].push_back({gone});
  ASSERT_TRUE(RefreshRecord(record));
  EXPECT_THAT(record.faces, ElementsAre(round_));
  EXPECT_THAT(record.under_face_sets.at(round_), UnorderedElementsAre(side_, other_side_));
  EXPECT_THAT(record.blend_flags, ElementsAre(std::pair{round_, true}));
}

TEST_F(FilletRecord, SplitsOffAFaceWithWhatIsKnownOfIt) {
  BlendRecord record = RecordOf({round_});
  BlendRecord split(kLatestVersion);
  // Refused, because the record would be left without a face. Once a second face is added below,
  // the same split succeeds.
  EXPECT_FALSE(SplitOffFace(record, round_, split));
  record.faces.push_back(faces_.back());
  record.edge_tolerance = kTolerance;
  // Refused as well: the side is an under face, not a face of the record.
  EXPECT_FALSE(SplitOffFace(record, side_, split));
  ASSERT_TRUE(SplitOffFace(record, round_, split));
  EXPECT_THAT(record.faces, ElementsAre(faces_.back()));
  EXPECT_FALSE(record.under_face_sets.contains(round_));
  EXPECT_THAT(split.faces, ElementsAre(round_));
  EXPECT_EQ(split.radius, kRadius);
  EXPECT_EQ(split.edge_tolerance, kTolerance);
  EXPECT_THAT(split.under_face_sets.at(round_), UnorderedElementsAre(side_, other_side_));
  EXPECT_EQ(split.support_edges.size(), 2u);
}

TEST(BlendRecordEdgeTolerance, IsNotStoredBelowTheFitTolerance) {
  // The bound includes the fit tolerance itself: 1e-5 is stored, while 9.98e-6 is refused and
  // leaves the tolerance at 0.
  for (const auto& [edge_tolerance, stored] :
       {std::pair{kTolerance, true}, {kTolerance - 2e-8, false}, {2 * kTolerance, true}}) {
    BlendRecord record({}, kRadius, QK_convexity_convex, kTolerance, kLatestVersion);
    EXPECT_EQ(SetEdgeTolerance(record, edge_tolerance), stored);
    EXPECT_EQ(record.edge_tolerance, stored ? edge_tolerance : 0.0);
  }
}

}  // namespace
}  // namespace qmr::blend_test
