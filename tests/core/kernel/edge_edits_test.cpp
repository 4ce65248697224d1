// The wrappers that change a model through an edge or a vertex.
#include <functional>

#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/loop.h"
#include "core/kernel/topol.h"
#include "core/kernel/vertex.h"
#include "qk/debug.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/failing_calls.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"

namespace qmr::ToQKApi {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

// Holds the operation that each test runs in, together with builders for shapes with very short
// edges, slits and spikes, and helpers that make a kernel call fail.
class EdgeEdits : public testing::Test {
 protected:
  // A unit prism with the corner at (1, 1) cut off by a face of that width.
  static Tag MakeCutCorner(double width) {
    // The new face is the diagonal of a right triangle with equal legs, so each leg is the width
    // over the root of 2. A width of 1e-4 takes about 7.07e-5 off both sides.
    const double cut = width / std::sqrt(2.0);
    return MakePrism({{0, 0}, {1, 0}, {1, 1 - cut}, {1 - cut, 1}, {0, 1}}, 1);
  }

  // Two unit squares side by side whose shared side is slit from its middle up, the slit opening
  // to 2e-6 at the top.
  static Tag MakeSlitSheet() {
    // Both faces run through points 1 and 5, which makes the lower half of the side common. Above
    // point 5 one face goes to point 6 and the other comes from point 4, so those two edges stay
    // laminar.
    return MakeFlatSheet(
        {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {1 + 1e-6, 2}, {1, 1}, {1 - 1e-6, 2}, {0, 2}},
        {{0, 1, 5, 6, 7}, {1, 2, 3, 4, 5}});
  }

  // The two laminar edges that meet at the foot of the slit.
  static Tags SidesOfSlit(Tag sheet) {
    Tags sides;
    std::vector<bool> senses;
    // A third edge meets at this vertex, the shared one below it, but it has a face on both sides
    // and is not wanted.
    EXPECT_OK(Vertex::AskEdgesOfType3701(VertexNear(sheet, {1, 1, 0}), sides, senses));
    return sides;
  }

  // Faces in z = 0, each through some of the points.
  static Tag MakeFlatSheet(const std::vector<Vector2>& points,
                           const std::vector<std::vector<int>>& faces) {
    // Each face is a list of indices into the points, given anticlockwise round the face. Two
    // faces that name the same pair of points, in opposite orders, share that edge.
    BodyBuilder builder;
    for (const Vector2& point : points) builder.AddVertex({point.u, point.v, 0});
    for (const auto& corners : faces)
      builder.AddFace(MakePlane(FrameAt({})), true, {builder.Through(corners)});
    return builder.Build(/*solid=*/false);
  }

  // The second face wraps round a spike of the first, whose tip at (0.5, 2) has just two edges.
  static Tag MakeSpikedSheet() {
    // Points 3, 4 and 5 form the spike, 0.002 wide at its foot. Both faces pass through them, so
    // each side of the spike has the same two faces.
    return MakeFlatSheet(
        {{0, 0}, {1, 0}, {1, 1}, {0.501, 1}, {0.5, 2}, {0.499, 1}, {0, 1}, {1, 3}, {0, 3}},
        {{0, 1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 7, 8}});
  }

  // Only the named function is affected. A test in which the failure may go unused has to clear
  // it, or a later call would meet it.
  static void FailNext(const char* function, int code, int n_times = 1) {
    QK_DEBUG_fault_t fault = QK_DEBUG_fault_default();
    fault.function = function;
    fault.code = code;
    fault.n_times = n_times;
    QK_DEBUG_inject_fault(&fault);
  }

  // Zips as the latest release does, with rollback. By default neither the convexity nor the face
  // to be closed is given.
  static int Zip(Tag edge_1, Tag edge_2, int convexity = QK_convexity_unknown,
                 Tag face = kNullTag) {
    return Edge::ZipOrUnslit(edge_1, edge_2, kLatestVersion, face, convexity,
                             /*with_rollback=*/true);
  }

