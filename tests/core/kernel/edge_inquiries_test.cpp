// The inquiries of edges, fins, loops, vertices and topology that do more than forward a call.
#include <functional>

#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/loop.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "qk/debug.h"
#include "qk/entity.h"
#include "qk/face_measures.h"
#include "qk/topology_edit.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/failing_calls.h"
#include "tests/support/operation.h"

namespace qmr::ToQKApi {
namespace {

using namespace support;
using testing::DoubleNear;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

// Makes the curve into a wire body over the interval and hands back the first edge of that body.
// The check is EXPECT_OK because a fatal googletest assertion can't be used in a function that
// returns a value.
Tag WireEdge(Tag curve, const Interval& interval) {
  Tag body = kNullTag;
  EXPECT_OK(Curve::MakeWireBody(curve, interval, body));
  return EdgesOf(body).at(0);
}

// The interval runs from 0 to the distance between the points, so it relies on the line starting
// at a and being measured by length. Segment({0, 0, 0}, {10, 0, 0}) covers the interval 0 to 10.
Tag Segment(const Vector3& a, const Vector3& b) {
  return WireEdge(MakeLine(a, b), {0, VectorDistance(a, b)});
}

TEST(EdgeWrappers, NullAndDeadTagsLeaveThePresets) {
  // The edge's tag is taken while the block still stands, so after the delete it is a tag that
  // once named a real edge.
  const Tag block = MakeBlock(1), dead = EdgesOf(block)[0];
  ASSERT_OK(QK_ENTITY_delete(1, &block));
  for (const auto& [tag, code] : {std::pair(kNullTag, QMR_ERROR_unsuitable_entity),
                                  std::pair(dead, QK_ERROR_not_an_entity)}) {
    // The outputs start at values other than the presets expected below, so a member that returned
    // its code without writing them would be caught.
    Tags tags{1};
    Tag found = 1;
    bool flag = false;
    double number = 1;
    int type = 0;
    Interval interval{1, 2};
    EXPECT_EQ(Edge::AskAdjacentEdges(tag, tags), code);
    EXPECT_THAT(tags, IsEmpty());
    EXPECT_EQ(Fin::AskGeometryWithInterval(tag, found, interval, flag), code);
    EXPECT_EQ(std::tuple(found, interval, flag), std::tuple(kNullTag, Interval{}, true));
    // The call above has already made this null, so it is spoilt again before the next member is
    // asked to clear it.
    found = 1;
    EXPECT_EQ(Edge::AskFinOnFace(tag, kNullTag, found), code);
    EXPECT_EQ(found, kNullTag);
    EXPECT_EQ(Edge::AskPrecisionAtPosition(tag, {}, number), code);
    EXPECT_EQ(number, QK_EXACT_PRECISION);
    Vector3 position{1, 1, 1};
    EXPECT_EQ(Vertex::AskPositionAndPrecision(tag, position, number), code);
    EXPECT_EQ(std::pair(position, number), std::pair(Vector3{}, 0.0));
    EXPECT_EQ(Edge::FindDeviation(tag, tag, number, true, 1), code);
    EXPECT_EQ(number, kModelSize);
    EXPECT_EQ(Loop::AskType(tag, type), code);
    EXPECT_EQ(type, QK_LOOP_type_unclear);
    // Both members give one and the same code for a null and a dead tag, unlike the inquiries
    // above, so the expected code is written out.
    EXPECT_EQ(Edge::OptimisePrecision(tag), QK_ERROR_wrong_class);
    EXPECT_EQ(Vertex::OptimisePrecision(tag, true, true), QK_ERROR_wrong_class);
    // This member passes over a tag it can't use and still reports success, in both rounds of the
    // loop.
    EXPECT_OK(Edge::Optimise(tag, 1, true));
  }
}

TEST(EdgeWrappers, FindWhatEdgesHaveInCommon) {
  const Tag block = MakeBlock(1), top = FacesOf(block)[5];
  const Tags rim = EdgesOf(top);
  Tags found;
  EXPECT_OK(Edge::AskCommonFaces(rim, found));
  EXPECT_THAT(found, ElementsAre(top));
  EXPECT_OK(Edge::AskCommonLoops(rim, found));
  EXPECT_EQ(found, LoopsOf(top));
  // No face borders all the edges of a block. Having nothing in common is an empty answer, not an
  // error.
  EXPECT_OK(Edge::AskCommonFaces(EdgesOf(block), found));
  EXPECT_THAT(found, IsEmpty());
  // Three edges meet at each corner of a block, two of them in the rim. The four corners so add
  // one edge each, and the rim edges themselves are left out of the answer.
  EXPECT_OK(Edge::AskAdjacentEdgesOfEdges(rim, found));
  EXPECT_THAT(found, SizeIs(4));
  EXPECT_OK(Edge::AskFinsInLoop(rim, LoopsOf(top)[0], found));
  EXPECT_EQ(found, FinsOf(top));
  EXPECT_OK(Edge::AskCommonVertices(rim[0], rim[1], found));
  // This relies on the edges and the fins of the face being listed in the same order, head to
  // tail. The first fin then ends, at index 1, where the second edge begins.
  EXPECT_THAT(found, ElementsAre(VerticesOf(FinsOf(top)[0])[1]));
}

TEST(EdgeWrappers, TellTheFacesOnEitherSideAndTheRoomBetweenTheEnds) {
  // The first edge lies between two faces of a solid block, while the second is on the border of a
  // sheet and has a face on one side only.
  const Tag between = EdgesOf(MakeBlock(1))[0], rim = EdgesOf(MakeRectangle(1, 1))[0];
  Tag face_1, face_2;
  EXPECT_OK(Edge::AskFacePair(between, face_1, face_2));
  EXPECT_THAT(FacesOf(between), ElementsAre(face_1, face_2));
  // With a single face there is no pair to give. Both outputs still hold the faces of the call
  // before, so the nulls show that the member clears them on failure.
  EXPECT_EQ(Edge::AskFacePair(rim, face_1, face_2), QMR_ERROR_unsuitable_entity);
  EXPECT_EQ(std::pair(face_1, face_2), std::pair(kNullTag, kNullTag));
  bool same_face = true;
  EXPECT_OK(Edge::HasSameFaceBothSides(rim, same_face));
  EXPECT_FALSE(same_face);

  EXPECT_EQ(Edge::ClassifyFaceCategories(between), kCategoryClassic);
  // A wire edge has no faces to classify.
  EXPECT_EQ(Edge::ClassifyFaceCategories(Segment({0, 0, 0}, {1, 0, 0})), kCategoryUnknown);

  // The edge is 1 long, and its vertices are all but points.
  EXPECT_EQ(Edge::CheckVertexSeparation(between, 1.001), QK_check_vertices_touch);
  EXPECT_OK(Edge::CheckVertexSeparation(between, 0.999));
}

// An inquiry that fails part way is passed over by the members that gather what they can, ends
// the others with its code, and leaves each output as that member's contract says.
TEST(EdgeWrappers, AFailingInquiryPartWayIsPassedOverOrEndsTheMember) {
  const Tag block = MakeBlock(1), top = FacesOf(block)[5];
  // Two edges of the same face are taken so that they have a loop in common, which the row for the
  // common loops depends on.
  const Tags rim = EdgesOf(top), pair{rim[0], rim[1]};
  // A full turn of the circle closes on itself, so this edge has one vertex serving as both start
  // and end. The last row needs that, and the assertion below makes sure of it.
  const Tag edge = rim[0], ring = WireEdge(MakeCircle(FrameAt({}), 1), {0, kTwoPi});
  Tag ring_start, ring_end;
  ASSERT_OK(Edge::AskVertexPair(ring, ring_start, ring_end));
  ASSERT_TRUE(ring_start != kNullTag && ring_start == ring_end);
  Tags first_loops;
  ASSERT_OK(Edge::AskLoops(edge, first_loops));
  // The common loops are compared as a list in rising order of tag, so the expected loops must be
  // sorted too.
  std::ranges::sort(first_loops);
  const Tags first_faces = FacesOf(edge), second_ends = VerticesOf(rim[1]);

  // A row names the call to fail, how many such calls go through first, and the check to make
  // while the fault is set.
  struct Row {
    const char* function;
    int n_passing;
    std::function<void()> check;
    // The number of times the fault must strike. Without this count, a row could pass although its
    // member never made the call in question.
    int n_hits = 1;
  };
  const Row rows[] = {
      {"QK_VERTEX_ask_faces", 1,
       [&] {
         // The set starts with a face in it, and the inquiry at the first vertex succeeds. An
         // empty set afterwards shows that the caller's entry and the faces gathered so far are
         // both dropped.
         std::set<Tag> faces{top};
         EXPECT_EQ(Edge::AskFacesAroundEdge(edge, faces, false), QK_ERROR_failed);
         EXPECT_THAT(faces, IsEmpty());
       }},
      {"QK_EDGE_ask_faces", 1,
       [&] {
         std::set<Tag> faces;
         // Here the faces of the first edge are kept although the second edge fails, so a caller
         // that ignores the code would see a partial set.
         EXPECT_EQ(Edge::AskFacesOfEdgeList(pair, faces, false), QK_ERROR_failed);
         EXPECT_EQ(faces, std::set<Tag>(first_faces.begin(), first_faces.end()));
       }},
      {"QK_EDGE_ask_vertices", 0,
       [&] {
         std::set<Tag> vertices;
         // The first edge fails and adds nothing, so only the two ends of the second edge are
         // left.
         EXPECT_OK(Edge::AskVertexSetOfEdges(pair, vertices));
         EXPECT_EQ(vertices, std::set<Tag>(second_ends.begin(), second_ends.end()));
       }},
      {"QK_VERTEX_ask_oriented_edges", 0,
       [&] {
         Tags adjacent;
         // The inquiry at the first vertex fails. The other vertex joins three edges, and leaving
         // out the edge itself gives two; without the fault there would be four.
         EXPECT_OK(Edge::AskAdjacentEdges(edge, adjacent));
         EXPECT_THAT(adjacent, SizeIs(2)) << "those at the end vertex alone";
       }},
      {"QK_FIN_ask_loop", 0,
       [&] {
         Tags loops;
         // A fin whose loop can't be had leaves a null in its place in the list, so callers must
         // expect nulls here even when the code is good.
         EXPECT_OK(Edge::AskLoops(edge, loops));
         EXPECT_THAT(loops, ElementsAre(kNullTag, testing::Ne(kNullTag)));
       }},
      {"QK_FIN_ask_loop", 3,
       [&] {
         // Each edge has two fins. The three calls that pass cover the first edge and one fin of
         // the second, and the fourth fails. The loops of the first edge are therefore still
         // there, not yet narrowed to the common one.
         Tags loops;
         EXPECT_EQ(Edge::AskCommonLoops(pair, loops), QK_ERROR_failed);
         EXPECT_EQ(loops, first_loops);
       }},
      {"QK_FIN_is_positive", 1,
       [&] {
         Tags fins;
         std::vector<bool> positive;
         // The first fin has been answered by the time the second fails. Both lists are emptied
         // together, so they never differ in length.
         EXPECT_EQ(Edge::AskFinsAndSenses(edge, fins, positive), QK_ERROR_failed);
         EXPECT_TRUE(fins.empty() && positive.empty());
       }},
      {"QK_FIN_is_positive", 0,
       [&] {
         Tag fin = 1;
         bool found = true;
         EXPECT_EQ(Edge::AskPositiveFin(edge, fin, found), QK_ERROR_failed);
         EXPECT_EQ(std::pair(fin, found), std::pair(kNullTag, false));
       }},
      {"QK_VERTEX_ask_precision", 1,
       [&] {
         double precision, ends[2];
         // One inquiry may pass and a second would fail. The member succeeds and the fault strikes
         // no times, since the precision of the one vertex is used for both ends.
         EXPECT_OK(Edge::AskPrecisions(ring, precision, ends)) << "a ring asks its vertex once";
         EXPECT_EQ(ends[0], ends[1]);
       },
       /*n_hits=*/0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.function << " after " << row.n_passing);
    // The fault is set only now, after all the setup, so that no call made in building the bodies
    // can use it up.
    FailCallAfter(row.function, row.n_passing);
    row.check();
    QK_DEBUG_counts_t counts{};
    QK_DEBUG_ask_counts(&counts);
    EXPECT_EQ(counts.n_hits, row.n_hits);
    // Takes away a fault that has not struck, as in the ring row, which would otherwise lie in
    // wait for a later call.
    QK_DEBUG_inject_fault(nullptr);
  }
}

TEST(EdgeWrappers, ARunEndsWhereTheNeighbourChanges) {
  const Tag edge = EdgesOf(MakeBlock(1))[0];
  // The same edge is cut twice, which makes three edges in place of one, all between the same two
  // loops. The run must gather those three and stop at the ends of the original edge, where the
  // neighbouring loops change.
  const Tags pieces{CutShortEdge(edge, 0.2), CutShortEdge(edge, 0.2)};
  Tags run, common;
  EXPECT_OK(Edge::AskRunWithSameLoops(pieces[1], run));
  ASSERT_THAT(run, SizeIs(3));
  // Neighbours in the list share exactly one vertex, so the run comes back in order along the
  // chain and not as a loose set.
  for (int i : {0, 1}) {
    EXPECT_OK(Edge::AskCommonVertices(run[i], run[i + 1], common));
    EXPECT_THAT(common, SizeIs(1));
  }
  // All four sides border the one loop of the sheet, so nothing ends the run until it has gone
  // right round, and each edge is counted once.
  EXPECT_OK(Edge::AskRunWithSameLoops(EdgesOf(MakeRectangle(1, 1))[0], run));
  EXPECT_THAT(run, SizeIs(4));
}

TEST(EdgeWrappers, AnIntervalFromVerticesCrossesTheSeamInEitherSense) {
  // The seam of the circle is at two pi, about 6.283, which lies inside this interval. The end
  // vertex by itself would give about 0.717, so the member has to add a turn to get 7.
  const Tag arc = WireEdge(MakeCircle(FrameAt({}), 1), {5, 7});
  // The second round runs on the reversed edge. Its vertices have changed places, yet the interval
  // must still come out as 5 to 7 with the low end first.
  for (int turn = 0; turn < 2; ++turn) {
    Interval interval;
    EXPECT_OK(Edge::FindIntervalFromVertices(arc, interval));
    EXPECT_NEAR(interval.low, 5, 1e-9);
    EXPECT_NEAR(interval.high, 7, 1e-9);
    Vector3 position, tangent;
    EXPECT_OK(Edge::AskEndPositionAndTangent(arc, /*at_end=*/true, true, position, tangent));
    EXPECT_TRUE(PointsCoincide(position, PositionOf(VerticesOf(arc)[1])));
    // The end lies 1 radian beyond the middle of the arc, so a unit tangent pointing onward gives
    // sin 1, about 0.84, and one pointing back gives the same below zero. The sign so tells
    // whether the tangent follows the edge, also once it is reversed.
    EXPECT_GT(VectorDot(tangent, position - MiddleOf(arc)), 0);
    EXPECT_OK(Edge::Reverse(arc));
  }
}

// A tolerant edge keeps its geometry in the curves of its fins, and answers with them; an exact
// edge has none there. Each fin's curve runs along the edge, whichever way the fin runs.
TEST(EdgeWrappers, ATolerantEdgeAnswersWithTheCurvesOfItsFins) {
  ScopedOperation operation;
  const Tags edges = EdgesOf(MakeBlock(1));
  const Tag exact = edges[1], tolerant = edges[0];
  ASSERT_OK(Edge::SetPrecision(tolerant, 1e-5, false));
  const Tags fins = FinsOf(tolerant);
  ASSERT_THAT(fins, SizeIs(2));
  const auto curve_of = [](Tag fin) {
    Tag curve = kNullTag;
    EXPECT_OK(Fin::AskCurve(fin, curve));
    return curve;
  };

  // Each flag starts as the opposite of the answer expected, so an untouched one fails the test.
  bool is_tolerant = false, no_curve = true, degenerate = true;
  EXPECT_OK(Edge::IsTolerant(tolerant, is_tolerant));
  EXPECT_TRUE(is_tolerant);
  Tag curve = kNullTag, first_fin = kNullTag;
  EXPECT_OK(Edge::AskFirstFin(tolerant, first_fin));
  EXPECT_OK(Edge::AskCurveOrFinCurve(tolerant, curve));
  EXPECT_EQ(curve, curve_of(first_fin));
  std::vector<Tag> all;
  EXPECT_OK(Edge::AskAllCurves(tolerant, all));
  EXPECT_THAT(all, testing::UnorderedElementsAre(curve_of(fins[0]), curve_of(fins[1])));
  EXPECT_OK(Edge::HasNoCurve(tolerant, no_curve));
  EXPECT_FALSE(no_curve);
  EXPECT_OK(Edge::AreAllCurvesDegenerate(tolerant, degenerate));
  EXPECT_FALSE(degenerate);

  for (Tag fin : fins) {
    Tag face = kNullTag, found_fin = kNullTag, fin_curve = kNullTag;
    ASSERT_OK(Fin::AskFace(fin, face));
    Interval interval;
    bool same_sense = false;
    EXPECT_OK(Edge::AskTolerantFinCurveOnFace(tolerant, face, found_fin, fin_curve, interval,
                                              same_sense));
    EXPECT_EQ(found_fin, fin);
    EXPECT_EQ(fin_curve, curve_of(fin));
    EXPECT_NEAR(interval.Length(), 1, 1e-9);
    EXPECT_TRUE(same_sense);
    // The exact edge is no error to this member: the call succeeds, and the null curve alone tells
    // that there is nothing. The variable still holds the curve found just above, so the null must
    // have been written.
    EXPECT_OK(Edge::AskTolerantFinCurveOnFace(exact, face, found_fin, fin_curve, interval,
                                              same_sense));
    EXPECT_EQ(fin_curve, kNullTag);
  }
  // Emptied first, so that the next check speaks of the exact edge alone, whether the member
  // replaces the list or adds to it.
  all.clear();
  EXPECT_OK(Edge::AskAllCurves(exact, all));
  EXPECT_THAT(all, IsEmpty());
  EXPECT_OK(Edge::AreAllCurvesDegenerate(exact, degenerate));
  // With no curves at all the answer is true, as for any statement about all members of an empty
  // list. A caller can't take it to mean that a degenerate curve exists.
  EXPECT_TRUE(degenerate);
}

// Each inquiry on the way counts: one that fails gives its code, or no curve, rather than an
// answer made up without it.
TEST(EdgeWrappers, AFailingInquiryOnTheWayChangesTheAnswer) {
  ScopedOperation operation;
  const Tag tolerant = EdgesOf(MakeBlock(1))[0];
  ASSERT_OK(Edge::SetPrecision(tolerant, 1e-5, false));
  const Tags fins = FinsOf(tolerant);
  ASSERT_THAT(fins, SizeIs(2));
  Tag face = kNullTag, curve = kNullTag, other_curve = kNullTag;
  ASSERT_OK(Fin::AskFace(fins[0], face));
  ASSERT_OK(Fin::AskCurve(fins[1], other_curve));

  // Asked once without a fault, to show that the answer is the curve of the fin on the other face.
  // The same call with the fault then succeeds but hands back no curve.
  EXPECT_OK(Edge::AskCurveOrOffFaceFinCurve(tolerant, face, curve));
  EXPECT_EQ(curve, other_curve);
  FailNextCall("QK_FIN_is_positive");
  EXPECT_OK(Edge::AskCurveOrOffFaceFinCurve(tolerant, face, curve));
  EXPECT_EQ(curve, kNullTag);

  Tags run{1};
  FailNextCall("QK_EDGE_ask_type");
  EXPECT_EQ(Edge::AskRunWithSameLoops(tolerant, run), QK_ERROR_failed);
  EXPECT_THAT(run, IsEmpty());

  bool no_curve = true;
  FailNextCall("QK_EDGE_ask_curve");
  EXPECT_OK(Edge::HasNoCurve(tolerant, no_curve)) << "the curves of the fins still count";
  EXPECT_FALSE(no_curve);

  const Tag exact = EdgesOf(MakeBlock(1))[1];
  Tags curves{7};
  FailCallAfter("QK_EDGE_ask_curve", 1);
  // The same edge is given twice, so the first inquiry passes and the second fails. The caller's
  // list is left as it was, without the curve already found.
  EXPECT_EQ(Edge::AskCurvesOfEdges(Tags{exact, exact}, curves), QK_ERROR_failed);
  EXPECT_THAT(curves, ElementsAre(7));

  bool is_tolerant = true;
  FailNextCall("QK_EDGE_ask_precision");
  EXPECT_EQ(Edge::IsTolerant(exact, is_tolerant), QK_ERROR_failed);
  EXPECT_TRUE(is_tolerant) << "the caller's value stays";
  FailNextCall("QK_EDGE_ask_precision");
  // The flag is still true from the call above, so false here is written by this member. The two
  // return the same code and differ only in what they leave in the output.
  EXPECT_EQ(Edge::IsTolerantOrFalse(exact, is_tolerant), QK_ERROR_failed);
  EXPECT_FALSE(is_tolerant);
}

TEST(FinWrappers, AnswerInTheDirectionOfTheFin) {
  ScopedOperation operation;
  const Tag block = MakeBlock(1);
  // One edge is made tolerant and the other eleven stay exact, so the 24 fins of the block include
  // both kinds.
  ASSERT_OK(Edge::SetPrecision(EdgesOf(block)[0], 1e-5, false));
  for (Tag fin : FinsOf(block)) {
    Tag vertices[2];
    Vector3 ends[2];
    std::vector<Vector2> uvs;
    Tag surf;
    EXPECT_OK(Fin::AskVertices(fin, vertices));
    EXPECT_EQ(Tags(vertices, vertices + 2), VerticesOf(fin));
    EXPECT_OK(Fin::AskEndPositions(fin, ends[0], ends[1], false));
    // Two samples are just the two ends, so they must match the parameters of the end positions,
    // and in the same order.
    EXPECT_OK(Fin::SampleUVs(fin, 2, uvs, false));
    EXPECT_OK(Fin::AskSurf(fin, surf));
    for (int end : {0, 1}) {
      Vector2 uv;
      EXPECT_TRUE(PointsCoincide(ends[end], PositionOf(vertices[end])));
      EXPECT_OK(Surf::ParameteriseVector(surf, ends[end], uv));
      EXPECT_LT(Vec2Distance(uv, uvs.at(end)), 1e-9);
    }
    bool same = true, close = false;
    // The ends are 1 apart, so an allowance of 1 on top of the precisions reaches from one to the
    // other.
    EXPECT_OK(Fin::AreEndVerticesClose(fin, same, close, 1));
    EXPECT_TRUE(!same && close);
    EXPECT_OK(Fin::AreEndVerticesClose(fin, same, close, -3));
    EXPECT_FALSE(close) << "an allowance below zero takes from the reach of the precisions";
  }
}

TEST(FinWrappers, FindTheSideOfABoxThatAFinRunsAlong) {
  ScopedOperation operation;
  const Tag face = FacesOf(MakeRectangle(1, 2))[0];
  const UVBox box = Ask(QK_FACE_find_uvbox, face);
  UVBox longer = box;
  // The box now goes 1 beyond the face in v. The fin along the old high v lies inside the box and
  // matches no side, the fins along the two u sides stop 1 short of covering theirs, and only the
  // low v side is covered in full.
  longer.high.v += 1;
  std::map<int, bool> covered;
  for (Tag fin : FinsOf(face)) {
    int side;
    double iso_parameter;
    Interval span;
    bool covers = false;
    EXPECT_OK(Fin::FindBoxSide(fin, longer, side, iso_parameter, span, covers, 1e-6));
    // Keyed by side, so two fins reported on the same side would leave fewer than the four entries
    // expected below.
    covered[side] = covers;
  }
  EXPECT_EQ(covered,
            (std::map<int, bool>{
                {kNoSide, false}, {kULowSide, false}, {kUHighSide, false}, {kVLowSide, true}}));
}

TEST(LoopWrappers, FindWhatLoopsShareAndTellTheirKinds) {
  ScopedOperation operation;
  const Tag block = MakeBlock(1), edge = EdgesOf(block)[0];
  const Tags faces = FacesOf(edge);
  ASSERT_THAT(faces, SizeIs(2));
  const Tag loop = LoopsOf(faces[0]).at(0), other = LoopsOf(faces[1]).at(0);
  Tags ends = VerticesOf(edge), common;
  // The common vertices are compared as a list in rising order of tag.
  std::ranges::sort(ends);
  EXPECT_OK(Loop::AskCommonVertices(loop, other, common));
  EXPECT_EQ(common, ends);

  Tags arriving;
  // A loop passes through a corner of the block once, so just one of its fins ends there.
  EXPECT_OK(Loop::AskFinsEndingAt(loop, ends[1], arriving));
  ASSERT_THAT(arriving, SizeIs(1));
  EXPECT_EQ(VerticesOf(arriving[0]).at(1), ends[1]);

  const Tag drilled = MakeDrilledBlock(10, 2);
  Tags both;
  for (Tag face : FacesOf(drilled)) {
    // Looks for a flat face that the hole goes through, which has an outer and an inner loop.
    // Where several qualify the last is kept, and any of them will do.
    if (ClassOf(Ask(QK_FACE_ask_surf, face)) == QK_CLASS_plane && LoopsOf(face).size() == 2)
      both = LoopsOf(face);
  }
  ASSERT_THAT(both, SizeIs(2));
  const Tag spare = MakeBlock(1), gone = LoopsOf(spare).at(0);
  ASSERT_OK(QK_ENTITY_delete(1, &spare));
  std::vector<int> types;
  // The dead loop stands between two live ones, to show that it gets the unclear type in its own
  // place and neither ends the call nor shifts the others.
  EXPECT_OK(Loop::AskTypes(Tags{both[0], gone, both[1]}, types));
  ASSERT_THAT(types, SizeIs(3));
  EXPECT_EQ(types[1], QK_LOOP_type_unclear);
  EXPECT_THAT((std::vector<int>{types[0], types[2]}),
              testing::UnorderedElementsAre(QK_LOOP_type_outer, QK_LOOP_type_inner));
}

TEST(EdgeDeviation, MeasuresTheGapAndTheOverlap) {
  // The segments cover x from 0 to 10 and from 4 to 14, so they run side by side from 4 to 10, a
  // length of 6 on each, at a distance of 1e-3.
  const Tag first = Segment({0, 0, 0}, {10, 0, 0}), second = Segment({4, 1e-3, 0}, {14, 1e-3, 0});
  double deviation, lengths[2];
  bool reaches[4];
  EXPECT_OK(Edge::FindDeviation(first, second, deviation, true, 1e-3, lengths, reaches));
  EXPECT_NEAR(deviation, 1e-3, 1e-9);
  EXPECT_THAT(lengths, Each(DoubleNear(6, 1e-6)));
  // The ends that reach are x = 10 of the first and x = 4 of the second, each alongside the other
  // segment. The ends at 0 and 14 lie beyond it.
  EXPECT_THAT(reaches, ElementsAre(false, true, true, false));

  // The gap of 1e-3 is over the allowance of 1e-4, which ends in an error when the flag is true.
  // The measured gap is handed back all the same, and with the flag false the same call succeeds.
  EXPECT_EQ(Edge::FindDeviation(first, second, deviation, true, 1e-4), QK_ERROR_not_alongside);
  EXPECT_NEAR(deviation, 1e-3, 1e-9);
  EXPECT_OK(Edge::FindDeviation(first, second, deviation, false, 1e-4));

  // Starts 1 past the end of the first segment, so no part runs alongside. That is an error even
  // with the flag false, and the deviation is then the model size, not a measured gap.
  const Tag beyond = Segment({11, 0, 0}, {12, 0, 0});
  EXPECT_EQ(Edge::FindDeviation(first, beyond, deviation, false, 1), QK_ERROR_not_alongside);
  EXPECT_EQ(deviation, kModelSize);

  // From here on the calls run under the older release, where a gap over the allowance is no error
  // and segments that don't overlap give a different code.
  ScopedOperation old(Release(16, 0));
  EXPECT_OK(Edge::FindDeviation(first, second, deviation, true, 1e-4));
  EXPECT_NEAR(deviation, 1e-3, 1e-9);
  EXPECT_EQ(Edge::FindDeviation(first, beyond, deviation, true, 1), QK_ERROR_cannot_measure);
}

TEST(EdgeDeviation, SumsTwoPortions) {
  const Tag first = WireEdge(MakeCircle(FrameAt({}), 1), {0, 4});
  // The first arc covers 0 to 4, and this one covers 3.5 to a quarter past a full turn. They
  // overlap from 3.5 to 4 and again from 0 to 0.25, so the lengths must add up to 0.5 + 0.25 =
  // 0.75.
  const Tag second = WireEdge(MakeCircle(FrameAt({0, 0, 1e-4}), 1), {3.5, kTwoPi + 0.25});
  double deviation, lengths[2];
  EXPECT_OK(Edge::FindDeviation(first, second, deviation, true, 1e-2, lengths));
  EXPECT_NEAR(deviation, 1e-4, 1e-8);
  EXPECT_THAT(lengths, Each(DoubleNear(0.75, 1e-2)));
}

TEST(EdgeDeviation, RemeasuresAlongTheCurveAcrossItsSeam) {
  const Tag ring = EdgesOf(MakeDisc(1))[0];
  const auto length_between = [&](double a, double b) {
    const Vector3 samples[] = {{std::cos(a), std::sin(a), 0}, {std::cos(b), std::sin(b), 0}};
    // Starts below zero, so a length of 0 is one that the member has written.
    double length = -1;
    EXPECT_TRUE(Edge::CurveLengthAlongSamples(ring, {0, kTwoPi}, samples, length));
    return length;
  };
  // The samples lie on either side of the seam. The short way between them is 1 radian, so 1 long
  // on a unit circle, while the way that avoids the seam would be about 5.28.
  EXPECT_NEAR(length_between(-0.5, 0.5), 1, 1e-2);
  // The half turn is about 3.14 long and its chord 2. The member still returns true, so a caller
  // has to look for the length of 0.
  EXPECT_EQ(length_between(0, kPi), 0) << "an arc too unlike its chord";
}

TEST(TopolWrappers, RelateEachPairOfTouchingBoxesOnce) {
  // Writes down each pair it is given and answers with a fixed value, which decides whether the
  // search goes on.
  struct Recorder : Topol::Relation {
    int Relate(Tag later, Tag earlier) override {
      pairs.emplace_back(later, earlier);
      return answer;
    }
    std::vector<std::pair<Tag, Tag>> pairs;
    int answer = kGoOn;
  } all, first;
  first.answer = Topol::Relation::kStop;
  // The boxes stand in a row: a and b touch at x = 1, b and c at x = 2, while a and c are 1 apart.
  // The fourth box, at x = 9, touches none.
  const Tag a = MakeBlock(1), b = MakeBlock(1, {1, 0, 0}), c = MakeBlock(1, {2, 0, 0});
  const std::set<Tag> bodies{a, b, c, MakeBlock(1, {9, 0, 0})};
  Topol::RelateBoxClashes(bodies, all);
  Topol::RelateBoxClashes(bodies, first);
  EXPECT_THAT(all.pairs, ElementsAre(std::pair(b, a), std::pair(c, b)));
  EXPECT_THAT(first.pairs, SizeIs(1));
}

TEST(TopolWrappers, SortByIdentifierKeepsTiesInTheirOrder) {
  // A copy keeps the identifiers of its faces under new tags, so the tags disagree with the order.
  const Tag block = MakeBlock(1);
  Tag copy = kNullTag;
  ASSERT_OK(QK_ENTITY_copy(block, &copy));
  const Tags faces = FacesOf(block), copied = FacesOf(copy);
  const auto id = [](Tag entity) { return Ask(QK_ENTITY_ask_identifier, entity); };
  // These two checks hold the ground for the test: a face and its copy tie, and the faces differ
  // from each other. Without them the order expected below would prove nothing.
  ASSERT_EQ(id(faces[0]), id(copied[0]));
  ASSERT_LT(id(faces[0]), id(faces[1]));
  // Both tied pairs appear in a chosen order, the original first in one and the copy first in the
  // other. The result keeps each as it was, which a sort that fell back on tags could not do for
  // both.
  Tags entities{copied[1], faces[1], faces[0], block, copied[0]};
  Topol::SortByIdentifier(entities);
  EXPECT_THAT(entities, ElementsAre(block, faces[0], copied[0], copied[1], faces[1]));
}

TEST(VertexWrappers, TellNearnessAndNeighbours) {
  const Tag block = MakeBlock(1), corner = VertexNear(block, {0, 0, 0}),
            along_x = VertexNear(block, {1, 0, 0}), far = VertexNear(block, {1, 1, 1});
  ForcePrecision(corner, 1e-6);
  bool flag = false;
  // The reach is the precision of the vertex plus the allowance, 1e-6 + 0.1e-6 = 1.1e-6. A
  // position at that distance counts as near, and one at 1.2e-6 does not.
  EXPECT_OK(Vertex::IsNearPosition(corner, {1.1e-6, 0, 0}, flag, 0.1e-6));
  EXPECT_TRUE(flag);
  EXPECT_OK(Vertex::IsNearPosition(corner, {1.2e-6, 0, 0}, flag, 0.1e-6));
  EXPECT_FALSE(flag);
  // The vertices are 1 apart. The allowance falls short by 1e-6, which the precision of the corner
  // makes up; an allowance of 0.99 leaves far more than the precisions can fill.
  EXPECT_OK(Vertex::AreWithinPrecisions(corner, along_x, flag, 1 - 1e-6));
  EXPECT_TRUE(flag);
  EXPECT_OK(Vertex::AreWithinPrecisions(corner, along_x, flag, 0.99));
  EXPECT_FALSE(flag);

  std::set<Tag> neighbours;
  EXPECT_OK(Vertex::AskNeighbourVertices(corner, neighbours));
  EXPECT_THAT(neighbours, testing::UnorderedElementsAre(along_x, VertexNear(block, {0, 1, 0}),
                                                        VertexNear(block, {0, 0, 1})));
  Tag edge = kNullTag;
  // An assignment yields the variable itself, so the flag is lowered first and then handed over as
  // the output.
  EXPECT_OK(Vertex::FindCommonEdge(corner, along_x, flag = false, edge));
  EXPECT_TRUE(flag);
  EXPECT_EQ(edge, EdgeNear(block, {0.5, 0, 0}));
  EXPECT_OK(Vertex::FindCommonEdge(corner, far, flag = false, edge));
  EXPECT_FALSE(flag);

  // Of the six fins round a corner of a block, one of each face ends there.
  std::vector<Tag> fins, arriving;
  std::vector<bool> ends_here;
  EXPECT_OK(Vertex::AskFinsAndSenses(corner, fins, ends_here));
  EXPECT_EQ(fins.size(), 6);
  EXPECT_EQ(std::ranges::count(ends_here, true), 3);
  EXPECT_OK(Vertex::AskFinsWithEdgeSense(corner, arriving));
  ASSERT_EQ(arriving.size(), 3);
  // A set, so that the count of three below means three different faces and not one face met
  // again.
  std::set<Tag> faces;
  for (Tag fin : arriving) {
    Tag end = kNullTag, face = kNullTag;
    EXPECT_OK(Fin::AskEndVertex(fin, /*at_end=*/true, end));
    EXPECT_EQ(end, corner);
    EXPECT_OK(Fin::AskFace(fin, face));
    faces.insert(face);
  }
  EXPECT_EQ(faces.size(), 3);

  // A corner of three edges is no mere break in a chain; one of a rectangle's two edges is.
  EXPECT_OK(Vertex::CheckEdgeTypeToken3650(corner, flag));
  EXPECT_FALSE(flag);
  EXPECT_OK(Vertex::CheckEdgeTypeToken3650(VertexNear(MakeRectangle(1, 1), {0, 0, 0}), flag));
  EXPECT_TRUE(flag);

  EXPECT_OK(Vertex::IsIsolated(corner, flag));
  EXPECT_FALSE(flag);
}

TEST(VertexWrappers, FindALoneVertexAtAPole) {
  const Tag sphere = MakeSphere(1), face = FacesOf(sphere)[0];
  Tag pole = kNullTag, side = kNullTag;
  // The imprinted points become vertices with no edges. The first is at the pole, where a whole
  // side of the sphere's parameter range shrinks to a point, and the second is on the equator,
  // where nothing of the kind happens.
  ASSERT_OK(QK_FACE_imprint_point(face, MakePoint({0, 0, 1}), &pole));
  ASSERT_OK(QK_FACE_imprint_point(face, MakePoint({1, 0, 0}), &side));
  for (const auto& [vertex, at_pole] : {std::pair(pole, true), std::pair(side, false)}) {
    bool flag = false;
    EXPECT_OK(Vertex::IsIsolated(vertex, flag));
    EXPECT_TRUE(flag);
    EXPECT_OK(Vertex::LiesOnSurfaceDegeneracy(vertex, face, flag));
    EXPECT_EQ(flag, at_pole);
  }
}

TEST(TopolWrappers, RangesKeepToTheirBoundsAndLeaveNothingBehind) {
  const Tags blocks{MakeBlock(1), MakeBlock(1, {3, 0, 0})};
  // Counts the entities that exist, so that a helper left behind by a range inquiry shows up as a
  // difference. The count is compared after one call that succeeds and one that fails.
  const auto n_entities = [] {
    QK_DEBUG_counts_t counts;
    QK_DEBUG_ask_counts(&counts);
    return counts.n_entities;
  };
  const int before = n_entities();
  double distance;
  Vector3 nearest;
  EXPECT_OK(Topol::FindRangeToPoint(blocks[0], {0.5, 0.5, 3}, distance, &nearest));
  EXPECT_TRUE(PointsCoincide(nearest, {0.5, 0.5, 1}));
  EXPECT_NE(Topol::FindRangeToPoint(kNullTag, {}, distance), QK_ERROR_none);
  EXPECT_EQ(n_entities(), before);

  // A distance is handed back only when one was found.
  EXPECT_OK(Topol::RangeVectorDistance(blocks[0], {0.5, 0.5, 3}, distance));
  EXPECT_NEAR(distance, 2, 1e-9);
  // A value that no call here would give. The first member leaves it alone on failure, while the
  // next one sets the distance to 0, so a 0 from that one must be read together with its code.
  distance = 7;
  EXPECT_NE(Topol::RangeVectorDistance(kNullTag, {0.5, 0.5, 3}, distance), QK_ERROR_none);
  EXPECT_EQ(distance, 7);
  EXPECT_NE(Topol::RangeVectorNearest(kNullTag, {0.5, 0.5, 3}, nearest, distance), QK_ERROR_none);
  EXPECT_EQ(distance, 0);

  // The blocks cover x from 0 to 1 and from 3 to 4, so the nearer is 0.5 away. A last argument of
  // 0 sets no limit, whereas 0.1 is a limit that leaves both blocks out of reach.
  EXPECT_OK(Topol::RangeArrayVectorDistance(blocks, {2.5, 0, 0}, distance, 0));
  EXPECT_NEAR(distance, 0.5, 1e-9);
  EXPECT_EQ(Topol::RangeArrayVectorDistance(blocks, {2.5, 0, 0}, distance, 0.1),
            QK_ERROR_no_nearest_point);
  EXPECT_EQ(distance, kModelSize);
  QKRangeResult range;
  EXPECT_OK(Topol::FindRange(blocks[0], blocks[1], &range));
  // The first block ends at x = 1 and the second starts at 3. Taking the first position from the
  // second also checks that the two ends are given in the order of the arguments.
  EXPECT_NEAR(range.second.position.x - range.position.x, 2, 1e-9);
  EXPECT_EQ(Topol::RangeArray(blocks, {}, &range), QK_ERROR_no_nearest_point);
  range.distance = 7;
  // A count of zero gives the same code as an empty list, and the distance is overwritten with 0
  // rather than left at 7.
  EXPECT_EQ(Topol::RangeArrayVectorN(0, blocks.data(), {}, &range), QK_ERROR_no_nearest_point);
  EXPECT_EQ(range.distance, 0);
  EXPECT_OK(Topol::RangeArrayVectorN(Count(blocks), blocks.data(), {2.5, 0, 0}, &range));
  EXPECT_NEAR(range.distance, 0.5, 1e-9);

  // To geometry: a line below the blocks, along them, and the parameter of its nearest point.
  const Tag below = MakeLine({0, -1, 0}, {1, -1, 0});
  Vector2 parameters;
  // The line runs at y = -1 below both blocks, so every point under either one is equally near, at
  // a distance of 1. The test can't ask for one particular point, only for one under a block.
  EXPECT_OK(Topol::RangeGeomArray(blocks, below, distance, &parameters));
  EXPECT_NEAR(distance, 1, 1e-9);
  Vector3 on_line;
  // The parameter is turned into a point on the line before it is judged, so the test does not
  // depend on how the line is parametrised.
  ASSERT_OK(Curve::Eval(below, parameters.u, on_line));
  const auto under = [&](double low) {
    return on_line.x > low - 1e-9 && on_line.x < low + 1 + 1e-9;
  };
  EXPECT_TRUE(under(0) || under(3)) << on_line.x;
}

}  // namespace
}  // namespace qmr::ToQKApi
