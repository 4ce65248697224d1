/*
 * Exercises the ways of putting a vertex back where its edges and faces meet, from fitting a ball
 * to points near it up to merging very short edges into it. Most tests start from a unit block,
 * damage one corner or cut a short edge beside it, run a repair and then ask the kernel for
 * faults. Tests of a refusal compare the body's text before and after, so a partial change counts
 * as a failure. The release to imitate often comes from the current operation, which is why
 * version tests open a new one for each case.
 */
#include "core/algo/vertex/vertex_repair.h"

#include <cmath>
#include <numbers>

#include "core/algo/vertex/collapse.h"
#include "core/algo/vertex/common_vertex.h"
#include "core/algo/vertex/end_points.h"
#include "core/algo/vertex/meeting_point.h"
#include "core/algo/vertex/vertex_ball.h"
#include "core/algo/vertex/vertex_precision.h"
#include "core/algo/vertex/very_short_edges.h"
#include "core/frame/repair_report.h"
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

// The faces, edges and vertices of a block. A cut adds an edge and a vertex, so these counts
// return only when the short edge has been merged.
constexpr Counts kBlockCounts{6, 12, 8};

// Members are initialised in the order they are declared, so `body` must stay ahead of `corner`
// and `edge`, which are looked up in it.
struct Block {
  Tag body = MakeBlock(1);
  Tag corner = VertexNear(body, {});
  Tag edge = EdgeNear(body, {0.5, 0, 0});

  // Returns the short edge, which starts at `corner`.
  Tag Cut(double length) {
    // The edge may start at either of its ends, so `corner` can move from the origin to (1, 0, 0).
    // Read it after the cut, not before.
    corner = VerticesOf(edge)[0];
    return CutShortEdge(edge, length);
  }
};

TEST(VertexBall, LeansTowardsThePointsFarOut) {
  Vector3 centre;
  double radius;
  ASSERT_TRUE(PointSetCentreAndRadius(std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}, centre,
                                      radius));
  // The plain mean is 4/3. Weighting the points by their distances from it, 4/3, 1/3 and 5/3,
  // gives (1/3 + 5) / (10/3) = 1.6. The point at 0 is then the farthest from the centre, so the
  // radius is 1.6 as well.
  EXPECT_THAT(centre, IsAt({1.6, 0, 0}));
  EXPECT_NEAR(radius, 1.6, 1e-12);
  // A single point still gets a small radius above zero, while an empty set is refused.
  ASSERT_TRUE(PointSetCentreAndRadius(std::vector<Vector3>{{1, 2, 3}}, centre, radius));
  EXPECT_EQ(radius, 1e-8);
  EXPECT_FALSE(PointSetCentreAndRadius({}, centre, radius));
}

TEST(VertexBall, OfAFreeEndIsAtThatEndWhicheverWayTheCurveRuns) {
  const ScopedOperation operation;
  for (const bool with_edge : {true, false}) {
    const Tag edge = EdgesOf(MakeRectangle(1, 1))[0];
    const Tags ends = VerticesOf(edge);
    // With `with_edge` true the line runs from `ends[0]` to `ends[1]`; with false both the line
    // and the sense are turned, so the edge itself keeps its direction.
    SwapCurve(edge, MakeLine(PositionOf(ends[!with_edge]), PositionOf(ends[with_edge])), with_edge);
    for (const Tag vertex : ends) {
      Vector3 point;
      ASSERT_TRUE(FreeEndVertexPoint(vertex, point));
      EXPECT_THAT(point, IsAt(PositionOf(vertex)));
    }
  }
}

// A flat fan of nine triangles about the origin, whose middle vertex has nine edges.
Tag MakeFanOfNine() {
  constexpr int kSpokes = 9;
  BodyBuilder builder;
  const int hub = builder.AddVertex({0, 0, 0});
  std::vector<int> rim;
  for (int i = 0; i < kSpokes; ++i) {
    const double angle = 2 * std::numbers::pi * i / kSpokes;
    rim.push_back(builder.AddVertex({std::cos(angle), std::sin(angle), 0}));
  }
  const Tag plane = MakePlane(FrameAt({}));
  // The remainder brings the last triangle back to `rim[0]`, which closes the fan: triangle 8 uses
  // rim points 8 and 0.
  for (int i = 0; i < kSpokes; ++i)
    builder.AddFace(plane, true, {builder.Through({hub, rim[i], rim[(i + 1) % kSpokes]})});
  return builder.Build(/*solid=*/false);
}

