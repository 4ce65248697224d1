/*
 * Damages an edge, runs a repair on it and then reads back its precision, the topology counts and
 * the fault list. Most tests build a `Block` and spoil its edge in a known way: `Lift` moves the
 * curve off the vertices, `CutShortEdge` adds a tiny neighbour, and `Loosen` sets a precision that
 * is larger than needed. A `ScopedOperation` is opened in each test before its bodies are made.
 * Several tests make a call that must fail first and then a successful one on the same body, so a
 * failure has to leave the body fit for another attempt. The last test samples edges of real
 * solids instead.
 */
#include "core/algo/edge/edge_precision.h"

#include "core/algo/edge/edge_repair.h"
#include "core/algo/edge/exact_edge.h"
#include "core/algo/edge/shrink_precision.h"
#include "core/algo/edge/small_faces.h"
#include "core/algo/vertex/end_points.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/kernel/edge.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/failing_calls.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

using namespace support;
using testing::IsEmpty;
using testing::Not;

// Faces, edges and vertices of a plain block. A test that cuts in a short edge compares with these
// to show that the extra edge and vertex are gone again.
constexpr Counts kBlockCounts{6, 12, 8};

struct Block {
  Block()
      : body(MakeBlock(1)), edge(EdgeNear(body, {0.5, 0, 0})), face(FaceAt(body, {0.5, 0.5, 0})) {}

  // An `ASSERT_OK` that fails returns from this method only, so the calling test would run on with
  // the edge unchanged.
  void Loosen(double precision) const {
    ASSERT_OK(ToQKApi::Edge::SetPrecision(edge, precision, false));
  }

  // Members are initialised in this order, and `edge` and `face` are looked up on `body`, so
  // `body` has to stay first.
  Tag body, edge, face;
};

// Takes the curve of an edge along the x axis off the bottom face.
void Lift(Tag edge, double height) {
  // The vertices stay where they are and only the curve moves, so the edge ends up `height` away
  // from both its ends and the bottom face. The new line runs from the first vertex to the second,
  // which keeps the direction of the edge.
  const Vector3 up{0, 0, height};
  const Tags ends = VerticesOf(edge);
  SwapCurve(edge, MakeLine(Vector3(PositionOf(ends[0])) + up, Vector3(PositionOf(ends[1])) + up));
}

TEST(EdgePrecision, CoversTheDeviationWithinTheTolerance) {
  const ScopedOperation operation;
  const Block block, beyond;
  for (const Tag edge : {block.edge, beyond.edge}) Lift(edge, 2e-5);
  // The curve is 2e-5 off, which is more than the 1e-5 allowed here. The second block takes this
  // call, so the one used below starts untouched.
  EXPECT_EQ(SetEdgePrecisionToGeometry(beyond.edge, 1e-5), QK_ERROR_bad_tolerance);

  // The edge is still exact, so `tolerant_only` passes over it and the call succeeds without a
  // change.
  EXPECT_OK(SetEdgePrecisionToGeometry(block.edge, 1e-4, {.tolerant_only = true}));
  EXPECT_EQ(PrecisionOf(block.edge), QK_EXACT_PRECISION);
  EXPECT_OK(SetEdgePrecisionToGeometry(block.edge, 1e-4));
  // The deviation of 2e-5 with a tenth added: 1.1 * 2e-5 = 2.2e-5.
  EXPECT_NEAR(PrecisionOf(block.edge), 2.2e-5, 1e-12);
  EXPECT_THAT(FaultsOf(block.body), IsEmpty());
  // The precision already fits, so this run has nothing to change, and with `report_unchanged`
  // that counts as a failure.
  EXPECT_EQ(SetEdgePrecisionToGeometry(block.edge, 1e-4, {.report_unchanged = true}), kFailed);

  EXPECT_FALSE(TryResetEdgePrecision(block.edge, 1e-6, 1e-5));
  EXPECT_GT(PrecisionOf(block.edge), 1e-5);
  // Unlike the calls above, this one makes the edge exact again instead of covering the gap with a
  // precision.
  EXPECT_TRUE(FixEdgeCheckFaults(block.edge, true, 1e-4, kLatestVersion));
  EXPECT_EQ(PrecisionOf(block.edge), QK_EXACT_PRECISION);
  EXPECT_THAT(FaultsOf(block.body), IsEmpty());
}

