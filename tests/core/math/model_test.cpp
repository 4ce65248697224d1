/*
 * Checks the queries and edits that work on kernel geometry and bodies: nearest points, parameter
 * boxes, vertices, edges, imprints, B-curves and the comparison of check records. Small bodies and
 * wires come from the support builders, and the results, mostly returned through output arguments,
 * are compared with values worked out by hand or asked of the kernel. Several tests leave an old
 * value in an output first, so that a refused call which did not reset it would show. Others arm a
 * failure for a named kernel call shortly before the code under test, so the place of that arming
 * line is part of the test.
 */
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/math/check_record.h"
#include "core/math/geometry/oriented_box.h"
#include "core/math/model/bcurves.h"
#include "core/math/model/coincident_edges.h"
#include "core/math/model/edges.h"
#include "core/math/model/entities.h"
#include "core/math/model/nearest.h"
#include "core/math/model/vertices.h"
#include "qk/attachment.h"
#include "qk/attrib.h"
#include "qk/topology.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/inquiries.h"
#include "tests/support/operation.h"
#include "tests/support/spline_forms.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

using namespace support;
using testing::IsEmpty;

// kOrigin relies on the default vector being zero. It serves both as a position and as the value
// expected in outputs that a refused call has reset.
constexpr Vector3 kOrigin, kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

Tag SurfOf(Tag face) { return Ask(QK_FACE_ask_surf, face); }

// The wire body is made with EXPECT_OK because a function that returns a value cannot use
// ASSERT_OK. If the body cannot be made, the test is marked as failed but the code still goes on
// to ask the null tag for its edges.
Tag WireEdge(Tag curve, const Interval& interval) {
  Tag wire = kNullTag;
  EXPECT_OK(ToQKApi::Curve::MakeWireBody(curve, interval, wire));
  return EdgesOf(wire).at(0);
}

// The line is parametrised by length starting at its first point, so the interval from 0 to the
// distance ends exactly at the second point. Tests rely on the direction too: the first vertex of
// the edge lies at its start.
Tag StraightEdge(const Vector3& from, const Vector3& to) {
  return WireEdge(MakeLine(from, to), {0, VectorDistance(from, to)});
}

TEST(ModelNearest, PointsOffTheGeometryFallBackToTheNearest) {
  const Tag circle = MakeCircle(FrameAt({}), 1), cylinder = MakeCylinder(1, kZ, kOrigin, kX);
  // At reach 1 the point lies on both the circle and the cylinder; at reach 3 it is 2 away from
  // them. The parameters and the foot must be the same in both rounds, and just the distance
  // changes.
  for (const double reach : {1.0, 3.0}) {
    double t, distance;
    Vector2 uv;
    Vector3 nearest;
    ASSERT_OK(CurveParamNearPoint(circle, reach * kY, t, distance));
    // The parameter and the distance are packed into one vector so that a single matcher compares
    // both within its tolerance. The point on the y axis is a quarter turn round from x, hence
    // half pi.
    EXPECT_THAT(Vector3(t, distance, 0), IsAt({kHalfPi, reach - 1, 0}));
    ASSERT_OK(SurfParamNearestPoint(reach * kY + kZ, cylinder, uv, nearest, distance));
    EXPECT_THAT(Vector3(uv.u, uv.v, distance), IsAt({kHalfPi, 1, reach - 1}));
    EXPECT_THAT(nearest, IsAt(kY + kZ));
    EXPECT_EQ(IsPointOnAllGeoms(reach * kY, Tags{circle, cylinder}), reach == 1);
  }
}

TEST(ModelNearest, FeetOnALineAndAPlaneComeFromTheirDefinitions) {
  // The line is x = 1, z = 0 and the plane is z = 1. The foot of (3, 5, 7) therefore keeps y on
  // the line, giving (1, 5, 0), and keeps x and y on the plane, giving (3, 5, 1).
  const Tag line = MakeLine(kX, kX + kY), plane = MakePlane(FrameAt(kZ));
  Vector3 foot;
  EXPECT_TRUE(ProjectPointToLineGeom({3, 5, 7}, line, foot));
  EXPECT_THAT(foot, IsAt({1, 5, 0}));
  EXPECT_TRUE(ProjectPointToPlaneGeom({3, 5, 7}, plane, foot));
  EXPECT_THAT(foot, IsAt({3, 5, 1}));
  // Geometry of the wrong class is refused, and the foot goes back to zero instead of keeping the
  // (3, 5, 1) found just before.
  EXPECT_FALSE(ProjectPointToLineGeom({3, 5, 7}, plane, foot));
  EXPECT_EQ(foot, kOrigin);
  EXPECT_FALSE(ProjectPointToPlaneGeom({3, 5, 7}, line, foot));
  EXPECT_EQ(foot, kOrigin);
}

