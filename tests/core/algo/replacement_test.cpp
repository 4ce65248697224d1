// Replacing the geometry of edges, fins and faces, and the small repairs of topology.
#include <functional>

#include "core/algo/query/edge_queries.h"
#include "core/algo/query/intervals.h"
#include "core/algo/replace/curve_chain.h"
#include "core/algo/replace/curve_set.h"
#include "core/algo/replace/edge_curve.h"
#include "core/algo/replace/face_surface.h"
#include "core/algo/replace/fin_curve.h"
#include "core/algo/replace/fin_spcurve.h"
#include "core/algo/replace/geometry_checks.h"
#include "core/algo/replace/neighbour_match.h"
#include "core/algo/topology/imprint_point.h"
#include "core/algo/topology/small_repairs.h"
#include "core/kernel/body.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/math/model/bcurves.h"
#include "qk/curve.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/failing_calls.h"
#include "tests/support/flat_sheets.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/surfaces.h"

namespace qmr {
namespace {

using namespace support;
using testing::IsEmpty;
using testing::Not;
namespace Curve = ToQKApi::Curve;
namespace Edge = ToQKApi::Edge;
namespace Fin = ToQKApi::Fin;

constexpr double kSize = 0.01, kTolerance = 1e-5;

// A block, and its edge along the x axis.
class Replacement : public testing::TestWithParam<int> {
 protected:
  void ExpectSoundBlock() {
    EXPECT_THAT(FaultsOf(block_), IsEmpty());
    // Six faces of kSize squared, each off by at most kTolerance, change the volume by up to 6e-9,
    // against a volume of 1e-6.
    EXPECT_NEAR(VolumeOf(block_), kSize * kSize * kSize, 6 * kSize * kSize * kTolerance);
    // An operation that switches the continuity check for its own work has to put it back to what
    // the fixture found.
    EXPECT_TRUE(Holds(QK_SESSION_ask_check_continuity) == checks_were_on_);
  }

  Vector3 At(double fraction) const { return Lerp(start_, end_, fraction); }
  Tag Piece(double from, double to) const { return MakeLineBCurve(At(from), At(to)); }
  Tag ShiftedLine(double y) const {
    return MakeLine(start_ + Vector3(0, y, 0), end_ + Vector3(0, y, 0));
  }

  // A stretch along the edge, which runs with the fin or else against it.
  Tag FinPiece(Tag fin, double from, double to, bool with_fin = true) const {
    // Piece runs along the edge when from is below to, so the sense to ask for is worked out here.
    // For a negative fin and with_fin true, with_edge is false and the curve is made against the
    // edge, which is along the fin.
    const bool with_edge = IsTrue(Ask(QK_FIN_is_positive, fin)) == with_fin;
    Tag surf, spcurve = kNullTag;
    EXPECT_OK(Fin::AskSurf(fin, surf));
    EXPECT_OK(Curve::MakeSingleSpcurveWhole(Piece(from, to), surf, with_edge, 1e-7, spcurve));
    return spcurve;
  }

  // Once the edge has a precision its fins carry the curves. Dropping the nominal curve afterwards
  // leaves the edge with no curve of its own.
  void MakeTolerant(Tag edge) {
    ASSERT_OK(Edge::SetPrecision(edge, kTolerance, false));
    ASSERT_OK(Edge::DetachNmnlCurve(edge, true));
  }