  ScopedOperation operation_;
};

TEST_F(EdgeEdits, MergingLeavesOneVertexInTheMiddleIfTheToleranceAllows) {
  // The edge near (1, 1, 1) is the top of the cut, only 1e-5 long.
  const Tag body = MakeCutCorner(1e-5), edge = EdgeNear(body, {1, 1, 1}),
            start = VerticesOf(edge)[0];
  // Has to be read now, since the edge is gone after the merge.
  const Vector3 middle = MiddleOf(edge);
  // A tolerance of 1e-7 cannot cover an edge of 1e-5, so the edge must survive.
  EXPECT_EQ(Edge::MergeVerticesAtEnd(edge, true, true, true, 1e-7), QK_ERROR_not_applicable);
  ASSERT_TRUE(IsAlive(edge));

  EXPECT_OK(Edge::MergeVerticesAtEnd(edge, true, true, true, 1e-4));
  EXPECT_FALSE(IsAlive(edge));
  EXPECT_LT(VectorDistance(PositionOf(start), middle), 1e-7);
  // From the middle the ball has to reach both old ends, which is half the length: 5e-6.
  EXPECT_NEAR(PrecisionOf(start), 5e-6, 2e-7);
}

TEST_F(EdgeEdits, AMergeStandsWhenANeighbourBlocksTheNewBall) {
  for (bool optimise : {false, true}) {
    const Tag body = MakeCutCorner(1e-3), edge = EdgeNear(body, {1, 1, 1});
    // Makes a very short edge beside the one to be merged; the ball of the merged vertex would
    // swallow it.
    const Tag blocker = CutShortEdge(edge, 1e-6);
    ForcePrecision(VerticesOf(blocker)[0], 2e-6);
    Tags blocking;
    // The merge is carried out in both rounds and names the blocker in both. Only when optimising
    // was asked for does the code report that it could not be done.
    EXPECT_EQ(Edge::MergeVerticesAtEnd(edge, true, true, optimise, 0, &blocking),
              optimise ? QK_ERROR_not_applicable : QK_ERROR_none);
    EXPECT_FALSE(IsAlive(edge));
    EXPECT_THAT(blocking, ElementsAre(blocker));
  }
}

TEST_F(EdgeEdits, AVertexTakesABallThatIsClearWhereItGoes) {
  const Tag body = MakeCutCorner(1e-4), edge = EdgeNear(body, {1, 1, 1}),
            vertex = VerticesOf(edge)[0];
  // The new place lies three edge lengths further out, so the other vertex is then 4e-4 away.
  const Vector3 here = PositionOf(vertex),
                away = here + 3 * (here - PositionOf(VerticesOf(edge)[1]));
  const std::string before = TextOf(body);
  Tags blocking;
  // At its present place a ball of 2e-4 would swallow the whole edge, which is 1e-4 long. The call
  // names that edge and leaves the body as it was.
  EXPECT_EQ(Vertex::SetPrecision(vertex, here, 2e-4, &blocking), QK_ERROR_bad_tolerance);
  EXPECT_THAT(blocking, ElementsAre(edge));
  EXPECT_EQ(TextOf(body), before);

  // Moved away, the same ball clears the other end, 4e-4 against 2e-4.
  EXPECT_OK(Vertex::SetPrecision(vertex, away, 2e-4));
  EXPECT_EQ(Vector3(PositionOf(vertex)), away);
  EXPECT_EQ(PrecisionOf(vertex), 2e-4);
}

TEST_F(EdgeEdits, PrecisionsAreWidenedTightenedAndReset) {
  const Tag block = MakeBlock(1), edge = EdgesOf(block)[0], vertex = VerticesOf(edge)[0];
  ASSERT_OK(Edge::SetPrecision(edge, 1e-4, false));
  double covering;
  EXPECT_OK(Vertex::PrecisionFromEdges(vertex, covering));
  // The vertex must enclose the balls of its edges, so its precision is the widest of them plus
  // the exact precision.
  EXPECT_DOUBLE_EQ(covering, 1e-4 + QK_EXACT_PRECISION);

  bool improved;
  // The block's geometry is exact, so the precision of 1e-4 was wider than needed and can shrink.
  EXPECT_OK(Edge::OptimisePrecision(edge, &improved));
  EXPECT_TRUE(improved);
  EXPECT_OK(Vertex::OptimisePrecision(vertex, true, false, &improved));
  EXPECT_TRUE(improved);
  EXPECT_LT(PrecisionOf(vertex), 1e-6);
  EXPECT_OK(Edge::ResetPrecision(edge));
  EXPECT_EQ(PrecisionOf(edge), QK_EXACT_PRECISION);
  // An edge that is already exact has nothing to reset, and that is reported as a failure.
  EXPECT_EQ(Edge::ResetPrecision(edge), kFailed);
  EXPECT_THAT(FaultsOf(block), IsEmpty());

  // Taking the point from the other end of the edge is enough to stop the check of this vertex.
  StripGeometry(VerticesOf(edge)[1]);
  EXPECT_EQ(Vertex::CheckPrecisionChange(vertex, false), QK_ERROR_missing_geometry);
}

TEST_F(EdgeEdits, OptimisingHandsOnARefusalAndOnlyTheOlderFormKeepsAnUnreadResult) {
  const Tag edge = EdgesOf(MakeBlock(1))[0];
  // Three ways to optimise the same edge, with the one point in which they differ: whether the new
  // precision stays when it cannot be read back.
  const struct {
    const char* name;
    std::function<int()> optimise;
    bool keeps_unread_result;
  } members[] = {
      {"precision", [&] { return Edge::OptimisePrecision(edge); }, false},
      {"to tolerance", [&] { return Edge::OptimiseToTolerance(edge, 1e-6, false); }, false},
      {"legacy", [&] { return Edge::OptimiseToToleranceLegacy(edge, 1e-6); }, true},
  };
  for (const auto& [name, optimise, keeps_unread_result] : members) {
    // Each round starts from the same wide precision, whatever the previous one left.
    ASSERT_OK(Edge::SetPrecision(edge, 1e-4, false));
    FailCalls("QK_EDGE_optimise", QK_ERROR_bad_tolerance);
    EXPECT_EQ(optimise(), QK_ERROR_bad_tolerance) << name;
    // Cleared before the precision is read, so that the check itself is not disturbed.
    QK_DEBUG_inject_fault(nullptr);
    EXPECT_EQ(PrecisionOf(edge), 1e-4) << name;
    // The optimised precision cannot be read back.
    ASSERT_OK(Edge::SetPrecision(edge, 1e-4, false));
    // The first reading succeeds and the second fails, after the edge has been optimised.
    FailCallAfter("QK_EDGE_ask_precision", 1);
    EXPECT_EQ(optimise(), QK_ERROR_failed) << name;
    QK_DEBUG_inject_fault(nullptr);
    // Below 1e-4 means that the optimised value was kept, as in the older form; the other two put
    // 1e-4 back.
    EXPECT_EQ(PrecisionOf(edge) < 1e-4, keeps_unread_result) << name;
  }
}

TEST_F(EdgeEdits, AWiderBallNeedsTheExtentOfItsClosedEdges) {
  // A closed wire edge on a line has no interval there, and the kernel says why.
  Tag wire = kNullTag;
  ASSERT_OK(Curve::MakeWireBody(MakeCircle(FrameAt({}), 1), {0, kTwoPi}, wire));
  const Tag edge = EdgesOf(wire).at(0), vertex = VerticesOf(edge)[0];
  // Edge and vertex stay as they are; only the circle beneath is replaced by an endless line, on
  // which the closed edge has no extent.
  SwapCurve(edge, MakeLine({1, 0, 0}, {0, 1, 0}));
  // The extent is needed only when a vertex that is not exact is to be widened, so only the last
  // case, which has both, runs into the missing interval.
  const struct {
    double precision;
    bool widen;
    int code;
  } cases[] = {{1e-6, false, QK_ERROR_none},
               {QK_EXACT_PRECISION, true, QK_ERROR_none},
               {1e-6, true, QK_ERROR_missing_geometry}};
  for (const auto& [precision, widen, code] : cases) {
    ForcePrecision(vertex, precision);
    EXPECT_EQ(Vertex::CheckPrecisionChange(vertex, widen), code) << precision << widen;
  }
}

TEST_F(EdgeEdits, RetriesRiseUntilTheGapIsCovered) {
  const Tag block = MakeBlock(1), edge = EdgeNear(block, {0.5, 0, 1});
  // Raises the top plane by 5e-5 while the edge stays at z = 1, so any precision that covers both
  // must be at least 5e-5.
  SwapSurface(FacesOf(block)[5], MakePlane(FrameAt({0, 0, 1 + 5e-5})), true);
  // The retries may go up to 4e-5, short of the gap of 5e-5.
  EXPECT_EQ(Edge::SetPrecisionWithRetry(edge, 1e-5, 4e-5, nullptr, nullptr, false),
            QK_ERROR_bad_tolerance);
  EXPECT_OK(Edge::SetPrecisionWithRetry(edge, 1e-5, 1e-4, nullptr, nullptr, false));
  // With room up to 1e-4 the retries stop soon after the gap is covered, between 5e-5 and 5.5e-5.
  EXPECT_NEAR(PrecisionOf(edge), 5.25e-5, 2.5e-6);

  ForcePrecision(edge, 1e-3);
  // A target of 1e-5 is out of reach across a gap of 5e-5, so the call fails, yet the precision
  // has come down from 1e-3.
  EXPECT_EQ(Edge::Optimise(edge, 1e-5, /*enforce=*/true), kFailed);
  EXPECT_LT(PrecisionOf(edge), 1e-4) << "the gain stays";
  // Now the precision is too small for the gap. Enforcing may raise it, as long as it stays within
  // the target of 1e-4.
  ForcePrecision(edge, 1e-6);
  EXPECT_OK(Edge::Optimise(edge, 1e-4, /*enforce=*/true));
  EXPECT_GE(PrecisionOf(edge), 5e-5);
}

TEST_F(EdgeEdits, ARefusedPrecisionNamesTheShortEdge) {
  const Tag body = MakeCutCorner(1e-5), short_edge = EdgeNear(body, {1, 1, 1});
  std::set<Tag> blockers{1};
  // The long edge ends at the short one. A precision of 1e-4 round it would swallow the neighbour
  // of 1e-5, which is returned as the blocker in place of the stale tag.
  EXPECT_EQ(Edge::SetPrecisionCollect(EdgeNear(body, {1, 0.5, 1}), 1e-4, nullptr, &blockers, false),
            QK_ERROR_blocked_by_short_edges);
  EXPECT_THAT(blockers, ElementsAre(short_edge));
}

TEST_F(EdgeEdits, ProtectedRepairCuresAnEdgeAndContainsAFault) {
  const Tag block = MakeBlock(1), top = FacesOf(block)[5];
  // Lifts the top plane off its four edges by 1e-6, well within the 1e-5 that the repair may use.
  SwapSurface(top, MakePlane(FrameAt({0, 0, 1 + 1e-6})), true);
  const std::string before = TextOf(block);
  QK_DEBUG_fault_t fault = QK_DEBUG_fault_default();
  fault.function = "QK_EDGE_repair";
  fault.code = QK_ERROR_internal;
  // A serious error is more than a refused call. The wrapper must turn it into a code of its own
  // and restore the model.
  fault.severity = QK_ERROR_serious;
  QK_DEBUG_inject_fault(&fault);
  EXPECT_EQ(Edge::ProtectedRepair(EdgesOf(top), true, true, 1e-5), QMR_ERROR_kernel_rte);
  EXPECT_EQ(TextOf(block), before);

  // The failure was for one call only, so the same repair now runs through.
  EXPECT_OK(Edge::ProtectedRepair(EdgesOf(top), true, true, 1e-5));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
  StripGeometry(EdgesOf(top)[0]);
  EXPECT_EQ(Edge::RepairTracked(EdgesOf(top)[0], true, true, 1e-5), QK_ERROR_missing_geometry);
}

TEST_F(EdgeEdits, ACurveAttachedAgainstTheEdgeIsTurnedOnlyOnce) {
  const Tag block = MakeBlock(1), edge = EdgesOf(block)[0];
  const Tags ends = VerticesOf(edge);
  StripGeometry(edge);
  // The line runs from the end to the start and the sense given is false. The edge is turned to
  // follow it, so its vertices come back in the opposite order.
  EXPECT_OK(
      Edge::AttachCurveWithSense(edge, MakeLine(PositionOf(ends[1]), PositionOf(ends[0])), false));
  EXPECT_THAT(VerticesOf(edge), ElementsAre(ends[1], ends[0]));
  EXPECT_THAT(FaultsOf(block), IsEmpty());

  // The attach answers with the release of what it tracked.
  const Tag other = EdgesOf(block)[1];
  const Tags other_ends = VerticesOf(other);
  StripGeometry(other);
  FailNextCall("QK_ENTITY_track_r_f");
  EXPECT_EQ(Edge::AttachCurveWithSense(
                other, MakeLine(PositionOf(other_ends[0]), PositionOf(other_ends[1])), true),
            QK_ERROR_failed);
}

// Only an attach that asks for no checks may fall back to the older call.
TEST_F(EdgeEdits, APlainAttachFallsBackToTheOlderCall) {
  const Tag block = MakeBlock(1);
  for (const bool check_vertices : {false, true}) {
    // Takes another edge in the second round, since the first one already has a curve again.
    const Tag edge = EdgesOf(block)[check_vertices ? 3 : 2];
    const Tags ends = VerticesOf(edge);
    StripGeometry(edge);
    // Only the newer call fails, so a curve on the edge afterwards must come from the older one.
    FailNextCall("QK_EDGE_attach_curves_2");
    const int code =
        Edge::AttachCurve(edge, MakeLine(PositionOf(ends[0]), PositionOf(ends[1])),
                          check_vertices, /*check_geometry=*/false);
    Tag curve = kNullTag;
    ASSERT_OK(Edge::AskCurve(edge, curve));
    if (check_vertices) {
      EXPECT_EQ(std::pair(code, curve), std::pair(QK_ERROR_failed, kNullTag));
    } else {
      EXPECT_OK(code);
      EXPECT_NE(curve, kNullTag);
    }
  }
}

TEST_F(EdgeEdits, SplittingFindsTheNearestPlaceAndCanGiveAwayEitherEnd) {
  const Tag block = MakeBlock(1), edge = EdgeNear(block, {0.5, 0, 0});
  const Tags ends = VerticesOf(edge);
  Tag vertex, piece;
  // The point is 1e-3 off the edge, ten times the tolerance.
  EXPECT_EQ(Edge::SplitAtPosition(edge, {0.5, 0, -1e-3}, 1e-4, vertex, piece),
            QK_ERROR_no_nearest_point);
  // Now it is 1e-5 off and accepted. The new vertex goes to the nearest point of the edge, not to
  // the point given.
  EXPECT_OK(Edge::SplitAtPosition(edge, {0.5, 0, -1e-5}, 1e-4, vertex, piece));
  EXPECT_TRUE(PointsCoincide(PositionOf(vertex), {0.5, 0, 0}));
  EXPECT_THAT(VerticesOf(piece), ElementsAre(vertex, ends[1]));
  // The first half is split again. Without keeping the direction the new piece takes the old
  // start, and the original edge begins at the new vertex.
  EXPECT_OK(
      Edge::ImprintPositionOriented(edge, MiddleOf(edge), /*keep_direction=*/false, vertex, piece));
  EXPECT_THAT(VerticesOf(piece), ElementsAre(ends[0], vertex));
  EXPECT_EQ(VerticesOf(edge)[0], vertex);
  EXPECT_THAT(FaultsOf(block), IsEmpty());
}

TEST_F(EdgeEdits, DeletingReportsAnEdgeThatShapesTheBody) {
  // Two faces of the block meet at an angle here, so the edge cannot be removed without changing
  // the shape.
  EXPECT_EQ(Edge::Delete(EdgesOf(MakeBlock(1))[0], true), QMR_ERROR_unsuitable_entity);
  const Tag sheet = MakeGridSheet(2, 1, 1);
  // The edge between two squares in one plane shapes nothing; deleting it merges them into one
  // face.
  EXPECT_OK(Edge::Delete(EdgeNear(sheet, {1, 0.5, 0}), true));
  EXPECT_THAT(FacesOf(sheet), SizeIs(1));
}

TEST_F(EdgeEdits, ATwoEdgedSliverIsUnslit) {
  const Tag block = MakeBlock(1), fin = FinsOf(FacesOf(block)[5])[0],
            edge = Ask(QK_FIN_ask_edge, fin);
  Tag sliver, twin;
  // Doubles an edge of the top face, which puts a face with just two edges between the old edge
  // and its twin.
  ASSERT_OK(Loop::EulerMakeEdgeFace(Ask(QK_FIN_ask_loop, fin),
                                    Ask(QK_FIN_ask_previous_in_loop, fin), fin, sliver, twin));
  // The sliver does not count as concave, and the face named in the next call is not the sliver,
  // so both are refused before anything changes.
  EXPECT_EQ(Zip(edge, twin, QK_convexity_concave), QMR_ERROR_unsuitable_entity);
  EXPECT_EQ(Zip(edge, twin, QK_convexity_convex, FacesOf(block)[4]), QMR_ERROR_unsuitable_entity);
  EXPECT_OK(Zip(edge, twin));
  EXPECT_TRUE(IsAlive(edge));
  // Exactly the counts of a plain block: the sliver and the twin are both gone.
  EXPECT_EQ(CountsOf(block), (Counts{6, 12, 8}));
  EXPECT_THAT(FaultsOf(block), IsEmpty());
}

TEST_F(EdgeEdits, ASliverAlongTheRimOfASheetGoesWithItsLaminarEdge) {
  const Tag sheet = MakeRectangle(1, 1), fin = FinsOf(sheet)[0], rim = Ask(QK_FIN_ask_edge, fin);
  Tag sliver, inner;
  // The sliver lies between the rim and a new edge just inside it.
  ASSERT_OK(Loop::EulerMakeEdgeFace(Ask(QK_FIN_ask_loop, fin),
                                    Ask(QK_FIN_ask_previous_in_loop, fin), fin, sliver, inner));
  EXPECT_OK(Zip(rim, inner));
  // Unlike in a solid, it is the outer edge that goes. The inner one takes its place as the rim,
  // with a fin on the square only.
  EXPECT_FALSE(IsAlive(rim));
  EXPECT_THAT(FinsOf(inner), SizeIs(1));
  EXPECT_EQ(CountsOf(sheet), (Counts{1, 4, 4}));
}

TEST_F(EdgeEdits, AFaceBetweenTwoLaminarEdgesIsDeleted) {
  const Tag disc = MakeDisc(1), ring = EdgesOf(disc)[0];
  Tag vertex, half;
  // The first point gives the closed edge a vertex and the second cuts it, so the disc is bounded
  // by two half circles.
  ASSERT_OK(Edge::ImprintPosition(ring, {1, 0, 0}, vertex, half));
  ASSERT_OK(Edge::ImprintPosition(ring, {-1, 0, 0}, vertex, half));
  // A request for release 30.0 does not remove the only face of a body, while the latest release,
  // asked next, does.
  EXPECT_NE(Edge::ZipOrUnslit(ring, half, Release(30, 0), kNullTag, QK_convexity_convex, true),
            QK_ERROR_none)
      << "the last face";
  EXPECT_OK(Zip(ring, half, QK_convexity_convex));
  EXPECT_THAT(FacesOf(disc), IsEmpty());
}

TEST_F(EdgeEdits, ASpikeIsZippedOnTheSideOfItsFaceOrLeftAsItWas) {
  for (bool reversed : {false, true}) {
    const Tag sheet = MakeSpikedSheet();
    const Tag spiked = FacesOf(sheet)[0], around = FacesOf(sheet)[1];
    const Tags sides = EdgesOf(VertexNear(sheet, {0.5, 2, 0}));
    // The result must not depend on which way the first edge runs.
    if (reversed) Edge::Reverse(sides[0]);
    // Both edges have both faces, so without a named face it is unclear which side is to be
    // closed.
    EXPECT_EQ(Zip(sides[0], sides[1]), QMR_ERROR_unsuitable_entity) << "two common faces";

    const std::string before = TextOf(sheet);
    // Fails at the step that closes the zip, so the rollback has something to undo.
    FailNext("QK_EDGE_euler_close_zip", QK_ERROR_failed);
    EXPECT_EQ(Zip(sides[0], sides[1], QK_convexity_convex, spiked), QK_ERROR_failed);
    EXPECT_EQ(TextOf(sheet), before);
    EXPECT_OK(Zip(sides[0], sides[1], QK_convexity_convex, spiked));
    // The spiked face no longer reaches the joined edge; only the face round it does.
    EXPECT_THAT(FacesOf(sides[0]), ElementsAre(around));
  }
}

TEST_F(EdgeEdits, AZipIsRefusedOrFailsOnTheFirstThingThatShowsIt) {
  // A spur runs into the square from its corner at (2, 2), with the square on both its sides.
  const Tag sheet = MakeFlatSheet({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}}, {{0, 1, 2, 4, 2, 3}});
  const Tag spur = EdgeNear(sheet, {1.5, 1.5, 0}), side = EdgeNear(sheet, {2, 1, 0});
  // If the vertices were asked for, the code would be that of the failing call. The refusal shows
  // that the pair was turned down earlier.
  FailNext("QK_EDGE_ask_vertices", QK_ERROR_failed);
  EXPECT_EQ(Zip(spur, side), QMR_ERROR_unsuitable_entity) << "refused before the vertices";
  // The failure was not used up above and would otherwise hit the calls that follow.
  QK_DEBUG_inject_fault(nullptr);