TEST(ModelNearest, ClosedFormOnAConeAgreesWithTheKernel) {
  Tag cone;
  // The cone stands away from the origin, so a closed form that forgot to move the point into the
  // cone's own frame would disagree with the kernel.
  ASSERT_OK(ToQKApi::CreateConeFromForm({FrameAt({1, 2, 3}), 0.5, 0.4}, cone));
  RandomInput random;
  for (int i = 0; i < 50; ++i) {
    const Vector3 p = random.Within(5);
    Vector3 ours, kernels;
    ASSERT_TRUE(ProjectPointToCone(p, cone, ours));
    ASSERT_OK(NearestPointOnGeom(p, cone, kernels));
    EXPECT_THAT(ours, IsAt(kernels, 1e-9));
  }
}

TEST(ModelBoxes, ComeFromTheSurface) {
  const Tag torus = SurfOf(FacesOf(MakeTorus(3, 1))[0]);
  // A cylinder closes on itself in u but not in v. A point is no surface at all, so its box can be
  // constructed but its periodicity stays undetermined.
  const SurfParamBox cylinder(MakeCylinder(1, kZ, kOrigin, kX)), none(MakePoint({}));
  EXPECT_EQ(cylinder.u.Range(), Interval(0, kTwoPi));
  EXPECT_EQ(
      std::tuple(cylinder.u.periodic, cylinder.v.periodic, none.u.periodic),
      std::tuple(Periodicity::kPeriodic, Periodicity::kNotPeriodic, Periodicity::kUndetermined));
  OrientedBox box;
  ASSERT_TRUE(box.FromSurface(torus));
  // The half axes run from longest to shortest, so the last is the thin direction, along the
  // torus's axis. The outer equator has radius 3 + 1 = 4, which puts x = 3.99 just inside.
  EXPECT_THAT(box.half_axes[2], IsAlong(kZ, 0.2));
  EXPECT_TRUE(box.ContainsPoint(3.99 * kX));
}

// What the kernel cannot tell stays as it was before the question: an empty range, an unknown
// periodicity, or a box of zeros.
TEST(ModelBoxes, KeepWhatTheKernelCouldNotTell) {
  const Tag cylinder = MakeCylinder(1, kZ, kOrigin, kX);
  // If the parameter box is refused, the range stays empty; if the surface's parameters are
  // refused, the range from 0 to two pi is already in place and is kept. The periodicity of both
  // directions is undetermined in either case.
  for (const auto& [refused, u] : {std::pair{"QK_SURF_ask_uvbox", Interval()},
                                   {"QK_SURF_ask_params", Interval(0, kTwoPi)}}) {
    FailNextCall(refused);
    const SurfParamBox params(cylinder);
    EXPECT_EQ(params.u.Range(), u) << refused;
    EXPECT_EQ(std::tuple(params.u.periodic, params.v.periodic),
              std::tuple(Periodicity::kUndetermined, Periodicity::kUndetermined))
        << refused;
  }
  FailNextCall("QK_SURF_find_non_aligned_box");
  OrientedBox box;
  EXPECT_FALSE(box.FromSurface(SurfOf(FacesOf(MakeTorus(3, 1))[0])));
  EXPECT_EQ(std::tuple(box.centre, box.half_axes), std::tuple(Vector3(), OrientedBox().half_axes));
}

TEST(ModelVertices, EveryFinIsFoundByItsEnd) {
  // The lens has two edges between the same two vertices, so the pair of end vertices does not
  // tell its fins apart. Just the direction does: the loop runs along the arc from a to b and back
  // along the chord, and one fin ends at each vertex.
  BodyBuilder lens;
  const int a = lens.AddVertex(kX), b = lens.AddVertex(-kX);
  const int arc = lens.AddEdge(a, b, MakeCircle(FrameAt({}), 1)),
            chord = lens.AddEdge(a, b, MakeLine(kX, -kX));
  lens.AddFace(MakePlane(FrameAt({})), true,
               {{BodyBuilder::Use(arc, true), BodyBuilder::Use(chord, false)}});
  for (Tag body : {MakeBlock(1), lens.Build(false)}) {
    for (Tag fin : FinsOf(body)) {
      Tag found;
      // Vertex 1 of a fin is its end in the fin's own direction. On the block three faces meet at
      // a vertex, so the face must be given as well to leave a single answer.
      EXPECT_TRUE(FindFinEndingAtVertex(VerticesOf(fin)[1], Ask(QK_FIN_ask_face, fin), found));
      EXPECT_EQ(found, fin);
    }
  }
}