TEST(EdgePrecision, RemovesAShortNeighbourThatIsInTheWay) {
  for (const int version : {kLatestVersion, Release(33, 1)}) {
    SCOPED_TRACE(version);
    const ScopedOperation operation(version);
    const Block block;
    // The cut comes before the lift because `Lift` reads the ends of the edge as they are then.
    // The neighbour is 1e-5 long, shorter than the 2e-5 deviation that the precision of
    // `block.edge` has to cover.
    CutShortEdge(block.edge, 1e-5);
    Lift(block.edge, 2e-5);
    EXPECT_OK(SetEdgePrecisionToGeometry(block.edge, 1e-4));
    EXPECT_EQ(CountsOf(block.body), kBlockCounts);
    EXPECT_THAT(FaultsOf(block.body), IsEmpty());
  }
}

TEST(EdgePrecision, CollapsesAnEdgeShorterThanItsDeviationOrSaysThatItCouldNot) {
  const ScopedOperation operation;
  const Block block;
  const Tag edge = CutShortEdge(block.edge, 1e-5);
  Lift(edge, 2e-5);
  // Only one call is made to fail, so the same request goes through the second time and collapses
  // the edge, which is 1e-5 long but 2e-5 off.
  FailNextCall("QK_EDGE_euler_merge_vertices");
  EXPECT_EQ(SetEdgePrecisionToGeometry(edge, 1e-4), kFailed);
  EXPECT_OK(SetEdgePrecisionToGeometry(edge, 1e-4));
  EXPECT_EQ(CountsOf(block.body), kBlockCounts);
  EXPECT_THAT(FaultsOf(block.body), IsEmpty());
}

TEST(EdgePrecision, EachWayTightensAnEdgeThatIsNeedlesslyLoose) {
  const ScopedOperation operation;
  const struct {
    const char* name;
    bool (*tighten)(const Block&);
    // Upper limits after tightening from 1e-4. A vertex limit of 1e-4 means that this way may
    // leave the vertices as loose as they were.
    double edge_precision, vertex_precision;  // At most.
  } cases[] = {
      {"reduce", [](const Block& b) { return EdgePrecisionCanBeReduced(b.edge, kLatestVersion); },
       5.6e-8, 1e-4},
      {"tighten", [](const Block& b) { return TightenEdgePrecision(b.edge, 1e-4); }, 1e-6, 1e-4},
      {"reset", [](const Block& b) { return TryResetEdgePrecision(b.edge, 1e-6, 1e-6); }, 5e-9,
       1e-4},
      {"repair", [](const Block& b) { return RepairEdgeAndVertices(b.edge, true, 1e-5) == 0; },
       5e-9, 1e-7},
      {"shrink", [](const Block& b) { return ShrinkEdgePrecisionToCurves(b.edge, 3, 1e-6, true); },
       2e-8, 2e-8},
      {"shrink face",
       [](const Block& b) { return FixFaceEdgeAndVertexPrecisions(b.face, 3, 1e-6); }, 2e-8, 2e-8},
      {"optimise",
       [](const Block& b) {
         bool changed = false;
         // Asking for `changed` as well rejects a run that reports success but leaves the loose
         // edge alone.
         return OptimiseEdgeAndVertexPrecisions({&b.edge, 1}, changed) && changed;
       },
       1e-6, 1e-6},
  };
  for (const auto& [name, tighten, edge_precision, vertex_precision] : cases) {
    SCOPED_TRACE(name);
    // Every way gets a new block, since the one before has already been tightened.
    const Block block;
    block.Loosen(1e-4);
    EXPECT_TRUE(tighten(block));
    EXPECT_LE(PrecisionOf(block.edge), edge_precision);
    EXPECT_LE(PrecisionOf(VerticesOf(block.edge)[0]), vertex_precision * 1.001);
    EXPECT_THAT(FaultsOf(block.body), IsEmpty());
  }
}