  // The tip of the spike has two edges, so the fin of the first on the face is looked for.
  const Tag spiked = MakeSpikedSheet();
  const Tags sides = EdgesOf(VertexNear(spiked, {0.5, 2, 0}));
  const std::string before = TextOf(spiked);
  // A failed search for the fin is passed on as not applicable, and the sheet is unchanged.
  FailNext("QK_EDGE_ask_fins", QK_ERROR_failed);
  EXPECT_EQ(Zip(sides[0], sides[1], QK_convexity_convex, FacesOf(spiked)[0]),
            QK_ERROR_not_applicable);
  EXPECT_EQ(TextOf(spiked), before);
}

TEST_F(EdgeEdits, ASlitOfTolerantLaminarEdgesIsGlued) {
  const Tag sheet = MakeSlitSheet();
  const Tags sides = SidesOfSlit(sheet);
  // The edges are up to 2e-6 apart at the top, more than exact edges can bridge. A precision of
  // 1e-5 covers the gap.
  EXPECT_EQ(Zip(sides[0], sides[1]), QMR_ERROR_unsuitable_entity) << "exact edges";
  for (Tag side : sides) ASSERT_OK(Edge::SetPrecision(side, 1e-5, false));
  EXPECT_OK(Zip(sides[0], sides[1]));
  // The first edge now has a fin on each side of the former slit, and the second is merged into
  // it.
  EXPECT_THAT(FinsOf(sides[0]), SizeIs(2));
  EXPECT_FALSE(IsAlive(sides[1]));
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
}