TEST(ModelVertices, MovingOneCarriesItsPointsAttributes) {
  const Tag vertex = VerticesOf(StraightEdge(kOrigin, kX))[0],
            old_point = Ask(QK_VERTEX_ask_point, vertex);
  const QK_CLASS_t owners[] = {QK_CLASS_point};
  const QK_ATTDEF_sf_t definition = {"TEST/MARK", QK_ATTRIB_class_working, 1, owners};
  Tag attdef, attrib;
  ASSERT_OK(QK_ATTDEF_create(&definition, &attdef));
  ASSERT_OK(QK_ATTRIB_create_empty(old_point, attdef, &attrib));

  // The move gives the vertex a new point and deletes the old one. An attribute left on the old
  // point would be lost with it, so it has to be carried over, and the new point is the one asked
  // for it below.
  MoveVertexPoint(vertex, kY);
  EXPECT_EQ(VertexPositionRaw(vertex), kY);
  EXPECT_FALSE(IsEntity(old_point));
  Tags attribs;
  ASSERT_OK(AskList(attribs, QK_ENTITY_ask_attribs, Ask(QK_VERTEX_ask_point, vertex), attdef));
  EXPECT_EQ(attribs.size(), 1);

  // A point that cannot be asked carries nothing, but the vertex still moves.
  FailNextCall("QK_VERTEX_ask_point");
  MoveVertexPoint(vertex, kZ);
  EXPECT_EQ(VertexPositionRaw(vertex), kZ);

  // The leftover 7 shows that the distance is set to 0 when the vertex has no point to measure
  // from.
  double distance = 7;
  ASSERT_OK(QK_TOPOL_detach_geom(vertex));
  EXPECT_FALSE(VertexPointDistance(vertex, kX, distance));
  EXPECT_EQ(distance, 0);
}

TEST(ModelVertices, CurvesMeetOnlyAtTheVertex) {
  const Tag vertex = VerticesOf(StraightEdge(-kY, kOrigin))[0], circle = MakeCircle(FrameAt({}), 1);
  Vector3 point;
  // The line x = 0 crosses the circle at both (0, 1) and (0, -1), and the vertex at (0, -1) picks
  // the second. The line y = 0 crosses it too, but at (1, 0) and (-1, 0), away from the vertex,
  // which counts as no intersection.
  EXPECT_TRUE(CurveIntersectionAtVertex(circle, MakeLine(kY, kOrigin), vertex, point));
  EXPECT_THAT(point, IsAt(-kY, 1e-9));
  EXPECT_FALSE(CurveIntersectionAtVertex(circle, MakeLine(kX, kOrigin), vertex, point));
}

TEST(ModelEdges, IntervalOnAnotherCircleCrossesItsSeamWhenTheEdgeDoes) {
  const Tag other = MakeCircle(FrameAt({}), 1.1);
  // The arc from 5 to 7 passes the seam at two pi, about 6.283. Its end must come back as 7 and
  // not as 0.717, or the interval would run backwards. The radii 1 and 1.1 leave a gap of 0.1 at
  // the end.
  for (const Interval& arc : {Interval(1, 5), Interval(5, 7)}) {
    Interval interval;
    double gaps[2];
    ASSERT_OK(
        EdgeIntervalOnCurve(other, WireEdge(MakeCircle(FrameAt({}), 1), arc), interval, gaps));
    EXPECT_TRUE(IntervalsEqual(interval, arc)) << interval.low << ' ' << interval.high;
    EXPECT_NEAR(gaps[1], 0.1, 1e-12);
  }
}