// A request for the latest behaviour falls below the release that walks the corners of faces.
TEST(VertexBall, MeasuresEveryPairOfCurvesAtAManyEdgedVertexUnlessAskedForAReleaseFrom31) {
  // Nine curves make 9 * 8 / 2 = 36 pairs, and each pair gives two points, one on either curve, so
  // 72 in all.
  constexpr size_t kEveryPair = 2 * (9 * 8 / 2);
  for (const auto& [version, every_pair] :
       {std::pair(kLatestVersion, true), {Release(31, 0), false}, {Release(30, 0), true}}) {
    // The collecting call takes no version, so the release has to be set through the operation
    // before it runs.
    const ScopedOperation operation(version);
    const Tag hub = VertexNear(MakeFanOfNine(), {0, 0, 0});
    ASSERT_EQ(EdgesOf(hub).size(), 9u);
    std::vector<Vector3> points;
    ASSERT_TRUE(CollectCurvePairClosestPoints(hub, kNullTag, points, /*stop_at_first=*/false));
    EXPECT_EQ(points.size() == kEveryPair, every_pair) << version << ": " << points.size();
  }
}

// A request for the latest behaviour falls below the release that pairs curves when no end is
// found; the pairs of curveless edges find nothing either, and then the search fails.
TEST(VertexBall, PairsCurvesWhenNoEndIsFoundOnlyWhenAskedForAReleaseFrom28) {
  for (const auto& [version, found] :
       {std::pair(kLatestVersion, true), {Release(28, 0), false}, {Release(27, 0), true}}) {
    const ScopedOperation operation(version);
    Block block;
    for (const Tag edge : EdgesOf(block.corner)) StripGeometry(edge);
    std::vector<Vector3> points;
    // A true result does not promise any points: the list is empty in all three cases, so callers
    // must check it for themselves.
    EXPECT_EQ(CollectVertexEndPoints(block.corner, kNullTag, points), found) << version;
    EXPECT_THAT(points, IsEmpty());
  }
}

TEST(VertexRepair, EachWayMendsACornerThatHasDrifted) {
  const ScopedOperation operation;
  // The lambdas capture nothing, so they convert to plain function pointers, and they bring
  // different arguments and results down to one bool. For `OptimiseVertex` success is 0.
  const std::pair<const char*, bool (*)(Tag)> repairs[] = {
      {"recompute", [](Tag vertex) { return RecomputeVertexPoint(vertex, kLatestVersion, 1e-3); }},
      {"optimise", [](Tag vertex) { return RepairEntityGeometry(vertex, 1e-3); }},
      {"recentre",
       [](Tag vertex) { return RepairEntityGeometry(vertex, 1e-3, /*recentre=*/true); }},
      {"on ends", [](Tag vertex) { return RecentreVertexOnEdgeEnds(vertex); }},
      {"relax", [](Tag vertex) { return RepairVertexPrecision(vertex, 1e-3, true); }},
      {"relax, legacy", [](Tag vertex) { return RelaxVertexPrecisionLegacy(vertex, true); }},
      {"kernel", [](Tag vertex) { return OptimiseVertex(vertex, 1e-3) == 0; }},
      {"by face",
       [](Tag vertex) { return RepairFaceVertexFaults(FacesOf(vertex)[0], vertex, 1e-3); }},
  };
  for (const auto& [name, repair] : repairs) {
    SCOPED_TRACE(name);
    const Block block;
    // The shift is about 1.14e-4 long, well inside the 1e-3 that the repairs with a tolerance are
    // given.
    ShiftVertex(block.corner, {1e-4, -5e-5, 2e-5});
    ASSERT_THAT(FaultsOf(block.body), Not(IsEmpty()));
    EXPECT_TRUE(repair(block.corner));
    EXPECT_THAT(FaultsOf(block.body), IsEmpty());
    EXPECT_THAT(Vector3(PositionOf(block.corner)), IsAt({}, 1e-8));
    // Widening the vertex over its drift could also clear the faults. The small precision shows
    // that it was moved back instead.
    EXPECT_LT(PrecisionOf(block.corner), 1e-7);
  }
}