// The session's setting is only changed, and so only set, where it differs from the one asked for.
TEST_F(EdgeEdits, GluingLaminarEdgesLeavesAMatchingTopologySettingAlone) {
  const Tag sheet = MakeSlitSheet();
  const Tags sides = SidesOfSlit(sheet);
  for (Tag side : sides) ASSERT_OK(Edge::SetPrecision(side, 1e-5, false));
  bool general = false;
  // Read so that the first glue can ask for the setting that is already in force.
  ASSERT_OK(AskGeneralTopology(general));
  // Setting the topology would fail from now on, so the success below means that it was not
  // attempted.
  FailNext("QK_SESSION_set_general_topology", QK_ERROR_failed, -1);
  EXPECT_OK(Edge::GlueLaminarEdges(sides[0], sides[1], false, true, general, false));
  EXPECT_THAT(FinsOf(sides[0]), SizeIs(2));
  // An edge paired with itself is refused for its class, even though the setting asked for now
  // differs.
  EXPECT_EQ(Edge::GlueLaminarEdges(sides[0], sides[0], false, true, !general, false),
            QK_ERROR_wrong_class);
}

TEST_F(EdgeEdits, GlueIsBlockedWhereItWouldCloseOneOfTwoFans) {
  // A fan of two triangles, and a third triangle that touches them at the origin.
  const Tag sheet = MakeFlatSheet({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 0}, {0, -1}},
                                  {{0, 1, 2}, {0, 2, 3}, {0, 4, 5}});
  const auto fin_near = [&](double x, double y) { return FinsOf(EdgeNear(sheet, {x, y, 0}))[0]; };
  // These are the two outer edges of the fan at the origin. Gluing them would close it into a ring
  // and leave the third triangle outside.
  const Tag leaving = fin_near(0.5, 0), arriving = fin_near(0, 0.5);
  EXPECT_EQ(Fin::GluePair(leaving, arriving, false), QK_ERROR_cannot_glue);
  // The order of the pair makes no difference.
  EXPECT_EQ(Fin::GluePair(arriving, leaving, false), QK_ERROR_cannot_glue);
  bool blocked;
  // This pair joins one fan to the other, which closes neither, so it is allowed.
  EXPECT_OK(Fin::IsGlueBlocked(Tags{arriving, fin_near(-0.5, 0)}, blocked));
  EXPECT_FALSE(blocked);
  // Without a vertex there is nothing to judge the glue by: refused, and blocked.
  blocked = false;
  EXPECT_EQ(Fin::IsGlueBlockedAtVertex(leaving, arriving, kNullTag, blocked),
            QMR_ERROR_unsuitable_entity);
  EXPECT_TRUE(blocked);
}