TEST(ModelEdges, WallIsTheConicsPlaneOnlyWhereThatStandsAcrossTheFace) {
  BodyBuilder band;
  // Each rim is a full circle and so has no vertices. Together the two rims bound the cylinder's
  // face with two separate loops.
  const int low = band.AddEdge(QK_BODY_no_vertex, QK_BODY_no_vertex, MakeCircle(FrameAt({}), 1));
  const int high = band.AddEdge(QK_BODY_no_vertex, QK_BODY_no_vertex, MakeCircle(FrameAt(kZ), 1));
  band.AddFace(MakeCylinder(1, kZ, kOrigin, kX), true,
               {{BodyBuilder::Use(low, true)}, {BodyBuilder::Use(high, false)}});
  const Tag tube = band.Build(false);
  Tag wall;
  // The plane of the rim's circle, z = 0, stands at right angles to the cylinder, so it can serve
  // as the wall. The new surface belongs to the same body as the edge.
  ASSERT_OK(MakeWallSurfaceAtEdge(EdgesOf(tube)[0], wall));
  EXPECT_TRUE(IsOfClass(wall, QK_CLASS_plane));
  EXPECT_EQ(Ask(QK_SURF_ask_part, wall), tube);

  // The disc's rim lies in the plane of the disc itself, which therefore cannot stand across the
  // face. The wall rises from the rim instead and passes through (0, 1, 1). A block's edge,
  // straight and between two faces, gets no wall.
  ASSERT_OK(MakeWallSurfaceAtEdge(EdgesOf(MakeDisc(1))[0], wall));
  EXPECT_TRUE(IsPointOnAllGeoms(kY + kZ, Tags{wall}));
  EXPECT_EQ(MakeWallSurfaceAtEdge(EdgesOf(MakeBlock(1))[0], wall), kFailed);
}

TEST(ModelEdges, OpenEdgeIsResetEvenWhereItCannotBeMadeTolerant) {
  const ScopedOperation operation;
  const Tag edge = EdgesOf(MakeDisc(1))[0];
  EXPECT_EQ(ResetOpenEdgePrecision(EdgesOf(MakeBlock(1))[0]), kFailed);
  ASSERT_OK(ToQKApi::Edge::SetPrecision(edge, 1e-4, false));
  EXPECT_OK(ResetOpenEdgePrecision(edge));
  EXPECT_EQ(PrecisionOf(edge), QK_EXACT_PRECISION);

  ASSERT_OK(ToQKApi::Edge::SetPrecision(edge, 1e-4, false));
  // Armed after the tolerance has been set for the second time. The reset then reports the
  // kernel's error, yet the edge is exact again, so the old precision must be dropped before the
  // step that fails.
  FailCalls("QK_EDGE_set_precision_2");
  EXPECT_EQ(ResetOpenEdgePrecision(edge), QK_ERROR_failed);
  EXPECT_EQ(PrecisionOf(edge), QK_EXACT_PRECISION);
}

TEST(ModelEdges, MeanNormalAlongAnEdgeToleratesTwoFailedSamples) {
  const Tag disc = MakeDisc(1), edge = EdgesOf(disc)[0], face = FacesOf(disc)[0];
  Vector3 expected;
  // Evaluated before the fault is armed, since it may need the same kernel call. The disc is flat,
  // so the normal at one place is the mean along the whole edge.
  ASSERT_OK(ToQKApi::Surf::EvalNormalAt(SurfOf(face), 0, 0, expected));
  for (const int n_failed : {2, 3}) {
    SCOPED_TRACE(n_failed);
    QK_DEBUG_fault_t fault = QK_DEBUG_fault_default();
    fault.function = "QK_SURF_eval_with_normal";
    // The fault hits this many calls and then stops. Two lost samples still give the right normal
    // and return 0; a third makes the function return kFailed and zero the normal.
    fault.n_times = n_failed;
    fault.code = QK_ERROR_failed;
    QK_DEBUG_inject_fault(&fault);
    Vector3 normal{7, 7, 7};
    EXPECT_EQ(EdgeMeanSurfaceNormal(edge, face, normal), n_failed == 2 ? 0 : kFailed);
    EXPECT_THAT(normal, IsAt(n_failed == 2 ? expected : kOrigin));
    // Disarms whatever is left of the fault, so that neither the next round nor a later test runs
    // into it.
    QK_DEBUG_inject_fault(nullptr);
  }
}

TEST(ModelEdges, DeviationFromAFaceIncludesBothEnds) {
  double deviation;
  ASSERT_OK(
      MaxCurveSurfaceDeviation(MakeLine(kOrigin, kZ), {-1, 2}, FacesOf(MakeDisc(1))[0], deviation));
  EXPECT_EQ(deviation, 2);
}