TEST(VertexRepair, RefusesWhatIsBeyondTheToleranceAndChangesNothing) {
  const ScopedOperation operation;
  const Block block;
  ShiftVertex(block.corner, {1e-4, 0, 0});
  const std::string moved = TextOf(block.body);
  // The vertex is 1e-4 from its place, ten times the tolerance given here.
  EXPECT_FALSE(RecomputeVertexPoint(block.corner, kLatestVersion, 1e-5));
  EXPECT_EQ(TextOf(block.body), moved);

  // The new line runs towards positive x, so its sense is true only if the edge starts at the end
  // near x = 0. Comparing with 0.5 leaves room for the shift already made to the corner.
  SwapCurve(block.edge, MakeLine({0, 1e-3, 1e-3}, {1, 1e-3, 1e-3}),
            PositionOf(VerticesOf(block.edge)[0]).x < 0.5);
  // The curve has been swapped since the first text was taken, so the next refusals need a text of
  // their own to compare with.
  const std::string bent = TextOf(block.body);
  EXPECT_FALSE(RepairEntityGeometry(block.corner, 1e-5));
  EXPECT_FALSE(RecentreVertexPoint(block.corner, 1e-5, true));
  EXPECT_EQ(TextOf(block.body), bent);
}

// A repair whose kernel step is refused leaves the vertex as it found it.
TEST(VertexRepair, UndoesItsChangesWhenTheKernelRefusesAStep) {
  const ScopedOperation operation;
  const std::pair<const char*, bool (*)(Tag)> repairs[] = {
      {"QK_VERTEX_optimise", [](Tag vertex) { return OptimiseVertexToTolerance(vertex, 1e-3); }},
      {"QK_VERTEX_attach_points",
       [](Tag vertex) { return RecentreVertexPoint(vertex, 1e-3, /*optimise=*/true); }},
  };
  // `function` names the kernel call to refuse and also labels the case in a failure message.
  for (const auto& [function, repair] : repairs) {
    SCOPED_TRACE(function);
    const Block block;
    ShiftVertex(block.corner, {1e-4, -5e-5, 2e-5});
    const std::string drifted = TextOf(block.body);
    // The fault is set only once the block is built and shifted, so that the refusal falls within
    // the repair.
    FailNextCall(function);
    EXPECT_FALSE(repair(block.corner));
    // Clearing the fault keeps it from reaching later calls if the repair never made the one it
    // was set for.
    QK_DEBUG_inject_fault(nullptr);
    EXPECT_EQ(TextOf(block.body), drifted);
  }
}

TEST(VertexRepair, RecentresAtItsOwnCrossingOfCurvesThatCrossTwice) {
  const ScopedOperation operation;
  BodyBuilder builder;
  const int left = builder.AddVertex({-1, 0, 0}), right = builder.AddVertex({1, 0, 0});
  const int chord = builder.AddEdge(left, right, MakeLine({-1, 0, 0}, {1, 0, 0}));
  // The arc goes back from right to left, so it meets the chord at both vertices and the same pair
  // of curves offers two crossings.
  const int arc = builder.AddEdge(right, left, MakeCircle(FrameAt({}), 1));
  builder.AddFace(MakePlane(FrameAt({})), true,
                  {{BodyBuilder::Use(chord, true), BodyBuilder::Use(arc, true)}});
  const Tag half_disc = builder.Build(false);
  for (const Tag vertex : VerticesOf(half_disc)) {
    const Vector3 home = PositionOf(vertex);
    Vector3 centre;
    double radius;
    ASSERT_TRUE(FitVertexBallToCurvePairs(vertex, centre, radius, /*use_edge_precisions=*/false));
    EXPECT_THAT(centre, IsAt(home, 1e-9));
    // The curves meet exactly at `home`, yet the radius is 5e-8 and not zero when the edge
    // precisions are left out.
    EXPECT_EQ(radius, 5e-8);
    // The shift has a part along z, so the vertex leaves the plane of the face as well as both
    // curves.
    ShiftVertex(vertex, {1e-5, 1e-5, 1e-5});
    EXPECT_TRUE(RecentreVertexPoint(vertex, 1e-4, true));
    EXPECT_THAT(Vector3(PositionOf(vertex)), IsAt(home, 1e-8));
  }
  EXPECT_THAT(FaultsOf(half_disc), IsEmpty());
}