TEST_F(EdgeEdits, OneCurveRunsAlongAChainAsItsReferenceEdgeDoes) {
  const Tag sheet = MakeFlatSheet({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}}, {{0, 1, 2, 3, 4}});
  // Deliberately out of order: middle, first, last. The result has to follow the geometry and not
  // the list.
  const Tags chain{EdgeNear(sheet, {1.5, 0, 0}), EdgeNear(sheet, {0.5, 0, 0}),
                   EdgeNear(sheet, {2.5, 0, 0})};
  // Evaluates the curve at both ends of its interval, so the comparison covers its direction as
  // well as its length.
  const auto expect_from_to = [](Tag curve, double from, double to) {
    Interval interval;
    Vector3 start, end;
    EXPECT_OK(Curve::AskInterval(curve, interval) | Curve::Eval(curve, interval.low, start) |
              Curve::Eval(curve, interval.high, end));
    EXPECT_NEAR(start.x, from, 1e-6);
    EXPECT_NEAR(end.x, to, 1e-6);
  };
  Tag curve;
  // Turned so that the two reference edges used below run in opposite directions.
  ASSERT_OK(Edge::Reverse(chain[1]));
  EXPECT_OK(Edge::MakeCurveAlongEdges(chain, 1e-6, chain[0], curve));
  expect_from_to(curve, 0, 3);
  // The same chain with the turned edge as reference gives the curve from 3 to 0.
  EXPECT_OK(Edge::MakeCurveAlongEdges(chain, 1e-6, chain[1], curve));
  expect_from_to(curve, 3, 0);

  // The edges still lie on lines, and only polylines can be joined; the faceting below provides
  // them.
  EXPECT_EQ(Edge::JoinPolylineEdges(chain, 0, chain[0], curve), QMR_ERROR_unsuitable_entity);
  ASSERT_OK(Topol::MakeFacetTopol(FacesOf(sheet), 1e-3, false, 0, false, 0, false, 0, false));
  EXPECT_OK(Edge::JoinPolylineEdges(chain, 0, chain[0], curve));
  expect_from_to(curve, 0, 3);
  std::vector<Vector3> points;
  EXPECT_OK(AskPline(curve, points));
  // Three straight edges give four points, since the inner ends are shared.
  EXPECT_THAT(points, SizeIs(4));
}

