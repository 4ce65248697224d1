/*
 * Follows the change of a blend record's faces to exact surfaces, and what is learned when it is
 * refused. BlendChange runs the analysis in its constructor, so each of its tests starts with one
 * record for a round on a B-surface. ChangeRecordFaces works on that record directly, whereas
 * OptimiseSingleFace takes the whole set and must leave the face as it was if its edges move too
 * far. The last test needs no blend: it gives hand-made reports to ConstraintsFromRepairRecords
 * and compares the edges and vertices to be held.
 */
#include "core/optimise/blend/face_change.h"

#include "core/optimise/analysis/face_analysis.h"
#include "core/optimise/blend/group_optimisation.h"
#include "tests/core/optimise/blend/blend_models.h"
#include "tests/support/operation.h"

namespace qmr::blend_test {
namespace {

using support::ClassOf;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr double kSize = 0.02, kRadius = 0.005, kError = 1e-6, kTolerance = 1e-5;

QK_CLASS_t SurfClassOf(Tag face) {
  Tag surf = kNullTag;
  EXPECT_OK(ToQKApi::Face::AskSurf(face, surf));
  return ClassOf(surf);
}

class BlendChange : public testing::Test {
 protected:
  // The members below are initialised before this body runs, so the block is complete when the
  // flags are set, and set_ is ready for the analysis to fill. The checks are EXPECTs because
  // GoogleTest's ASSERT cannot be used in a constructor.
  BlendChange() {
    CurrentFeatureGroupCollector().SetFlags(FeatureGroupCollector::kTopologyChanges);
    FaceDivision division;
    EXPECT_EQ(
        AnalyseFaces({kBlendModeMerge, kTolerance, kTolerance, kTolerance, false, kLatestVersion},
                     faces_, set_, division),
        0);
    EXPECT_EQ(set_.records.size(), 1u);
  }
  // A reference into the set, so a test that alters the record alters what later calls on set_
  // see. at() throws if the analysis made no record.
  BlendRecord& record() { return set_.records.at(0); }
  std::size_t CollectedRecords() const { return CurrentFeatureGroupCollector().records().size(); }