TEST(VertexRepair, FollowsTheFaceCheckToOtherVertices) {
  const ScopedOperation operation;
  const Block block;
  const Tag face = FaceAt(block.body, {0.5, 0.5, 0});
  // The damaged vertex is the opposite corner of the face, while the repair is handed the sound
  // one at the origin. It has to find the other through the face.
  ShiftVertex(VertexNear(block.body, {1, 1, 0}), {0, 0, 1e-4});
  EXPECT_TRUE(RepairFaceVertexFaults(face, block.corner, 1e-3));
  EXPECT_THAT(FaultsOf(block.body), IsEmpty());
}

TEST(VertexRepair, TakesInAVeryShortEdge) {
  for (const int version : {kLatestVersion, Release(26, 0), Release(34, 0)}) {
    SCOPED_TRACE(version);
    const ScopedOperation operation(version);
    Block block;
    // The far end gets a precision of 6e-6, more than the 5e-6 length of the edge, so its ball
    // takes in the corner too.
    ForcePrecision(VerticesOf(block.Cut(5e-6))[1], 6e-6);
    EXPECT_TRUE(RepairEntityGeometry(block.corner, 1e-5));
    EXPECT_EQ(CountsOf(block.body), kBlockCounts);
    EXPECT_THAT(FaultsOf(block.body), IsEmpty());
  }
}

// Two very short edges at a corner, of which the kernel merges the first and refuses the second. A
// request for the latest behaviour falls below the release that reports the last merge alone.
TEST(VertexRepair, ReportsAnyMergeOfShortEdgesOrFromRelease27TheLast) {
  for (const auto& [version, reported] :
       {std::pair(kLatestVersion, true), {Release(26, 0), true}, {Release(27, 0), false}}) {
    SCOPED_TRACE(version);
    const ScopedOperation operation(version);
    Block block;
    const Tag first = block.Cut(5e-6);
    Tag second = kNullTag;
    for (const Tag edge : EdgesOf(block.corner)) {
      // The cut leaves its short piece at the start of an edge, so only an edge that starts at
      // `corner` can give a second one there.
      if (edge != first && VerticesOf(edge)[0] == block.corner) second = CutShortEdge(edge, 5e-6);
    }
    ASSERT_NE(second, kNullTag);
    // Two ends of 3e-6 reach 6e-6 together, which is more than the 5e-6 between them, so the balls
    // at the ends of each short edge overlap.
    for (const Tag edge : {first, second}) {
      for (const Tag end : VerticesOf(edge)) ForcePrecision(end, 3e-6);
    }
    QK_DEBUG_fault_t fault = QK_DEBUG_fault_default();
    fault.function = "QK_EDGE_euler_merge_vertices";
    // One call is let through before the refusal, so the first merge succeeds and the second
    // fails.
    fault.n_calls_before = 1;
    fault.code = QK_ERROR_failed;
    QK_DEBUG_inject_fault(&fault);
    EXPECT_EQ(MergeVeryShortEdgesAtVertex(block.corner, 1e-5), reported);
    QK_DEBUG_inject_fault(nullptr);
    // Exactly one edge is gone under each release: only the answer differs, not the work done.
    EXPECT_EQ(IsAlive(first) + IsAlive(second), 1);
  }
}

TEST(VertexRepair, MergesOnlyEdgesThatAreShortBesideTheirNeighbours) {
  const ScopedOperation operation;
  // All three lengths are below the 2e-4 passed to the merge. An edge of 5e-5 goes when its
  // neighbour is four times as long but stays when it is only twice as long. The edge of 1.5e-4
  // stays even beside 0.1, so a long neighbour is not enough by itself.
  const struct {
    double length, neighbour;
    bool merged;
  } cases[] = {{5e-5, 2e-4, true}, {5e-5, 1e-4, false}, {1.5e-4, 0.1, false}};
  for (const auto& [length, neighbour, merged] : cases) {
    Block block;
    const Tag edge = block.Cut(length);
    // This second cut is made in the rest of `block.edge`, which puts the neighbour next to the
    // short edge.
    CutShortEdge(block.edge, neighbour);
    EXPECT_EQ(MergeVeryShortEdgesAtVertex(block.corner, 2e-4, 2e-4), merged)
        << length << ' ' << neighbour;
    EXPECT_EQ(IsAlive(edge), !merged);
  }
}