TEST_F(EdgeEdits, KnittingJoinsTheSidesOfASlitOrLeavesTheModelAsItWas) {
  const Tag sheet = MakeSlitSheet();
  const Tags sides = SidesOfSlit(sheet);
  ASSERT_THAT(sides, SizeIs(2));
  // Empty lists are refused, and so are lists of different length, such as two edges against one.
  EXPECT_EQ(Edge::KnitEdgePairs({}, {}, true), QMR_ERROR_unsuitable_entity);
  EXPECT_EQ(Edge::KnitEdgePairs(sides, Tags{sides[1]}, true), QMR_ERROR_unsuitable_entity);
  // Edges of a solid with no face between them are no pair.
  const Tag block = MakeBlock(1);
  const std::string before = TextOf(block);
  EXPECT_EQ(Edge::KnitEdgePair(EdgeNear(block, {0.5, 0, 0}), EdgeNear(block, {0.5, 1, 1}), true),
            QK_ERROR_cannot_glue);
  EXPECT_EQ(TextOf(block), before);

  // Unlike the zip, knitting takes the exact edges as they are, without a wider precision set
  // first.
  EXPECT_OK(Edge::KnitEdgePairs(Tags{sides[0]}, Tags{sides[1]}, true));
  EXPECT_THAT(FinsOf(sides[0]), SizeIs(2));
  EXPECT_FALSE(IsAlive(sides[1]));
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
}