  // The order of these members matters, as they are initialised in it: the version is set before
  // the block is made, the switch is read before a test can change it, and the edge needs the
  // block, its ends the edge.
  ScopedOperation operation_{GetParam()};
  const bool checks_were_on_ = Holds(QK_SESSION_ask_check_continuity);
  const Tag block_ = MakeBlock(kSize), edge_ = EdgeNear(block_, {kSize / 2, 0, 0});
  const Vector3 start_ = PositionOf(VerticesOf(edge_)[0]), end_ = PositionOf(VerticesOf(edge_)[1]);
};

INSTANTIATE_TEST_SUITE_P(Versions, Replacement, testing::Values(kLatestVersion, Release(30, 0)));

TEST_P(Replacement, AnEdgeTakesACurveThatRunsAsItsOldOneDid) {
  // The old line runs from end to start and is attached against the edge, so the edge still goes
  // from start to end. The given curve runs backwards too. The edge ends up with a B-curve other
  // than the given one, whose tag is expected to be dead afterwards.
  const Tag old = MakeLine(end_, start_), given = Piece(1, 0);
  SwapCurve(edge_, old, /*sense=*/false);
  ASSERT_TRUE(ReplaceEdgeCurve(
      edge_, given, kTolerance,
      {.delete_old = true, .reverse_to_edge_sense = true, .check_on_faces = true}));
  EXPECT_EQ(support::ClassOf(Ask(QK_EDGE_ask_curve, edge_)), QK_CLASS_bcurve);
  EXPECT_FALSE(IsAlive(old));
  EXPECT_FALSE(IsAlive(given));
  ExpectSoundBlock();
}

TEST_P(Replacement, ACurveThatDoesNotFitChangesNothing) {
  const std::string before = TextOf(block_);
  // One line is off by only 2e-8, which is still refused here without set_precision; the other is
  // ten times the tolerance away.
  const Tag near = ShiftedLine(2e-8), far = ShiftedLine(10 * kTolerance);
  EXPECT_FALSE(ReplaceEdgeCurve(edge_, near, kTolerance, {.check_on_faces = true}));
  EXPECT_FALSE(ReplaceEdgeCurve(edge_, far, kTolerance, {.delete_old = true}));
  EXPECT_FALSE(MatchNeighbourEdgesToCurve(edge_, far, kTolerance));
  EXPECT_EQ(ReplaceEdgeAndFinCurves(edge_, {far}, kTolerance, true), kFailed);
  EXPECT_EQ(TextOf(block_), before);
  EXPECT_TRUE(IsAlive(near) && IsAlive(far));
}

TEST_P(Replacement, PrecisionsGrowToCoverACurveThatIsALittleOff) {
  ASSERT_TRUE(ReplaceEdgeCurve(edge_, ShiftedLine(2e-6), kTolerance,
                               {.set_precision = true, .match_neighbours = true}));
  // The precision is the distance and a tenth more: 2e-6 gives 2.2e-6.
  EXPECT_NEAR(PrecisionOf(edge_), 2.2e-6, 1e-8);
  ExpectSoundBlock();
}

TEST_P(Replacement, AVertexGrowsToWhereTheCurveCrossesItsNeighbour) {
  for (bool tolerant : {false, true}) {
    const Vector3 tip(kSize, 0, 0);
    const Tag wedge = MakePolygon({{}, tip, {0, kSize / 10, 0}}), vertex = VertexNear(wedge, tip);
    const Tag base = EdgeNear(wedge, tip / 2);
    if (tolerant) MakeTolerant(EdgeNear(wedge, {kSize / 2, kSize / 20, 0}));
    const std::string before = TextOf(wedge);

    // It crosses the slope ten times as far from the tip as it passes above it.
    const Tag curve = MakeLine({}, tip + Vector3(0, 5e-5, 0));
    // The crossing is about 4.8e-4 from the tip. A tolerance of 1e-4 does not reach it, 1e-3 does,
    // and the vertex then gets a radius of roughly half that distance.
    EXPECT_FALSE(MatchNeighbourEdgesToCurve(base, curve, 1e-4));
    EXPECT_EQ(TextOf(wedge), before);
    ASSERT_TRUE(MatchNeighbourEdgesToCurve(base, curve, 1e-3));
    EXPECT_NEAR(PrecisionOf(vertex), 2.5e-4, 6e-5);
  }
}

// The curve crosses the slope just short of the tip, so the tip's ball grows only a little.
TEST(NeighbourMatch, ASmallGrowthIsRaisedToAFloorFromItsReleaseOn) {
  // Half the distance of 5e-8 and a tenth more is 2.75e-8, which Release(33, 1) raises to 1e-7.
  // kLatestVersion is expected to keep the small radius, as Release(33, 0) does.
  const struct {
    int version;
    double radius;
  } cases[] = {{kLatestVersion, 2.75e-8}, {Release(33, 0), 2.75e-8}, {Release(33, 1), 1e-7}};
  for (const auto& [version, radius] : cases) {
    const ScopedOperation operation(version);
    const Vector3 tip(kSize, 0, 0), top(0, kSize / 10, 0);
    const Tag wedge = MakePolygon({{}, tip, top});
    const Tag base = EdgeNear(wedge, tip / 2), vertex = VertexNear(wedge, tip);
    const Vector3 crossing = tip + 5e-8 * Vec3Normalised(top - tip);
    ASSERT_TRUE(MatchNeighbourEdgesToCurve(base, MakeLine({}, crossing), 1e-5));
    EXPECT_NEAR(PrecisionOf(vertex), radius, 1e-9) << version;
  }
}

TEST_P(Replacement, AChainSplitsTheEdgeInEitherSense) {
  EXPECT_EQ(AttachCurveChainToEdge(edge_, {}, kTolerance), 0);
  EXPECT_EQ(
      AttachCurveChainToEdge(edge_, {Piece(0.7, 1), Piece(0, 0.2), Piece(0.2, 0.7)}, kTolerance),
      3);
  const Tag middle = EdgeNear(block_, At(0.45));
  SwapCurve(middle, Piece(0.7, 0.2), /*sense=*/false);
  EXPECT_EQ(AttachCurveChainToEdge(middle, {Piece(0.7, 0.4), Piece(0.4, 0.2)}, kTolerance), 2);
  // A block has 12 edges and 8 vertices. Three pieces add two of each and two pieces one more,
  // which makes 15 and 11.
  EXPECT_EQ(CountsOf(block_), (Counts{6, 15, 11}));
  ExpectSoundBlock();
}

TEST_P(Replacement, AChainGivesARingItsVertices) {
  const Tag disc = MakeDisc(kSize), ring = EdgesOf(disc)[0];
  Tags arcs;
  // The arcs come out of order and meet at 0, 2 and 4, where the ring gets its three vertices.
  // emplace_back returns the new last element, into which the curve is written.
  for (const Interval& range : {Interval(2, 4), {0, 2}, {4, kTwoPi}})
    ASSERT_OK(Curve::MakeBCurve(Ask(QK_EDGE_ask_curve, ring), range, 1e-8, arcs.emplace_back()));
  EXPECT_EQ(AttachCurveChainToEdge(ring, arcs, kTolerance), 3);
  EXPECT_EQ(CountsOf(disc), (Counts{1, 3, 3}));
  EXPECT_THAT(FaultsOf(disc), IsEmpty());
}

TEST_P(Replacement, AChainGoesOnAFinOfEitherSenseOrOnTheNominalCurve) {
  MakeTolerant(edge_);
  // The first round splits the whole edge at 0.5, the second its first half at 0.25. Since from is
  // 0 in both, to / 2 is the middle.
  for (const auto& [from, to, positive] : {std::tuple(0.0, 1.0, true), {0, 0.5, false}}) {
    const Tags fins = FinsOf(EdgeNear(block_, At((from + to) / 2)));
    // The comparison is used as an index: 0 if the first fin already has the wanted sense,
    // otherwise 1 for the fin on the other side.
    const Tag fin = fins[bool(Ask(QK_FIN_is_positive, fins[0])) != positive];
    Tag old;
    bool with_fin;
    ASSERT_OK(Fin::AskOrientedCurve(fin, old, with_fin));
    const Tags pieces = {FinPiece(fin, from, to / 2, with_fin),
                         FinPiece(fin, to / 2, to, with_fin)};
    EXPECT_EQ(AttachCurveChainToFin(fin, pieces, kTolerance), 2);
  }
  EXPECT_EQ(AttachNominalCurveChainToEdge(EdgeNear(block_, At(0.75)),
                                          {Piece(0.5, 0.6), Piece(0.6, 1)}, kTolerance),
            2);
  EXPECT_EQ(CountsOf(block_), (Counts{6, 15, 11}));
  ExpectSoundBlock();
}

TEST_P(Replacement, OverlongCurvesAreTrimmed) {
  EXPECT_FALSE(TrimEdgeBCurveToInterval(edge_, {0, kSize}, kTolerance));  // A line.
  // This curve is At(1.5 - 2t), so t = 0.25 is the end of the edge and t = 0.75 its start.
  SwapCurve(edge_, Piece(1.5, -0.5), /*sense=*/false);
  ASSERT_TRUE(TrimEdgeBCurveToInterval(edge_, {0.25, 0.75}, kTolerance));
  ExpectSoundBlock();

  const Tag fin = FinsOf(edge_)[0];
  Tag overlong = FinPiece(fin, -0.5, 1.5);
  EXPECT_FALSE(ReplaceFinCurve(fin, overlong, kTolerance, {}));  // The edge is exact.
  MakeTolerant(edge_);
  const Tag old = Ask(QK_FIN_ask_curve, fin);
  ASSERT_TRUE(ReplaceFinCurve(fin, overlong, kTolerance, {}));
  EXPECT_FALSE(IsAlive(old));
  Interval range;
  // The kernel tells which part of the overlong curve the fin uses, and trimming to that part puts
  // a new curve in its place, so the overlong one is gone.
  ASSERT_OK(Fin::FindInterval(fin, range));
  ASSERT_TRUE(TrimFinSPCurveToInterval(fin, range, kTolerance));
  EXPECT_FALSE(IsAlive(overlong));
  ExpectSoundBlock();
}

TEST_P(Replacement, ANominalCurveIsExchanged) {
  EXPECT_FALSE(ReplaceEdgeNominalCurve(edge_, Piece(0, 1), kTolerance, true));
  const Tag first = Piece(0, 1), second = Piece(-1, 2);
  ASSERT_OK(AttachEdgeNominalCurveUnchecked(edge_, first, kTolerance));
  // A curve running against the one it would replace is refused, and the first stays. A longer one
  // that runs the same way is taken.
  EXPECT_FALSE(ReplaceEdgeNominalCurve(edge_, Piece(1, 0), kTolerance, true));
  EXPECT_EQ(Ask(QK_EDGE_ask_curve_nmnl, edge_), first);
  ASSERT_TRUE(ReplaceEdgeNominalCurve(edge_, second, kTolerance, true));
  EXPECT_EQ(Ask(QK_EDGE_ask_curve_nmnl, edge_), second);
  EXPECT_FALSE(IsAlive(first));
  ExpectSoundBlock();
}

TEST_P(Replacement, TheCurvesOfAnEdgeAndItsFinsChangeTogetherOrNotAtAll) {
  MakeTolerant(edge_);
  const Tags fins = FinsOf(edge_);
  const Tag old = Ask(QK_FIN_ask_curve, fins[0]);
  EdgeCurveSet curves;
  for (Tag fin : fins) {
    curves.fin_curves.push_back(FinPiece(fin, 0, 1));
    curves.fin_intervals.push_back(Ask(QK_CURVE_ask_interval, curves.fin_curves.back()));
  }
  EdgeCurveSet spoilt = curves;
  // A body where the second fin's curve should be makes the call fail. The first fin's entry is
  // good, so finding its old curve still there shows that nothing was left half done.
  spoilt.fin_curves[1] = block_;
  EXPECT_NE(ReplaceEdgeAndFinCurves(edge_, spoilt, kTolerance, true), 0);
  EXPECT_EQ(Ask(QK_FIN_ask_curve, fins[0]), old);
  ExpectSoundBlock();

  ASSERT_OK(ReplaceEdgeAndFinCurves(edge_, curves, kTolerance, true));
  EXPECT_EQ(Ask(QK_FIN_ask_curve, fins[1]), curves.fin_curves[1]);
  EXPECT_FALSE(IsAlive(old));
  ExpectSoundBlock();
}

TEST_P(Replacement, FinsGetSPCurvesFromWhateverCurveIsLeft) {
  const std::string before = TextOf(block_);
  // A line is measured by length, so the edge spans 0 to kSize on it, whereas a B-curve from Piece
  // spans 0 to 1. The flag after the interval says whether the curve runs with the edge.
  EXPECT_FALSE(
      ReplaceEdgeCurveByFinSPCurves(edge_, ShiftedLine(1e-3), {0, kSize}, true, kTolerance, false));
  EXPECT_EQ(TextOf(block_), before);
  ASSERT_TRUE(ReplaceEdgeCurveByFinSPCurves(edge_, Piece(1, 0), {0, 1}, false, kTolerance, false));
  ExpectSoundBlock();

  const Tags fins = FinsOf(edge_);
  StripGeometry(fins[0]);
  ASSERT_THAT(FaultsOf(block_), Not(IsEmpty()));
  ASSERT_TRUE(RebuildFinSPCurveFromEdge(fins[0], kTolerance, false));
  StripGeometry(fins[1]);
  ASSERT_TRUE(RebuildFinSPCurveFromFin(fins[1], fins[0], kTolerance, false));
  ExpectSoundBlock();
  // Earlier the other fin's curve was still there when a fin was rebuilt. With both stripped
  // nothing is left to build from.
  for (Tag fin : fins) StripGeometry(fin);
  EXPECT_FALSE(RebuildFinSPCurveFromEdge(fins[0], kTolerance, false));
}

TEST_P(Replacement, AFaceMovesToItsNewSurfaceWithItsBoundary) {
  const Tag top = FacesOf(block_)[5];
  int result;
  // The sides stretch with the top, so the volume doubles to kSize * kSize * 2 * kSize = 2e-6. The
  // next call brings the top back down to kSize, as ExpectSoundBlock needs.
  ASSERT_TRUE(ReplaceFaceSurface(top, MakePlane(FrameAt({0, 0, 2 * kSize})), kTolerance, result,
                                 true, {.optimise_vertices = true}));
  EXPECT_NEAR(VolumeOf(block_), 2e-6, 1e-12);
  const QK_LOGICAL_t senses[] = {true};
  ASSERT_TRUE(ReplaceFaceSurfacesChecked(Tags{top}, Tags{MakePlane(FrameAt({0, 0, kSize}))},
                                         kTolerance, senses, {.optimise_vertices = true}));
  ExpectSoundBlock();

  FlipFaceSense(top);
  ASSERT_TRUE(FlipFaceSurfaceSense(top, GetParam(), false, false));
  ExpectSoundBlock();

  const Tag old = Ask(QK_FACE_ask_surf, top);
  EXPECT_NE(ReplaceFaceSurfacesUnchecked(Tags{top}, Tags{block_}, {}, true), 0);
  EXPECT_EQ(Ask(QK_FACE_ask_surf, top), old);
  // Moving the plane's origin to x = 1 slides it within itself, so the boundary still fits
  // although this call does not check it.
  ASSERT_OK(
      ReplaceFaceSurfacesUnchecked(Tags{top}, Tags{MakePlane(FrameAt({1, 0, kSize}))}, {}, true));
  EXPECT_FALSE(IsAlive(old));
  ExpectSoundBlock();
}

// An inquiry that fails on the way refuses the change, before anything is attached.
TEST_P(Replacement, AFailedInquiryRefusesTheChange) {
  const Tag fin = FinsOf(edge_)[0], bottom = FacesOf(block_)[4];
  const struct {
    const char* function;
    std::function<void()> prepare;
    std::function<bool()> replace;
  } cases[] = {
      {"QK_EDGE_ask_vertices", [] {},
       [&] { return ReplaceEdgeCurve(edge_, Piece(0, 1), kTolerance, {}); }},
      {"QK_EDGE_ask_vertices", [] {},
       [&] {
         Interval range;
         return FinCurveIntervalFromVertices(fin, MakeCircle(FrameAt({}), kSize), range);
       }},
      {"QK_FACE_ask_edges", [] {},
       [&] {
         return ImprintPointOnFace(bottom, {kSize / 2, kSize / 2, 0}, true);
       }},
      {"QK_CURVE_ask_edges_nmnl",
       [&] { ASSERT_OK(AttachEdgeNominalCurveUnchecked(edge_, Piece(0, 1), kTolerance)); },
       [&] { return ReplaceEdgeNominalCurve(edge_, Piece(-1, 2), kTolerance, true); }},
      {"QK_FIN_ask_oriented_curve", [&] { MakeTolerant(edge_); },
       [&] {
         Tag curve = FinPiece(fin, 0, 1);
         return ReplaceFinCurve(fin, curve, kTolerance, {});
       }},
  };
  for (const auto& [function, prepare, replace] : cases) {
    SCOPED_TRACE(function);
    // Runs before the text is taken and before calls start to fail, so its own change is not
    // counted. What it did to the block stays for the cases after it.
    prepare();
    const std::string before = TextOf(block_);
    FailCalls(function);
    EXPECT_FALSE(replace());
    // The injected fault would otherwise also hit the checks below and the next case's
    // preparation.
    QK_DEBUG_inject_fault(nullptr);
    EXPECT_EQ(TextOf(block_), before);
  }
  ExpectSoundBlock();
}

TEST_P(Replacement, APointIsImprintedOnAnEdgeIfOneIsThere) {
  const Tag bottom = FacesOf(block_)[4];
  EXPECT_FALSE(ImprintPointOnFace(bottom, {kSize / 2, kSize / 2, 1e-6}, true));
  // Inside the face the point becomes a vertex of its own, the ninth, and no edge changes; on the
  // edge it splits it, adding one edge and one vertex.
  EXPECT_TRUE(ImprintPointOnFace(bottom, {kSize / 2, kSize / 2, 0}, true));
  EXPECT_EQ(CountsOf(block_), (Counts{6, 12, 9}));
  EXPECT_TRUE(ImprintPointOnFace(bottom, At(0.5), true));
  EXPECT_EQ(CountsOf(block_), (Counts{6, 13, 10}));
  ExpectSoundBlock();
}

TEST_P(Replacement, OnlyAClosedSheetBecomesASolid) {
  EXPECT_FALSE(MakeClosedSheetSolid(kNullTag));
  EXPECT_FALSE(MakeClosedSheetSolid(MakeDisc(kSize)));
  // The block's faces still close up after the body is called a sheet, so it can become a solid
  // again, which the open disc cannot.
  ASSERT_OK(ToQKApi::Body::SetType(block_, QK_BODY_type_sheet));
  ASSERT_TRUE(MakeClosedSheetSolid(block_));
  ExpectSoundBlock();
}

TEST_P(Replacement, AVertexRepairsOnlyItsEdgesBetweenFacetsAndSurfaces) {
  const Tag top = FaceAt(block_, {kSize / 2, kSize / 2, kSize});
  const std::vector<QK_VECTOR_t> corners{
      {0, 0, kSize}, {kSize, 0, kSize}, {kSize, kSize, kSize}, {0, kSize, kSize}};
  // The top now consists of two triangles while the other faces remain planes, so its four edges
  // are the ones between facets and a surface.
  SwapSurface(top, MakeMesh(corners, {0, 1, 2, 0, 2, 3}), true);
  // Every edge is moved off its faces, by less than the tolerance.
  const Vector3 offset(1e-6, 1e-6, 1e-6);
  for (Tag edge : EdgesOf(block_)) {
    const Tags ends = VerticesOf(edge);
    SwapCurve(edge, MakeLine(PositionOf(ends[0]) + offset, PositionOf(ends[1]) + offset), true);
  }

  const std::string before = TextOf(block_);
  EXPECT_FALSE(RepairCategory3EdgesAtVertex(VertexNear(block_, {0, 0, 0}), kTolerance));
  EXPECT_EQ(TextOf(block_), before);

  const Tag corner = VertexNear(block_, {0, 0, kSize});
  ASSERT_TRUE(RepairCategory3EdgesAtVertex(corner, kTolerance));
  for (Tag edge : EdgesOf(block_)) {
    // Of the four edges of the top, two end at the corner. They alone get a precision and lose
    // their faults; the other edges stay exact and faulty.
    const bool mixed_at_corner = std::ranges::count(EdgesOf(top), edge) == 1 &&
                                 std::ranges::count(VerticesOf(edge), corner) == 1;
    EXPECT_EQ(PrecisionOf(edge) > QK_EXACT_PRECISION, mixed_at_corner) << edge;
    EXPECT_EQ(FaultsOf(edge).empty(), mixed_at_corner) << edge;
  }
}

TEST_P(Replacement, NeedlessPrecisionsOfASheetAreLowered) {
  const Tag sheet = MakeRectangle(kSize, kSize);
  for (Tag edge : EdgesOf(sheet)) ASSERT_OK(Edge::SetPrecision(edge, 1e-4, false));
  ASSERT_TRUE(OptimiseLaminarPrecisions(sheet, kTolerance, GetParam()));
  for (Tag vertex : VerticesOf(sheet)) EXPECT_LE(PrecisionOf(vertex), kTolerance);
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
}

TEST_P(Replacement, AFaceBetweenTwoEdgesIsMergedAwayIfTheyAreClose) {
  // A triangle, and a sliver along its side on the x axis.
  BodyBuilder builder;
  const Vector3 a(0, 0, 0), b(kSize, 0, 0);
  const int start = builder.AddVertex(a), end = builder.AddVertex(b);
  const BodyBuilder::Loop triangle =
      builder.Through({start, end, builder.AddVertex({0, kSize, 0})});
  // The centre is equally far from both vertices, so the arc passes through them. Its radius is
  // about 5 and half its chord 0.005, so it bulges by 0.005 * 0.005 / (2 * 5) = 2.5e-6, more than
  // 1e-7 and less than kTolerance.
  const Vector3 centre(kSize / 2, 5, 0);
  const int arc = builder.AddEdge(start, end, MakeCircle(FrameAt(centre), VectorLength(centre)));
  builder.AddFace(MakePlane(FrameAt({})), true, {triangle});
  // The arc runs from start to end and the triangle's side is used backwards, which closes the
  // sliver's loop and gives the side its second face.
  builder.AddFace(MakePlane(FrameAt({})), true,
                  {{BodyBuilder::Use(arc, true), BodyBuilder::Use(triangle[0].edge, false)}});
  const Tag sheet = builder.Build(false), sliver = FacesOf(sheet)[1];

  const std::string before = TextOf(sheet);
  EXPECT_FALSE(MergeEdgesOfTwoEdgeFace(FacesOf(sheet)[0], kTolerance, true));
  EXPECT_FALSE(MergeEdgesOfTwoEdgeFace(sliver, 1e-7, true));
  EXPECT_EQ(TextOf(sheet), before);
  ASSERT_TRUE(MergeEdgesOfTwoEdgeFace(sliver, kTolerance, true));
  EXPECT_EQ(CountsOf(sheet), (Counts{1, 3, 3}));
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());
}

TEST_P(Replacement, ASliverGoesByAWalkRoundItsOnlyLoop) {
  constexpr double kLength = 1, kWidth = 1e-4, kWalkTolerance = 1e-3;
  // A sliver along the bottom of a square sheet, from a tip at the origin.
  const Tag sheet = MakeFlatSheet({{{0, 0}, {kLength, 0}, {kLength, kWidth}},
                                   {{0, 0}, {kLength, kWidth}, {kLength, kLength}, {0, kLength}}},
                                  /*one_plane=*/true);
  std::vector<Tag> touched;
  // At x = 0.9 the sliver is 9e-5 high, so this point is inside it. Its greatest width of 1e-4 is
  // below the tolerance of the walk.
  ASSERT_EQ(RemoveFaceByLoopWalk(FaceAt(sheet, {0.9, kWidth / 2, 0}), kWalkTolerance, touched), 0);
  EXPECT_THAT(FacesOf(sheet), testing::SizeIs(1));
  EXPECT_THAT(FaultsOf(sheet), IsEmpty());

  // A face with a hole is no face to walk round.
  BodyBuilder builder;
  std::vector<int> outer, inner;
  for (const auto& [x, y] : {std::pair{0, 0}, {4, 0}, {4, 4}, {0, 4}})
    outer.push_back(builder.AddVertex({x * kSize, y * kSize, 0}));
  for (const auto& [x, y] : {std::pair{1, 1}, {1, 3}, {3, 3}, {3, 1}})
    inner.push_back(builder.AddVertex({x * kSize, y * kSize, 0}));
  builder.AddFace(MakePlane(FrameAt({})), true, {builder.Through(outer), builder.Through(inner)});
  const Tag holed = builder.Build(false);
  const std::string before = TextOf(holed);
  EXPECT_EQ(RemoveFaceByLoopWalk(FacesOf(holed)[0], kWalkTolerance, touched), kFaceHasNotOneLoop);
  EXPECT_EQ(TextOf(holed), before);
}

}  // namespace
}  // namespace qmr