TEST(Collapse, EachWayRemovesAShortEdge) {
  const ScopedOperation operation;
  // Each entry gets the block as well as the short edge, because some ways start from the corner
  // or from the edge that was cut.
  const std::pair<const char*, bool (*)(const Block&, Tag)> collapses[] = {
      {"into start",
       [](const Block&, Tag edge) {
         return CollapseShortEdgeIntoVertex(kKeepStartVertex, edge, 1e-4);
       }},
      {"into end", [](const Block&, Tag edge) { return RepairSingleVertex(edge) == 0; }},
      {"at vertex", [](const Block& block,
                       Tag) { return CollapseShortEdgesAtVertex(block.corner, 1e-4, 0, true); }},
      {"at ends",
       [](const Block& block, Tag) { return RepairEdgeVertices(block.edge, 1e-4, true, false); }},
      {"into ball",
       [](const Block& block, Tag) {
         return MergeShortEdgeVertices(block.corner, PositionOf(block.corner), 1e-4,
                                       kLatestVersion);
       }},
  };
  for (const auto& [name, collapse] : collapses) {
    SCOPED_TRACE(name);
    Block block;
    // The block is passed by reference and the cut is made before the call is entered, so the
    // collapse sees the `corner` that the cut has set.
    EXPECT_TRUE(collapse(block, block.Cut(2e-5)));
    EXPECT_EQ(CountsOf(block.body), kBlockCounts);
    EXPECT_THAT(FaultsOf(block.body), IsEmpty());
    EXPECT_NEAR(VolumeOf(block.body), 1, 1e-4);
  }
}

TEST(Collapse, SparesALongEdgeAndTheBaseOfANeedle) {
  const ScopedOperation operation;
  Block block;
  // The base of this triangle is 1e-5 long, well under the 1e-4 limit, but closing it would leave
  // two long sides on top of each other and no area.
  const Tag needle = MakePolygon({{0, 0, 0}, {1, 0, 0}, {0, 1e-5, 0}});
  // At 1e-3 this edge is ten times the limit of 1e-4, so both ways of collapsing must spare it.
  const Tag long_edge = block.Cut(1e-3);
  const std::string before = TextOf({block.body, needle});
  EXPECT_FALSE(CollapseShortEdgeIntoVertex(kKeepEndVertex, long_edge, 1e-4));
  EXPECT_FALSE(CollapseShortEdgeIntoVertex(kKeepEndVertex, EdgeNear(needle, {}), 1e-4));
  EXPECT_FALSE(CollapseShortEdgesAtVertex(block.corner, 1e-4, 0, true));
  EXPECT_EQ(TextOf({block.body, needle}), before);
}

TEST(VertexPrecision, ReachesGeometryWithinTheMaximum) {
  const ScopedOperation operation;
  const Block block;
  // The plane is 2e-5 below the corner. Meeting halfway takes a move and a precision of 1e-5 each,
  // which is beyond a maximum of 5e-6 but within 1e-4.
  const Tag plane = MakePlane(FrameAt({0, 0, -2e-5}));
  EXPECT_FALSE(EnsureVertexOnGeom(block.corner, plane, 5e-6));

  FailCalls("QK_VERTEX_set_precision");
  EXPECT_FALSE(EnsureVertexOnGeom(block.corner, plane, 1e-4));
  QK_DEBUG_inject_fault(nullptr);
  // The refused call must not leave the corner wider than it was built.
  EXPECT_EQ(PrecisionOf(block.corner), QK_EXACT_PRECISION);

  EXPECT_TRUE(EnsureVertexOnGeom(block.corner, plane, 1e-4));
  EXPECT_THAT(Vector3(PositionOf(block.corner)), IsAt({0, 0, -1e-5}, 1e-8));
  EXPECT_NEAR(PrecisionOf(block.corner), 1e-5, 1e-7);
  EXPECT_THAT(FaultsOf(block.body), IsEmpty());
}