TEST_F(EdgeEdits, AKnitPatternJoinsTwoSheetsOrIsRefused) {
  const Tag first = MakeRectangle(1, 1);
  // Starts at x = 1.001, so a gap of 0.001 lies between the two facing sides.
  const Tag second = MakePolygon({{1.001, 0, 0}, {1.001, 1, 0}, {2, 1, 0}, {2, 0, 0}});
  const Tag edge = EdgeNear(first, {1, 0.5, 0}), match = EdgeNear(second, {1, 0.5, 0});
  const Tag block = MakeBlock(1, {3, 0, 0});
  // An edge of a solid has faces on both sides and offers no free side to knit to. The refusal has
  // a code of its own and leaves the block alive.
  EXPECT_EQ(Edge::ApplyKnitPattern(edge, EdgeNear(block, {3.5, 0, 0})), Edge::kKnitPatternRefused);
  EXPECT_TRUE(IsAlive(block));
  EXPECT_OK(Edge::ApplyKnitPattern(edge, match));
  // The second sheet is absorbed by the first, and the matching edge is merged into the first
  // sheet's.
  EXPECT_FALSE(IsAlive(second) || IsAlive(match));
  EXPECT_THAT(FacesOf(first), SizeIs(2));
  EXPECT_THAT(FinsOf(edge), SizeIs(2));
  EXPECT_THAT(FaultsOf(first), IsEmpty());
}