TEST(EdgeRepair, PutsACurveBackOnItsFaces) {
  for (const int version : {kLatestVersion, Release(16, 1)}) {
    const ScopedOperation operation(version);
    const Block by_edge, by_face;
    for (const Tag edge : {by_edge.edge, by_face.edge}) Lift(edge, 2e-5);
    EXPECT_OK(RepairEdgeAndVertices(by_edge.edge, false, 1e-4));
    EXPECT_OK(RepairFaceEdges(by_face.face, 1e-4));
    for (const Block* block : {&by_edge, &by_face}) {
      EXPECT_THAT(FaultsOf(block->body), IsEmpty());
      // A precision that merely covered the lift would be about 2e-5. This limit is 200 times
      // smaller, so the curve itself has to be back on the faces.
      EXPECT_LE(PrecisionOf(block->edge), 1e-7);
    }
  }
}

// Two walls at a shallow angle, which meet farther from their edge than its precision.
TEST(ExactEdge, WidensThePrecisionUntilTheIntersectionIsInReach) {
  for (const int version : {kLatestVersion, Release(16, 0)}) {
    SCOPED_TRACE(version);
    const ScopedOperation operation;
    // The second wall climbs 0.05 over a length of 1, so the walls differ by about 0.05 radians. A
    // line in the first wall, 5e-5 from the corner, is only about 5e-5 * 0.05 = 2.5e-6 from the
    // second. The precision of 3e-6 covers that, though the true intersection is 5e-5 away.
    const Tag body = MakePrism({{0, 0}, {1, 0}, {2, 0.05}, {1, 1}}, 1);
    const Tag edge = EdgeNear(body, {1, 0, 0.5});
    // The line runs upwards, so the last argument tells whether the edge does too, by looking at
    // the height of its first vertex.
    SwapCurve(edge, MakeLine({1 - 5e-5, 0, 0}, {1 - 5e-5, 0, 1}),
              PositionOf(VerticesOf(edge)[0]).z < 0.5);
    ASSERT_OK(ToQKApi::Edge::SetPrecision(edge, 3e-6, false));

    const std::string before = TextOf(body);
    EXPECT_FALSE(FixEdgeCheckFaults(edge, false, 1e-5, version));
    FailNextCall("QK_EDGE_ask_vertices");
    EXPECT_FALSE(FixEdgeCheckFaults(edge, false, 1e-4, version));
    // Both failures must leave the body exactly as it was: the limit of 1e-5 that falls short of
    // the 5e-5 to the intersection, and the failing kernel call under a limit that is large
    // enough.
    EXPECT_EQ(TextOf(body), before);

    EXPECT_TRUE(FixEdgeCheckFaults(edge, false, 1e-4, version));
    EXPECT_EQ(PrecisionOf(edge), QK_EXACT_PRECISION);
    EXPECT_LT(PrecisionOf(VerticesOf(edge)[0]), 1e-4);
    EXPECT_THAT(FaultsOf(body), IsEmpty());
  }
}

TEST(SmallFaces, ARunOfShortEdgesGoesIntoOneVertex) {
  const ScopedOperation operation;
  const Block block;
  const Tag first = CutShortEdge(block.edge, 1e-5), second = CutShortEdge(block.edge, 1e-6);
  ForcePrecision(VerticesOf(second)[1], 7e-6);
  // A limit of 5e-6 is below the length of `first`, 1e-5, and the forced vertex precision, 7e-6.
  // The 1e-4 used next is above both.
  EXPECT_FALSE(RemoveSmallFacesAtEdge(first, kLatestVersion, 5e-6));
  Tags failed;
  EXPECT_TRUE(RemoveSmallFacesAroundEdge(first, kLatestVersion, 1e-4, failed));
  EXPECT_THAT(failed, IsEmpty());
  EXPECT_EQ(CountsOf(block.body), kBlockCounts);
  EXPECT_THAT(FaultsOf(block.body), IsEmpty());
}