TEST(VertexPrecision, MergesAnEdgeThatIsInTheWayOfGeometry) {
  const ScopedOperation operation;
  Block block;
  const Tag edge = block.Cut(5e-6);
  for (const Tag end : VerticesOf(edge)) ForcePrecision(end, 3e-6);
  Vector3 beyond = PositionOf(block.corner);
  // The plane passes 6e-6 below the corner, farther than the 3e-6 that the corner's own precision
  // covers.
  beyond.z -= 6e-6;
  EXPECT_TRUE(EnsureVertexOnGeom(block.corner, MakePlane(FrameAt(beyond)), 1e-4));
  EXPECT_FALSE(IsAlive(edge));
  // The vertex need not lie on the plane; it is enough that its precision spans the gap that
  // remains.
  EXPECT_LE(PositionOf(block.corner).z - beyond.z, PrecisionOf(block.corner));
  EXPECT_THAT(FaultsOf(block.body), IsEmpty());
}

TEST(VertexPrecision, TellsOfReportedVerticesThatStayWide) {
  const ScopedOperation operation;
  for (const bool optimise : {false, true}) {
    Block block;
    ForcePrecision(block.corner, 1e-4);
    QK_CLASS_t vertex_class = QK_CLASS_vertex;
    QKTrackRecord track{};
    track.track = QK_track_vertex_precision;
    track.n_original_topols = 1;
    // The record points at `block.corner` and `vertex_class` rather than holding them, so both
    // must outlive the call that adds it to the report.
    track.original_topols = &block.corner;
    track.original_classes = &vertex_class;
    QK_REPORT_t report;
    FindKernelRepairReport(report);
    // The second pass may find the report that the first one made, so a new one is created only if
    // there is none.
    if (report == QK_REPORT_null) {
      ASSERT_OK(QK_REPORT_create("NRV/RURA00", &report));
    }
    AddTrackRecordsToReport(report, {&track, 1});
    bool still_above;
    EXPECT_TRUE(OptimiseVertexPrecisionsFromReport(1e-5, still_above, optimise));
    // The corner's 1e-4 is above the limit of 1e-5. It stays so unless the call may optimise,
    // which can narrow it because the block itself is sound.
    EXPECT_EQ(still_above, !optimise);
    // A second call says false even after the pass that left the corner wide, so the first answer
    // is the one to keep.
    EXPECT_TRUE(OptimiseVertexPrecisionsFromReport(1e-5, still_above, false));
    EXPECT_FALSE(still_above);
  }
}

TEST(CommonVertex, GivesTheAngleBetweenTheEdgesAsTheyLeave) {
  const ScopedOperation operation;
  const Tag sheet = MakePolygon({{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  const Tag base = EdgeNear(sheet, {1, 0, 0}), slope = EdgeNear(sheet, {1.5, 0.5, 0}),
            top = EdgeNear(sheet, {0.5, 1, 0});
  double angle;
  // The second pass makes the slope tolerant and reverses two edges. The angles must not change,
  // since they are measured away from the shared vertex whichever way an edge runs.
  for (const bool tolerant : {false, true}) {
    if (tolerant) {
      ASSERT_OK(ToQKApi::Edge::SetPrecision(slope, 1e-6, false));
      ASSERT_OK(ToQKApi::Edge::Reverse(slope));
      ASSERT_OK(ToQKApi::Edge::Reverse(base));
    }
    ASSERT_OK(EdgeAngleAtCommonVertex(base, slope, angle));
    // At (2, 0, 0) the base leaves along (-1, 0, 0) and the slope along (-1, 1, 0), which is 45
    // degrees. At (1, 1, 0) the top and the slope, now leaving along (1, -1, 0), make 135.
    EXPECT_NEAR(angle, kPi / 4, 1e-9);
    ASSERT_OK(EdgeAngleAtCommonVertex(top, slope, angle));
    EXPECT_NEAR(angle, 3 * kPi / 4, 1e-9);
  }
  EXPECT_EQ(EdgeAngleAtCommonVertex(base, top, angle), kNoCommonVertex);
  // The rim of the disc shares no vertex with the base either, but being closed is what gets
  // reported.
  EXPECT_EQ(EdgeAngleAtCommonVertex(base, EdgesOf(MakeDisc(1))[0], angle), kEdgeNotOpen);
}

}  // namespace
}  // namespace qmr