  support::ScopedOperation operation_;
  const Tag block_ = MakeSplineFilletedBlock(kSize, kRadius, kError);
  const Tags faces_ = FacesOf(block_);
  const Tag round_ = faces_[kRound];
  BlendMergeSet set_{kLatestVersion};
  BlendChangeOutcome outcome_;
};

TEST_F(BlendChange, MakesTheFacesExactAndSaysWhichChanged) {
  // Entities that are neither edges nor vertices cannot be held, and are passed over.
  const std::set<Tag> held = {block_, faces_.front()};
  ASSERT_TRUE(ChangeRecordFaces(record(), outcome_, &held, nullptr, /*own_mark=*/true));
  EXPECT_EQ(SurfClassOf(round_), QK_CLASS_cyl);
  EXPECT_THAT(outcome_.optimised_faces, ElementsAre(round_));
  EXPECT_THAT(outcome_.changed_surface_faces, ElementsAre(round_));
  EXPECT_THAT(support::FaultsOf(block_), IsEmpty());

  // Made exact already: the surface stays.
  ASSERT_TRUE(ChangeRecordFaces(record(), outcome_, nullptr, nullptr, /*own_mark=*/true));
  // The face still counts as optimised, although its surface did not change this time. The second
  // list is empty again, so the call replaces what the first one left in the outcome.
  EXPECT_THAT(outcome_.optimised_faces, ElementsAre(round_));
  EXPECT_THAT(outcome_.changed_surface_faces, IsEmpty());
}

TEST_F(BlendChange, LeavesOutFacesWhoseUnderFacesAreInDoubt) {
  const Tag side = faces_[kSide], other = faces_[kOtherSide];
  struct Case {
    const char* name;
    std::set<Tag> unders;
    std::vector<std::vector<Tag>> lists;
  };
  // A face may be left out for too many under faces (four), for fewer under faces than lists (one
  // against two), or for three under faces with just two lists to account for them.
  for (const Case& c : {
           Case{"four", {side, other, faces_[0], faces_.back()}, {{side}, {other}}},
           Case{"one, named apart", {side}, {{side}, {other}}},
           Case{"a corner without three answers", {side, other, faces_.back()}, {{side}, {other}}},
       }) {
    // A copy, so that each case starts from the sound record and not from the one spoilt before
    // it.
    BlendRecord doubtful = record();
    doubtful.blend_flags[round_] = false;
    doubtful.under_face_sets[round_] = c.unders;
    doubtful.under_face_lists[round_] = c.lists;
    EXPECT_FALSE(ChangeRecordFaces(doubtful, outcome_, nullptr, nullptr, true)) << c.name;
    EXPECT_EQ(SurfClassOf(round_), QK_CLASS_bsurf) << c.name;
  }
}

TEST_F(BlendChange, HandsBackTheCausesOfARefusal) {
  // About 0.0055 instead of 0.005: the difference of 5e-4 is fifty times the tolerance, so no
  // exact surface of this radius fits the place of the round.
  record().radius *= 1.1;
  // Holds one empty record at the start, which has to be replaced: a single record, that of the
  // refusal, is expected afterwards.
  FeatureGroupRecords causes = {{}};
  EXPECT_FALSE(ChangeRecordFaces(record(), outcome_, nullptr, &causes, /*own_mark=*/false));
  EXPECT_EQ(SurfClassOf(round_), QK_CLASS_bsurf);
  ASSERT_THAT(causes,
              ElementsAre(testing::Field(&FeatureGroupRecord::kind, QK_track_unsolved_faces)));
  EXPECT_THAT(causes[0].originals, ElementsAre(round_));
}

TEST_F(BlendChange, KeepsTrackingOnlyOfAChangeThatStands) {
  // Set by hand, since no merge driver runs here to turn it on.
  set_.check_edges = true;
  // The collector outlives a single attempt, so the tests below count what each attempt adds to
  // it.
  const std::size_t collected = CollectedRecords();
  // The free edges move more than so small a tolerance allows, even when held.
  set_.edge_tolerance = 1e-9;
  EXPECT_FALSE(OptimiseSingleFace(set_, 0, outcome_));
  EXPECT_EQ(SurfClassOf(round_), QK_CLASS_bsurf);
  EXPECT_THAT(outcome_.optimised_faces, IsEmpty());
  EXPECT_THAT(outcome_.track_records, IsEmpty());
  EXPECT_EQ(CollectedRecords(), collected);

  // The same set and outcome are used again: a refused attempt must leave the record fit for
  // another.
  set_.edge_tolerance = kTolerance;
  ASSERT_TRUE(OptimiseSingleFace(set_, 0, outcome_));
  EXPECT_EQ(SurfClassOf(round_), QK_CLASS_cyl);
  EXPECT_THAT(outcome_.optimised_faces, ElementsAre(round_));
  // The change that stands adds its own tracking records and no others, so nothing is left over
  // from the refused one.
  EXPECT_EQ(CollectedRecords(), collected + outcome_.track_records.size());
}

TEST_F(BlendChange, ChecksTheFreeEdgesAndTheMergeableOnes) {
  std::set<Tag> edges;
  ASSERT_TRUE(CollectRecordCheckEdges(set_, 0, edges, /*keep=*/false));
  // Turned into a set because the record keeps a list, whose order does not matter here.
  EXPECT_EQ(edges, std::set<Tag>(record().free_edges.begin(), record().free_edges.end()));
  const Tag mergeable = record().support_edges.at(0);
  set_.mergeable_edges[round_] = {mergeable};
  // With keep the edges already collected stay. The free edges are found a second time but count
  // once in a set, so the total grows by just the mergeable support edge.
  ASSERT_TRUE(CollectGroupCheckEdges(set_, {0}, edges, /*keep=*/true));
  EXPECT_TRUE(edges.contains(mergeable));
  EXPECT_EQ(edges.size(), record().free_edges.size() + 1);
}

// What a refusal blames becomes what is held in place.
TEST(RepairConstraints, HoldWhatTheReportBlames) {
  support::ScopedOperation operation;
  const Tag block = support::MakeBlock(0.01);
  const Tags faces = FacesOf(block);
  const Tag vertex = support::VerticesOf(block).front();
  const auto between = [&](Tag face_1, Tag face_2) {
    std::set<Tag> edges;
    for (const Tag edge : support::EdgesOf(face_1)) {
      if (std::ranges::count(FacesOf(edge), face_2)) edges.insert(edge);
    }
    return edges;
  };
  // Two edges of the top that touch the low x face at its vertices alone.
  std::set<Tag> candidates = between(faces.back(), faces[2]);
  candidates.merge(between(faces.back(), faces[3]));
  // Builds a report as the kernel might give it: what went wrong, and the entities it blames with
  // their classes.
  const auto record = [](int kind, std::vector<std::pair<Tag, QK_CLASS_t>> originals) {
    FeatureGroupRecord made{.kind = kind};
    for (const auto& [tag, cls] : originals) made.AddOriginal(tag, cls);
    return made;
  };
  struct Case {
    const char* name;
    FeatureGroupRecord blamed;
    int version;
    std::set<Tag> held;
  };
  // A blamed vertex is held itself, and the face named with it is ignored. Two blamed faces give
  // the edges between them, even though these are not among the candidates. One blamed face gives
  // those of its edges that are candidates or, from 26.0.0 when it has none, the candidates that
  // touch it at a vertex. Other kinds of report hold nothing.
  for (const Case& c : {
           Case{"vertices",
                record(QK_track_unsolved_vertices,
                       {{vertex, QK_CLASS_vertex}, {faces[0], QK_CLASS_face}}),
                kLatestVersion,
                {vertex}},
           Case{"faces that do not meet",
                record(QK_track_unsolved_edge,
                       {{faces[0], QK_CLASS_face}, {faces[2], QK_CLASS_face}}),
                kLatestVersion, between(faces[0], faces[2])},
           Case{"a face, of whose edges only some may be held",
                record(QK_track_unsolved_faces, {{faces.back(), QK_CLASS_face}}), kLatestVersion,
                candidates},
           Case{"a face, whose candidates are only round it",
                record(QK_track_unsolved_faces, {{faces[0], QK_CLASS_face}}), kLatestVersion,
                candidates},
           Case{"a face, whose candidates are only round it, before 26.0.0",
                record(QK_track_unsolved_faces, {{faces[0], QK_CLASS_face}}),
                Release(25, 0),
                {}},
           Case{"something else",
                record(QK_track_vertex_precision, {{vertex, QK_CLASS_vertex}}),
                kLatestVersion,
                {}},
       }) {
    // The stray tag has to be gone afterwards, even in the cases where nothing is held.
    std::set<Tag> held = {kNullTag};
    EXPECT_TRUE(ConstraintsFromRepairRecords(c.version, {c.blamed}, candidates, held));
    EXPECT_EQ(held, c.held) << c.name;
  }
}

}  // namespace
}  // namespace qmr::blend_test