TEST(SmallFaces, LooseningAFaceTreatsTheEdgesAskedFor) {
  const ScopedOperation operation;
  const Block block;
  block.Loosen(1e-7);
  // The edge that already has a precision of 1e-7 keeps it, and the others go to 1e-5.
  EXPECT_TRUE(ResetFaceEdgePrecisions(block.face, 1e-5, false, false));
  for (const Tag edge : EdgesOf(block.face))
    EXPECT_EQ(PrecisionOf(edge), edge == block.edge ? 1e-7 : 1e-5);
  const std::set only{block.edge};
  // Now the loose edge may be changed, but `only` limits the call to it, so the others stay at
  // 1e-5.
  EXPECT_TRUE(ResetFaceEdgePrecisions(block.face, 1e-4, true, false, &only));
  for (const Tag edge : EdgesOf(block.face))
    EXPECT_EQ(PrecisionOf(edge), edge == block.edge ? 1e-4 : 1e-5);

  const Block blocked;
  CutShortEdge(blocked.edge, 1e-6);
  // The short edge of 1e-6 would vanish within a precision of 1e-5, so the call fails until the
  // last flag lets it be removed.
  EXPECT_FALSE(ResetFaceEdgePrecisions(blocked.face, 1e-5, false, false));
  EXPECT_TRUE(ResetFaceEdgePrecisions(blocked.face, 1e-5, false, true));
  EXPECT_EQ(CountsOf(blocked.body), kBlockCounts);
  for (const Tag edge : EdgesOf(blocked.face)) EXPECT_EQ(PrecisionOf(edge), 1e-5);
  EXPECT_THAT(FaultsOf(blocked.body), IsEmpty());
}

TEST(RealParts, ComeThroughTheRepairOfEdgesAndVerticesClean) {
  constexpr size_t kSamples = 5;
  const auto expect_clean = [](Tag vertex) {
    for (const Tag face : FacesOf(vertex)) EXPECT_THAT(FaultsOf(face), IsEmpty());
  };
  for (const std::string& model : ModelsIn("solids")) {
    SCOPED_TRACE(model);
    const ScopedOperation operation;
    const Tags edges = EdgesOf(ReceiveBodies(model).front());
    // Takes at most `kSamples` edges, spread over the list: 12 edges give a step of 12 / 5 + 1 = 3
    // and the indices 0, 3, 6 and 9. The added 1 keeps the step from being 0 when there are fewer
    // than five.
    for (size_t i = 0; i < edges.size(); i += edges.size() / kSamples + 1) {
      const Tag vertex = VerticesOf(edges[i])[0];
      const auto is_faulty = [](Tag face) { return !FaultsOf(face).empty(); };
      // An edge that is a closed ring may have no vertex. Faces with faults from the start are
      // passed over, as faults found later could not be put down to the repair.
      if (vertex == kNullTag || std::ranges::any_of(FacesOf(vertex), is_faulty)) continue;
      const ScopedMark undo;
      const Vector3 home = PositionOf(vertex);
      const double precision = PrecisionOf(vertex);
      double spread;
      EXPECT_TRUE(VertexEndPointSpread(vertex, spread));
      EXPECT_LE(spread, precision + kLinearResolution);

      // The shift is about 2.4e-5 long, well within the 1e-4 that the repair may use.
      ShiftVertex(vertex, {1e-5, 2e-5, -1e-5});
      EXPECT_TRUE(RepairEntityGeometry(vertex, 1e-4));
      EXPECT_THAT(Vector3(PositionOf(vertex)), IsAt(home, precision + 1e-4));
      expect_clean(vertex);
      EXPECT_OK(RepairEdgeAndVertices(edges[i], true, 1e-4));
      expect_clean(vertex);
    }
  }
}

}  // namespace
}  // namespace qmr