TEST(ModelImprint, PointNearAnEdgeSplitsItOnlyWhenAllowed) {
  constexpr double kTolerance = 1e-3;
  const struct {
    Vector3 position;
    bool retry, check_ends, splits;
  } cases[] = {{{0.5, 0, 0}, false, true, true},     {{0.5, 1e-4, 0}, false, false, false},
               {{0.5, 1e-4, 0}, true, true, true},   {{0.5, 1e-2, 0}, true, false, false},
               {{1e-4, 1e-4, 0}, true, true, false}, {{1e-4, 1e-4, 0}, true, false, true},
               {kOrigin, true, false, false}};
  for (const auto& [position, retry, check_ends, splits] : cases) {
    Tag vertex, new_edge;
    ASSERT_EQ(ImprintPointOnEdge(StraightEdge(kOrigin, kX), MakePoint(position), retry, check_ends,
                                 kTolerance, vertex, new_edge),
              splits);
    // The new vertex lies on the edge below the given point, at the point's x and with y = 0, not
    // at the point itself.
    EXPECT_TRUE(!splits || PointsCoincide(VertexPositionRaw(vertex), position.x * kX));
  }
}

TEST(ModelImprint, LongerEdgeIsCutToMatchTheShorter) {
  const Vector3 gap = 1e-4 * kY;
  // The shorter edge runs from the common end to x = 1. With the common end at 0 the piece kept of
  // the longer one is 0 to 1, its middle at 0.5; with the common end at 3 it is 1 to 3, its middle
  // at 2.
  for (const Vector3& common : {kOrigin, 3 * kX}) {
    for (const bool longer_first : {false, true}) {
      const Tag longer = StraightEdge(kOrigin, 3 * kX),
                shorter = StraightEdge(common + gap, kX + gap);
      Tag first, second;
      ASSERT_TRUE(ImprintEdgeEndsOnEdge(longer_first ? longer : shorter,
                                        longer_first ? shorter : longer, 1e-3, first, second));
      // The outputs do not follow the order of the arguments: the piece cut from the longer edge
      // comes first and the untouched shorter edge second, whichever was passed first.
      EXPECT_EQ(second, shorter);
      EXPECT_THAT(Vector3(MiddleOf(first)), IsAt(PointMidpoint(common, kX)));

      // The pair is copied because the next call writes to the same outputs. Edges that already
      // match are handed back unchanged, so repeating the imprint is harmless.
      const std::pair matched(first, second);
      ASSERT_TRUE(ImprintEdgeEndsOnEdge(matched.first, matched.second, 1e-3, first, second));
      EXPECT_EQ(std::pair(first, second), matched);
    }
  }
  Tag first, second;
  // The edge from 1 to 2 lies within the one from 0 to 3 but shares neither end with it, so there
  // is no common end to cut from.
  EXPECT_FALSE(ImprintEdgeEndsOnEdge(StraightEdge(kOrigin, 3 * kX), StraightEdge(kX, 2 * kX), 1e-3,
                                     first, second));
}

TEST(ModelImprint, FacesOfTwoBlocksMeetOnlyWhereTheirEdgesRunTogether) {
  // The blocks touch at x = 1. Their edges at y from 0 to 1, z = 1 lie in the same place but
  // belong to different bodies: they are coincident, not shared. The top and side of one block
  // share a single edge.
  const Tag left = MakeBlock(1, 1, 1), right = MakeBlock(1, 1, 1, {1, 0, 0});
  const Tag top = FaceAt(left, {0.5, 0.5, 1}), side = FaceAt(left, {1, 0.5, 0.5});
  const Tag next_top = FaceAt(right, {1.5, 0.5, 1});
  const Tag seam = EdgeNear(left, {1, 0.5, 1}), next_seam = EdgeNear(right, {1, 0.5, 1});
  Tags shared, edges_a, edges_b;
  ASSERT_TRUE(SharedAndCoincidentEdges(top, side, 1e-6, shared, edges_a, edges_b));
  EXPECT_EQ(shared, Tags{seam});
  EXPECT_THAT(edges_a, IsEmpty());
  ASSERT_TRUE(SharedAndCoincidentEdges(top, next_top, 1e-6, shared, edges_a, edges_b));
  EXPECT_THAT(shared, IsEmpty());
  EXPECT_EQ(std::pair(edges_a, edges_b), std::pair(Tags{seam}, Tags{next_seam}));
  EXPECT_FALSE(SharedAndCoincidentEdges(FaceAt(left, {0.5, 0.5, 0}), next_top, 1e-6, shared,
                                        edges_a, edges_b));

  Tag edge_a, edge_b;
  ASSERT_TRUE(NearestEdgesCoincide(top, next_top, {1, 0.4, 1}, 1e-6, false, edge_a, edge_b));
  EXPECT_EQ(std::pair(edge_a, edge_b), std::pair(seam, next_seam));
  // Seen from the origin, the nearest edges of the left top lie along x = 0 or y = 0. They meet
  // those of the right top at one point at most, so they do not run together.
  EXPECT_FALSE(NearestEdgesCoincide(top, next_top, kOrigin, 1e-6, false, edge_a, edge_b));
}