// Only a request for a release from 31.0.4, as asked, splits at the parameter when the imprint
// fails.
TEST(EdgeSplit, AFailedImprintFallsBackToTheParameterOnlyForAnOlderRequest) {
  for (const int version : {Release(31, 0, 4), kLatestVersion}) {
    // Takes the release as an argument, so the wrappers called in this round behave as they did
    // for that request.
    const ScopedOperation operation(version);
    const Tag block = MakeBlock(1), edge = EdgeNear(block, {0.5, 0, 0});
    QK_DEBUG_fault_t fault = QK_DEBUG_fault_default();
    fault.function = "QK_EDGE_imprint_point";
    fault.code = QK_ERROR_bad_parameter;
    QK_DEBUG_inject_fault(&fault);
    Tag vertex, piece;
    const int code = Edge::SplitAtPosition(edge, {0.5, 0, -1e-5}, 1e-4, vertex, piece);
    if (version == kLatestVersion) {
      // The kernel's code is handed on, no vertex is returned, and the block keeps its 12 edges.
      EXPECT_EQ(code, QK_ERROR_bad_parameter);
      EXPECT_EQ(vertex, kNullTag);
      EXPECT_THAT(EdgesOf(block), SizeIs(12));
    } else {
      EXPECT_OK(code);
      // The split falls on the edge itself, although the point given is 1e-5 below it, and adds
      // one edge to the 12.
      EXPECT_TRUE(PointsCoincide(PositionOf(vertex), {0.5, 0, 0}));
      EXPECT_THAT(EdgesOf(block), SizeIs(13));
    }
    EXPECT_THAT(FaultsOf(block), IsEmpty());
  }
}

// A point that the kernel finds off the curve is imprinted again between the nearest points of the
// fins; an edge without fins then stays whole, and that is no failure.
TEST(EdgeSplit, AnImprintOffTheCurveIsTriedBetweenTheFins) {
  const ScopedOperation operation;
  const Tag block = MakeBlock(1), edge = EdgeNear(block, {0.5, 0, 0});
  Tag vertex, piece;
  // Only the first imprint fails, so the second attempt can succeed.
  FailNextCall("QK_EDGE_imprint_point", QK_ERROR_not_on_curve);
  EXPECT_OK(Edge::SplitAtPosition(edge, {0.25, 0, -1e-5}, 1e-4, vertex, piece));
  EXPECT_TRUE(PointsCoincide(PositionOf(vertex), {0.25, 0, 0}));
  EXPECT_THAT(EdgesOf(block), SizeIs(13));
  EXPECT_THAT(FaultsOf(block), IsEmpty());

  // A wire bounds no face and therefore has no fins to take nearest points from.
  Tag wire = kNullTag;
  ASSERT_OK(Curve::MakeWireBody(MakeLine({0, 0, 0}, {1, 0, 0}), {0, 1}, wire));
  FailNextCall("QK_EDGE_imprint_point", QK_ERROR_not_on_curve);
  EXPECT_OK(Edge::SplitAtPosition(EdgesOf(wire).at(0), {0.5, 0, 0}, 1e-4, vertex, piece));
  // Success alone does not prove a split: callers must look at the tags, which are both null here.
  EXPECT_EQ(std::pair(vertex, piece), std::pair(kNullTag, kNullTag));
  EXPECT_THAT(EdgesOf(wire), SizeIs(1));
}

// An exact vertex is left alone from 27.0.0; before, the kernel is asked to optimise it too.
TEST(VertexPrecision, AnExactVertexIsOptimisedTowardsATargetOnlyBefore27) {
  for (const int version : {Release(26, 1), Release(27, 0), kLatestVersion}) {
    const ScopedOperation operation(version);
    const Tag vertex = VerticesOf(MakeBlock(1))[0];
    QK_DEBUG_fault_t fault = QK_DEBUG_fault_default();
    fault.function = "QK_VERTEX_optimise";
    // The failure serves as a probe: its code comes back only if the kernel is really asked to
    // optimise.
    fault.code = QK_ERROR_internal;
    QK_DEBUG_inject_fault(&fault);
    EXPECT_EQ(Vertex::OptimisePrecisionTo(vertex, 1e-3, false, false),
              version == Release(26, 1) ? QK_ERROR_internal : QK_ERROR_none)
        << version;
    // From 27.0 the call is not made and the failure remains unused, so it is cleared before the
    // next round.
    QK_DEBUG_inject_fault(nullptr);
    EXPECT_EQ(PrecisionOf(vertex), QK_EXACT_PRECISION);
  }
}

}  // namespace
}  // namespace qmr::ToQKApi