TEST(ModelBCurves, KeepTheirWeightsBetweenPlaneAndSpace) {
  // Three control points of x, y, z and weight. The middle weight of 2 makes the curve rational,
  // so losing the weights on the way would move its points.
  const Tag space = MakeBezierCurve(4, {0, 0, 5, 1, 2, 2, 6, 2, 2, 0, 1, 1}, true);
  const Tag flat = MakeBCurve2DFromBCurve(space), lifted = MakeBCurve3DFromBCurve2D(flat);
  EXPECT_EQ(MakeBCurve2DFromBCurve(flat), flat);
  EXPECT_TRUE(lifted != flat && IsRationalBGeom(lifted));
  Vector3 before, after;
  ASSERT_OK(ToQKApi::Curve::Eval(space, 0.3, before));
  ASSERT_OK(ToQKApi::Curve::Eval(lifted, 0.3, after));
  // Flattening drops z and lifting puts zero in its place, while x and y at the same parameter
  // must survive both steps.
  EXPECT_THAT(after, IsAt({before.x, before.y, 0}));
  EXPECT_TRUE(IsPointOnAllGeoms(
      {1, 1, 0}, Tags{MakeLineBCurve2D(0, 0, 2, 2), MakeLineBCurve({1, 1, -1}, {1, 1, 1})}));
}

TEST(ModelGuard, NominalCurvesAreOnForItsScope) {
  const Tag block = MakeBlock(1);
  ASSERT_OK(QK_BODY_set_curve_nmnl_state(block, QK_nominal_curves_off));
  // The order matters: the body starts with the state off, so the second round finds it off just
  // because the first guard put it back on leaving its scope.
  for (const bool enabled : {true, false}) {
    const CurveNominalStateGuard guard(block, enabled);
    EXPECT_EQ(Ask(QK_BODY_ask_curve_nmnl_state, block),
              enabled ? QK_nominal_curves_on : QK_nominal_curves_off);
  }
}

TEST(CheckRecords, MatchByTheRulesOfTheVersion) {
  const Tag face = FacesOf(MakeBlock(1))[0], fin = FinsOf(face)[0];
  const struct {
    CheckRecord a, b;
    bool equal_now, equal_before_27, same;
  } cases[] = {
      {{QK_check_fins_touch, fin, 1}, {QK_check_fins_touch, face, 2, 5e-9 * kX}, true, true, false},
      {{QK_check_faces_clash, 1, 2}, {QK_check_faces_clash, 2, 1}, true, false, false},
      {{QK_check_edge_off_face, 1, 2}, {QK_check_edge_off_face, 2, 1}, false, false, false},
      {{QK_check_edge_off_face, 1, 2}, {QK_check_edge_off_face, 1, 2, kX}, false, false, true},
      {{QK_check_degenerate, 1, 2}, {QK_check_degenerate, 1, 2}, true, true, true},
      {{QK_check_degenerate, 1, 2}, {QK_check_degenerate, 1, 2, kX}, false, false, false}};
  for (const int version : {kLatestVersion, Release(26, 1)}) {
    // The comparison takes no version argument; it follows the operation open at the time, which
    // therefore has to live through the whole inner loop.
    const ScopedOperation operation(version);
    for (const auto& [a, b, equal_now, equal_before_27, same] : cases) {
      EXPECT_EQ(CheckRecordsEqual(a, b), version == kLatestVersion ? equal_now : equal_before_27)
          << a.state;
      EXPECT_EQ(CheckRecordsSame(a, b), same) << a.state;
    }
  }
}

}  // namespace
}  // namespace qmr
