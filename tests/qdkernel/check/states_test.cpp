// One sound body for each state of the checker, damaged in one way.
#include <gmock/gmock.h>

#include "qdkernel/check/checker.h"
#include "qdkernel/check/face_pairs.h"
#include "qdkernel/edit/nesting.h"
#include "qdkernel/edit/precision/edge_precision.h"
#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qdkernel/geom/surfaces/mesh.h"
#include "qdkernel/query/domain/face_domain.h"
#include "qdkernel/topol/attachment.h"
#include "qdkernel/topol/construction.h"
#include "qdkernel/topol/euler.h"
#include "qdkernel/topol/removal.h"
#include "qdkernel/topol/shells.h"
#include "qdkernel/topol/transfer.h"
#include "tests/support/builders.h"

namespace qk {
namespace {

// What a case hands to the test: the damaged body, the fault that must come first in the check's
// answer, and the options to check with. Entities left out of the fault stay empty and must be
// empty in the answer too, since both tags are compared.
struct Damaged {
  Body body;
  Fault fault;  // its position counts unless it is the origin
  CheckOptions options = {};
};

Body Block(double size = 1, const QK_VECTOR_t& corner = {}) {
  return Body(support::MakeBlock(size, corner));
}

Body UnitSquare(const QK_VECTOR_t& corner = {}) {
  return Body(support::MakeRectangle(1, 1, corner));
}

Edge EdgeNear(Body body, const QK_VECTOR_t& middle) {
  return Edge(support::EdgeNear(body.tag(), middle));
}

// The side of the unit square or cube from the origin along x, running that way.
Edge FirstSide(Body body) {
  // Found by its middle, so it works whichever way the edge runs. A start with x above 0 is the
  // far corner, and the edge is then reversed so that callers can attach curves from x = 0 to x =
  // 1 with a true sense.
  const Edge edge = EdgeNear(body, {0.5, 0, 0});
  if (edge.start().position().x > 0) ReverseEdge(edge);
  return edge;
}

// The direction is a unit vector, so the line's parameter is the distance from the first point,
// which Wire relies on for its interval. The two points must differ.
CurvePtr Segment(const Vec3& from, const Vec3& to) {
  return std::make_shared<Line>(from, Normalised(to - from));
}

// Each inner break is a single knot, so the points must number the spans plus the degree: breaks
// {0, 1, 2} at degree 2 need 2 + 2 = 4 points.
CurvePtr Spline(int degree, const std::vector<double>& breaks, const std::vector<Vec3>& points) {
  BCurveData data{KnotVector::Clamped(degree, breaks)};
  for (const Vec3& point : points) data.vertices.push_back(Vec4::Weighted(point));
  data.DeriveClosure();
  return std::make_shared<BCurve>(data);
}

// The unit square in z = 0, but for rows of control points at the given (x, z).
SurfacePtr Ruled(int degree, const std::vector<double>& breaks, const std::vector<Vec2>& section) {
  // The section runs along u and the straight rulings along v. The control points go in with v
  // fastest, y = 0 and then y = 1 for each section point, so three section points give six control
  // points.
  BSurfaceData data{{KnotVector::Clamped(degree, breaks), KnotVector::Bezier(1)}};
  for (const auto [x, z] : section) {
    for (const double y : {0, 1}) data.vertices.push_back(Vec4::Weighted({x, y, z}));
  }
  return std::make_shared<BSurface>(data);
}

// Adds one new edge per corner, from it to the next, the last one closing back to the first. Edges
// and fins thus follow the order of the corners, and the cases below pick them by index on that
// ground.
void AddPolygon(Face face, const std::vector<Vertex>& corners) {
  std::vector<EdgeUse> uses;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Vertex from = corners[i], to = corners[(i + 1) % corners.size()];
    uses.push_back({AddEdge(face.body(), from, to, Segment(from.position(), to.position())), true});
  }
  AddLoop(face, uses);
}

// A sheet in z = 0 with these loops. Equal corners are one vertex.
Body Sheet(const std::vector<std::vector<Vec2>>& loops) {
  // Loops that run anticlockwise seen from +z are outer loops and clockwise ones are holes: {0,0},
  // {1,0}, {0,1} bounds a triangle, while {0,0}, {0,1}, {1,0} cuts one out.
  const Body body = Body::Create();
  const Face face = AddFace(body, std::make_shared<Plane>(Frame{}));
  std::map<std::pair<double, double>, Vertex> vertices;
  for (const std::vector<Vec2>& loop : loops) {
    std::vector<Vertex> corners;
    for (const Vec2 corner : loop) {
      // The lookup puts in an empty vertex for a corner not met before, which the next line fills.
      // Corners are matched by exact coordinates, across loops as well as within one.
      Vertex& vertex = vertices[{corner.u, corner.v}];
      if (!vertex) vertex = AddVertex(body, InSpace(corner));
      corners.push_back(vertex);
    }
    AddPolygon(face, corners);
  }
  RegroupShells(body);
  return body;
}

// Expects the fault on the body's first face, with no second entity. A position left at the origin
// is not compared.
Damaged OfFace(int state, Body body, const Vec3& position = {}) {
  return {body, {state, body.faces().front(), {}, position}};
}

// Replaces the curve of the unit square's first side; the curve must run from (0,0,0) to (1,0,0).
// The expected fault names the curve, not the edge. Cases that expect something else pass state 0
// and use only the body.
Damaged WithSide(int state, const CurvePtr& curve, const Vec3& position) {
  const Body body = UnitSquare();
  const CurveEntity entity = CurveEntity::Create(curve);
  AttachCurve(FirstSide(body), entity, true);
  return {body, {state, entity, {}, position}};
}

// Moves the other body's contents into the outside region of the first, whose handle stays the one
// to use. The first body's faces and edges come before the absorbed ones, which is how the cases
// index them.
Body Together(Body body, Body other) {
  AbsorbBody(body.outside(), other);
  return body;
}

Body Wire(const Vec3& from, const Vec3& to) {
  return MakeWireBody(CurveEntity::Create(Segment(from, to)), {0, Distance(from, to)});
}

Edge TolerantSide(Body body) {
  // Set before the edge becomes tolerant, so that the curve it had is kept as its nominal curve.
  // The nominal cases replace that curve, and KinkedFinCurve discards it.
  body.set_keeps_nominal_curves(true);
  EXPECT_TRUE(SetEdgePrecision(FirstSide(body), 1e-5));
  return FirstSide(body);
}

// The cases are functions rather than finished bodies, so each body is built only when a test
// calls for it, inside that test's transaction. The names serve as trace text and as keys for the
// pair test.
const std::map<std::string, Damaged (*)()> kCases{
    {"InsideOut",
     [] {
       const Body body = Block();
       ReverseBody(body);
       return Damaged{body, {QK_check_inside_out, body}};
     }},
    {"ClosedSheetInsideOut",
     [] {
       // Unfilling the regions leaves the sphere's skin as a closed sheet round a void, so this is
       // the sheet counterpart of the solid case above.
       const Body body(support::MakeSphere(1));
       FillRegions(body, false);
       ReverseBody(body);
       return Damaged{body, {QK_check_inside_out, body}};
     }},
    {"NonManifoldVertex",
     [] {
       const Body body = Block(), other = Block(1, {1, 1, 1});
       // Both vertices are looked up before the bodies are joined, since afterwards two vertices
       // lie at (1,1,1) and a search by position could not tell them apart.
       const Vertex corner(support::VertexNear(body.tag(), {1, 1, 1}));
       const Vertex twin(support::VertexNear(other.tag(), {1, 1, 1}));
       // The comma makes Together run before the twin is passed on, so both vertices are in one
       // body by the time they are fused.
       FuseVertices(corner, (Together(body, other), twin));
       RegroupShells(body);
       return Damaged{body, {QK_check_bad_structure, corner}, {.detailed_states = true}};
     }},
    {"MissingCurve",
     [] {
       const Body body = Block();
       DetachCurve(body.edges()[3]);
       return Damaged{body, {QK_check_missing_geometry, body.edges()[3]}};
     }},
    {"MissingFinCurve",
     [] {
       // A tolerant edge has its curves on its fins. One fin loses its curve here, yet the fault
       // names the edge.
       const Edge edge = TolerantSide(Block());
       DetachCurve(edge.fins().back());
       return Damaged{edge.body(), {QK_check_missing_geometry, edge}};
     }},
    {"BowTie",
     [] {
       // The second side, x + 3y = 3, crosses the fourth, y = x, at x = y = 0.75.
       const Body body = Sheet({{{0, 0}, {3, 0}, {0, 1}, {1, 1}}});
       const std::vector<Fin> fins = body.fins();
       return Damaged{body, {QK_check_fins_touch, fins[1], fins[3], {0.75, 0.75, 0}}};
     }},
    {"HoleTouchesRim",
     [] {
       // The hole's first corner (1,0) lies within the rim's first side. Fins 0 to 2 are the
       // rim's, so fin 3 is the hole's first side, which starts at the contact.
       const Body body = Sheet({{{0, 0}, {4, 0}, {0, 4}}, {{1, 0}, {1, 1}, {2, 1}}});
       const std::vector<Fin> fins = body.fins();
       return Damaged{body, {QK_check_fins_touch, fins[0], fins[3], {1, 0, 0}}};
     }},
    {"LoopedCurve",
     [] {
       // The curve crosses itself at (0.5, -0.3), which it passes at parameters of about 0.11 and
       // 0.89. No position is given, so that point is not compared.
       return WithSide(QK_check_self_intersecting,
                       Spline(3, {0, 1}, {{0, 0, 0}, {2, -1, 0}, {-1, -1, 0}, {1, 0, 0}}), {});
     }},
    {"StationaryCurve",
     [] {
       // The doubled control point makes the derivative vanish at the knot 1, where the curve
       // stands at that very point.
       const Vec3 middle{0.5, 0, 0};
       return WithSide(QK_check_degenerate,
                       Spline(2, {0, 1, 2}, {{0, 0, 0}, middle, middle, {1, 0, 0}}), middle);
     }},
    {"FalselyClosedCurve",
     [] {
       BCurveData data = Spline(1, {0, 1}, {{0, 0, 0}, {1, 0, 0}})->As<BCurve>()->data();
       // Spline has derived the closure from the points, so the flag is set afterwards, against
       // ends that lie 1 apart.
       data.knots.closed = true;
       return WithSide(QK_check_bad_geometry, std::make_shared<BCurve>(data), {});
     }},
    {"CloseKnots",
     [] {
       Damaged damaged =
           WithSide(QK_check_close_knots,
                    Spline(2, {0, 0.5, 0.5 + 1e-12, 1},
                           {{0, 0, 0}, {0.25, 0, 0}, {0.5, 0, 0}, {0.75, 0, 0}, {1, 0, 0}}),
                    {0.5, 0, 0});
       // This fault names the curve twice, while WithSide leaves the second entity empty.
       damaged.fault.second = damaged.fault.first;
       return damaged;
     }},
    {"OutsideSizeBox",
     [] {
       return OfFace(QK_check_outside_size_box, Sheet({{{0, 0}, {501, 0}, {0, 1}}}));
     }},
    {"CrossingFaces",
     [] {
       // At z = 0 the upright triangle spans y from 0.35 to 0.65 at x = 0.5, so the cut lies
       // wholly inside the square.
       const Body body =
           Together(UnitSquare(),
                    Body(support::MakePolygon({{0.5, 0.2, -1}, {0.5, 0.8, -1}, {0.5, 0.5, 1}})));
       return Damaged{body, {QK_check_faces_clash, body.faces()[0], body.faces()[1]}};
     }},
    {"FacesMeetingAwayFromAllEdges",
     [] {
       // The sphere dips 0.01 below the square and cuts it in a circle of radius about 0.06 round
       // the middle, far from the square's sides. Looking only at where edges meet faces would
       // miss it.
       const Body body = Together(UnitSquare(), Body(support::MakeSphere(0.2, {0.5, 0.5, 0.19})));
       return Damaged{body, {QK_check_faces_clash, body.faces()[0], body.faces()[1]}};
     }},
    // Faces that only touch clash as well: the body is pinched where they meet.
    {"EdgeRestingOnAFace",
     [] {
       const Body body = Together(
           UnitSquare(), Body(support::MakePolygon({{0.5, 0.2, 0}, {0.5, 0.8, 0}, {0.5, 0.5, 1}})));
       return Damaged{body, {QK_check_faces_clash, body.faces()[0], body.faces()[1]}};
     }},
    {"WallTangentToACylinder",
     [] {
       // The pin reaches x = 0.5 + 0.2 = 0.7, the plane of the wall, and touches it along the line
       // x = 0.7, y = 0.5. The expected position is the lower end of that line on the wall, at z =
       // 0.2.
       const Body pin(support::MakeCylinder(0.2, 1, {0.5, 0.5, 0}));
       const Body wall(
           support::MakePolygon({{0.7, 0, 0.2}, {0.7, 1, 0.2}, {0.7, 1, 0.8}, {0.7, 0, 0.8}}));
       const std::vector<Face> faces = pin.faces();
       const Face side = *std::ranges::find_if(
           faces, [](Face face) { return SurfaceOf(face).kind() == QK_CLASS_cyl; });
       const Face flat = wall.faces()[0];
       const Body body = Together(pin, wall);
       // The clash names the two faces in sorted order, and the case does not know beforehand
       // which one comes first.
       return Damaged{
           body,
           {QK_check_faces_clash, std::min(side, flat), std::max(side, flat), {0.7, 0.5, 0.2}}};
     }},
    {"OpenRing",
     [] {
       const Body body(support::MakeDisc(1));
       const Edge ring = body.edges().front();
       // The interval stops at 6, short of the full turn of about 6.283, so the ring's ends are
       // some 0.28 apart.
       AttachCurve(ring, CurveSlot(ring).curve(), true, Interval{0, 6});
       return Damaged{body, {QK_check_open_ring, ring}};
     }},
    {"VertexOffCurve",
     [] {
       const Edge edge = UnitSquare().edges().front();
       // The vertex moves and the curve stays. The vertex leaves the face as well, but the misfit
       // with the edge is reported first.
       PlaceVertex(edge.start(), edge.start().position() + Vec3{0, 0, 1e-6});
       return Damaged{edge.body(), {QK_check_vertex_off_curve, edge, edge.start()}};
     }},
    {"EdgeReversed",
     [] {
       const Edge edge = Block().edges().front();
       edge.set_curve(edge.curve(), !edge.curve_sense());
       return Damaged{edge.body(), {QK_check_edge_reversed, edge}};
     }},
    // A closed edge has no vertex order to run against; its faces show which way it must go.
    {"ClosedEdgeReversed",
     [] {
       const Body body(support::MakeCylinder(1, 2));
       const Edge rim = body.edges().front();
       rim.set_curve(rim.curve(), !rim.curve_sense());
       return Damaged{body, {QK_check_edge_reversed, rim}};
     }},
    {"FinCurvesApart",
     [] {
       const Body body = Block();
       const Edge edge = FirstSide(body);
       // The middle control point pulls the curve only half its own offset, so the side bows by
       // 5e-6 in the plane z = 0. The other face at this edge is upright and cannot follow the
       // bow.
       AttachCurve(edge,
                   CurveEntity::Create(Spline(2, {0, 1}, {{0, 0, 0}, {0.5, 1e-5, 0}, {1, 0, 0}})),
                   true);
       EXPECT_TRUE(SetEdgePrecision(edge, 1e-5));
       // Sets the number alone, after the fin curves were made under 1e-5. They are some 5e-6
       // apart, which the lower value no longer covers.
       edge.set_precision(1e-6);
       return Damaged{body, {QK_check_fin_curves_apart, edge}};
     }},
    {"VerticesTouch",
     [] {
       const Body body = Sheet({{{0, 0}, {1e-5, 0}, {1, 1}, {0, 1}}});
       // The side is 1e-5 long, so a ball of that size round its start reaches its other end.
       const Edge edge = body.edges().front();
       edge.start().set_precision(1e-5);
       return Damaged{body, {QK_check_vertices_touch, edge}};
     }},
    {"VertexOffFace",
     [] {
       const Face face = UnitSquare().faces().front();
       AttachSurface(face, SurfaceEntity::Create(std::make_shared<Plane>(Frame{{0, 0, 1e-6}})),
                     true);
       return Damaged{face.body(), {QK_check_vertex_off_face, face, face.vertices().front()}};
     }},
    {"EdgeOffFace",
     [] {
       // The curve rises to half of the control point's height, 5e-8 above the plane, while its
       // ends stay on the vertices.
       const Body body =
           WithSide(0, Spline(2, {0, 1}, {{0, 0, 0}, {0.5, 0, 1e-7}, {1, 0, 0}}), {}).body;
       return Damaged{body, {QK_check_edge_off_face, body.faces().front(), FirstSide(body)}};
     }},
    {"FinCurveOnAnotherSurface",
     [] {
       const Edge edge = TolerantSide(UnitSquare());
       const Face face = edge.faces().front();
       // The new surface entity has the same shape, so nothing moves in space. The fin curve,
       // however, still refers to the entity that the face had before.
       AttachSurface(face, SurfaceEntity::Create(face.surface().shared()), true);
       return Damaged{face.body(), {QK_check_edge_off_face, face, edge}};
     }},
    {"PinchedLoop",
     [] {
       // The loop passes (1,1) twice, and Sheet makes that one vertex, so the two squares hang
       // together at a single point.
       return OfFace(QK_check_bad_loop_layout,
                     Sheet({{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}}));
     }},
    {"OuterLoopsSideBySide",
     [] {
       return OfFace(QK_check_bad_loop_layout,
                     Sheet({{{0, 0}, {1, 0}, {0, 1}}, {{2, 0}, {3, 0}, {2, 1}}}));
     }},
    {"LoneHole",
     [] {
       return OfFace(QK_check_bad_loop_layout, Sheet({{{0, 0}, {0, 1}, {1, 0}}}));
     }},
    {"LoneHoleWithoutTheFitStage",
     [] {
       // The same sheet as in LoneHole: with the face fit stage off, the fault comes under the
       // more general state for loops.
       Damaged damaged = OfFace(QK_check_bad_loops, Sheet({{{0, 0}, {0, 1}, {1, 0}}}));
       damaged.options.face_fit = false;
       return damaged;
     }},
    {"HoleOutsideFace",
     [] {
       return OfFace(QK_check_bad_loops,
                     Sheet({{{0, 0}, {1, 0}, {0, 1}}, {{2, 0}, {2, 1}, {3, 0}}}));
     }},
    {"HoleInsideHole",
     [] {
       return OfFace(
           QK_check_bad_loops,
           Sheet({{{0, 0}, {9, 0}, {0, 9}}, {{1, 1}, {1, 6}, {6, 1}}, {{2, 2}, {2, 3}, {3, 2}}}));
     }},
    {"BandTurnedOver",
     [] {
       const Body body(support::MakeCylinder(1, 1));
       body.faces().front().set_sense(false);
       return OfFace(QK_check_bad_loops, body);
     }},
    {"CapTurnedOver",
     [] {
       // A ball cut by two rings into two caps and a band; a cap meets the band smoothly.
       const auto sphere = std::make_shared<Sphere>(Frame{}, 1);
       const Body body = MakeSolidInside(sphere);
       Face cap;
       for (const double z : {0.5, -0.5}) {
         // The split gives a ring edge without a curve and a new face without a surface, so both
         // are attached below. The first new face, at z = 0.5, is the one to be turned over.
         const FaceSplit split = MakeRingFace(body.faces().front());
         const double radius = std::sqrt(1 - z * z);
         AttachCurve(split.edge,
                     CurveEntity::Create(std::make_shared<Circle>(
                         Frame{{0, 0, z}, {0, 0, z > 0 ? 1.0 : -1.0}, {1, 0, 0}}, radius)),
                     true);
         AttachSurface(split.face, body.faces().front().surface(), true);
         if (!cap) cap = split.face;
       }
       // Shows that the cut ball is sound as built, so that the fault below comes from the turned
       // cap alone.
       EXPECT_THAT(Check(body), testing::IsEmpty());
       cap.set_sense(false);
       return Damaged{body, {QK_check_bad_loops, cap}};
     }},
    {"ApexWithoutVertex",
     [] {
       // The apex is a vertex on an isolated loop, with no edge to it. The cone stands at (1,0,0)
       // because an expected position at the origin would not be compared.
       const Body body(support::MakeCone(0, 1, 0.5, {1, 0, 0}));
       DeleteIsolatedLoop(body.vertices().front().isolated_loops().front());
       return OfFace(QK_check_missing_vertex, body, {1, 0, 0});
     }},
    {"KinkedEdge",
     [] {
       const Vec3 kink{0.5, -0.1, 0};
       const Body body = WithSide(0, Spline(1, {0, 1, 2}, {{0, 0, 0}, kink, {1, 0, 0}}), {}).body;
       return Damaged{body, {QK_check_tangent_break, EdgeNear(body, {0.5, 0, 0}), {}, kink}};
     }},
    {"KinkedFinCurve",
     [] {
       const Edge edge = TolerantSide(UnitSquare());
       // The nominal curve is straight and would disagree with the fin curve below, which dips by
       // 0.1.
       DiscardCurve(CurveSlot::Nominal(edge));
       const std::vector<Vec3> corners{{0, 0, 0}, {0.5, -0.1, 0}, {1, 0, 0}};
       const Face face = edge.faces().front();
       const auto plane = std::make_shared<Plane>(Frame{});
       // The face gets the very plane object that the trace is built on, for a trace on another
       // surface is a fault of its own, as FinCurveOnAnotherSurface shows.
       AttachSurface(face, SurfaceEntity::Create(plane), true);
       const auto plan = std::make_shared<BCurve>(BCurveData::Polygon(corners, {{0, 1, 2}}, 2));
       AttachCurve(edge.first_fin(), CurveEntity::Create(std::make_shared<SpCurve>(plane, plan)),
                   edge.first_fin().positive(), Interval{0, 2});
       return Damaged{edge.body(), {QK_check_not_smooth, edge.first_fin()}};
     }},
    {"CreasedFace",
     [] {
       const Face face = UnitSquare().faces().front();
       AttachSurface(face, SurfaceEntity::Create(Ruled(1, {0, 1, 2}, {{0, 0}, {0.5, 0.1}, {1, 0}})),
                     true);
       return OfFace(QK_check_tangent_break, face.body());
     }},
    {"ShallowCreaseThatFades",
     [] {
       // One control point of twelve is raised, by 1e-5 at (0.5, 1). The crease along x = 0.5
       // turns by about 4e-5 at y = 1 and has faded to nothing at y = 0.5, as that point has no
       // pull beyond the middle knot.
       BSurfaceData data{
           {KnotVector::Clamped(1, {{0, 0.5, 1}}), KnotVector::Clamped(2, {{0, 0.5, 1}})}};
       for (const double x : {0.0, 0.5, 1.0}) {
         for (const double y : {0.0, 0.25, 0.75, 1.0}) {
           data.vertices.push_back(Vec4::Weighted({x, y, x == 0.5 && y == 1 ? 1e-5 : 0}));
         }
       }
       const Face face = UnitSquare().faces().front();
       AttachSurface(face, SurfaceEntity::Create(std::make_shared<BSurface>(data)), true);
       return OfFace(QK_check_crease_along_v, face.body());
     }},
    {"DisconnectedShell",
     [] {
       const Body body = Together(UnitSquare(), UnitSquare({2, 0, 0}));
       // The squares stand a gap of 1 apart, so the merged shell is in two pieces.
       MergeShells(body.shells().front(), body.shells().back());
       return Damaged{body, {QK_check_shell_disconnected, body.shells().front()}};
     }},
    {"WireThroughFace",
     [] {
       const Body square = UnitSquare();
       const Body body = Together(square, Wire({0.5, 0.5, -1}, {0.5, 0.5, 1}));
       body.set_flagged_general(true);
       return Damaged{
           body, {QK_check_wire_meets_face, body.edges().back(), body.faces()[0], {0.5, 0.5, 0}}};
     }},
    {"CrossingWires",
     [] {
       const Body first = Wire({0, 1, 0}, {2, 1, 0});
       const Body body = Together(first, Wire({1, 0, 0}, {1, 2, 0}));
       return Damaged{body, {QK_check_wires_meet, body.edges()[0], body.edges()[1], {1, 1, 0}}};
     }},
    {"LumpInsideMaterial",
     [] {
       // The small cube spans 1 to 2 inside a cube from 0 to 3, yet it is hung in the outside
       // region, where no material should surround it.
       const Body body = Together(Block(3), Block(1, {1, 1, 1}));
       return Damaged{body, {QK_check_bad_nesting, body}};
     }},
    {"ShellsMeet",
     [] {
       const Body big = Block(3), small = Block(1, {3, 1, 1});
       // Both shells are taken while each body still has its own outside region, before Together
       // joins them. The cubes meet in the plane x = 3, and with the face pairs switched off the
       // contact shows up between the shells.
       const Fault fault{QK_check_shells_meet, big.outside().shells()[0],
                         small.outside().shells()[0]};
       return Damaged{Together(big, small), fault, {.face_pairs = false}};
     }},
    {"RepeatedIdentifier",
     [] {
       const Body body = Block();
       store.Edit(body.faces()[1].tag()).identifier = body.faces()[0].identifier();
       return Damaged{body, {QK_check_bad_identifiers, body}};
     }},
    {"EmptyShell",
     [] {
       const Body body = Block();
       const Fault fault{QK_check_bad_shell_links, Shell::Create(body.outside())};
       return Damaged{body, fault, {.detailed_states = true}};
     }},
    {"VertexOffNominal",
     [] {
       const Edge edge = TolerantSide(Block());
       // The nominal line leaves from the start vertex and passes the end vertex at 1e-3, a
       // hundred times the edge's precision, so the end is the one named.
       AttachCurve(CurveSlot::Nominal(edge), CurveEntity::Create(Segment({0, 0, 0}, {1, 1e-3, 0})),
                   true);
       return Damaged{edge.body(), {QK_check_vertex_off_nominal, edge, edge.end()}};
     }},
    {"NominalApart",
     [] {
       const Edge edge = TolerantSide(Block());
       // Both ends fit here, and only the middle strays, by half of 1e-3.
       const CurvePtr bowed = Spline(2, {0, 1}, {{0, 0, 0}, {0.5, 1e-3, 0}, {1, 0, 0}});
       AttachCurve(CurveSlot::Nominal(edge), CurveEntity::Create(bowed), true);
       return Damaged{edge.body(), {QK_check_nominal_apart, edge}};
     }},
    {"UnsewnNeighbours",
     [] {
       const Body first = Sheet({{{0, 0}, {1, 0}, {0, 1}}});
       // Edge 3 is the second sheet's first side. It starts at (0.2, 0), within the first sheet's
       // side along x.
       const Body body = Together(first, Sheet({{{0.2, 0}, {0.5, -1}, {0.8, 0}}}));
       return Damaged{body, {QK_check_laminar_edges_touch, body.edges()[0], body.edges()[3]}};
     }},
    // Their corners meet too, but only the edges that run side by side can be merged.
    {"UnsewnSideBySide",
     [] {
       const Body first = Sheet({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
       const Body body = Together(first, Sheet({{{1, 0}, {2, 0}, {2, 1}, {1, 1}}}));
       // Edge 1 runs from (1,0) to (1,1) and edge 7, the last of the second square, runs back
       // along the same segment.
       return Damaged{body, {QK_check_laminar_edges_touch, body.edges()[1], body.edges()[7]}};
     }},
    {"FlatFacet",
     [] {
       const Face face = UnitSquare().faces().front();
       const std::vector<Vec3> points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0, 0}};
       // The third facet joins (0,0), (0.5,0) and (1,0), which lie on one line, so its area is
       // zero. The fault names the surface, not the face.
       const std::vector<Mesh::Facet> facets{{0, 1, 2}, {0, 2, 3}, {0, 4, 1}};
       AttachSurface(face, SurfaceEntity::Create(std::make_shared<Mesh>(points, facets)), true);
       return Damaged{face.body(),
                      {QK_check_mesh_defect_at_point, face.surface(), {}, {0.5, 0, 0}}};
     }},
};

TEST(Checker, NamesEachDefectWithItsEntitiesAndPoint) {
  for (const auto& [name, damage] : kCases) {
    SCOPED_TRACE(name);
    // Opened before the case builds anything, so that each body is made within a transaction of
    // its own.
    const Transaction scratch;
    const auto [body, expected, options] = damage();
    const Faults faults = Check(body, options);
    if (faults.empty()) {
      ADD_FAILURE() << "no fault";
      continue;
    }
    // Only the first fault is compared, because one kind of damage often brings others with it: a
    // creased surface, say, also leaves the edges that lay on the flat one.
    const Fault& first = faults.front();
    EXPECT_EQ(first.state, expected.state);
    EXPECT_EQ(first.first.tag(), expected.first.tag());
    EXPECT_EQ(first.second.tag(), expected.second.tag());
    if (expected.position != Vec3{}) {
      EXPECT_LT(Distance(first.position, expected.position), 1e-7);
    }
    // A second run must give equal faults in the same order, which it would not if the check
    // changed the body or depended on chance.
    EXPECT_EQ(Check(body, options), faults);
  }
}

// Traces on the face's own surface end at points of it, which clear the vertices that they end
// at, and only those.
TEST(Checker, FindsAVertexOffItsFaceWhoseTracesEndOnTheSurface) {
  const Transaction scratch;
  const Face face = UnitSquare().faces().front();
  const auto plane = std::make_shared<Plane>(Frame{});
  AttachSurface(face, SurfaceEntity::Create(plane), true);
  for (const Fin fin : face.fins()) {
    const Vec3 start = fin.start().position(), end = fin.end().position();
    // The plane has the default frame, so its parameters are x and y, and dropping z gives the
    // trace in them. The last 0 is a filler, as the curve is made with dimension 2.
    const std::vector<Vec3> corners{{start.x, start.y, 0}, {end.x, end.y, 0}};
    const auto plan = std::make_shared<BCurve>(BCurveData::Polygon(corners, {{0, 1}}, 2));
    AttachCurve(fin, CurveEntity::Create(std::make_shared<SpCurve>(plane, plan)), true, {{0, 1}});
  }
  const auto off_face = [&](Vertex vertex) {
    return Fault{QK_check_vertex_off_face, face, vertex};
  };
  const Vertex moved = face.vertices().front();
  EXPECT_THAT(Check(face.body()), testing::Not(testing::Contains(off_face(moved))));
  // The traces are not moved along, so they still end on the plane, now 1e-6 away from the vertex.
  // Their ends can no longer vouch for it, but they still do for the others.
  PlaceVertex(moved, moved.position() + Vec3{0, 0, 1e-6});
  const Faults faults = Check(face.body());
  EXPECT_THAT(faults, testing::Contains(off_face(moved)));
  EXPECT_THAT(faults, testing::Not(testing::Contains(off_face(face.vertices().back()))));
}

TEST(Checker, AVertexBallExplainsWhatLiesInIt) {
  const Transaction scratch;
  // The first side sets off backwards, and so crosses the last one near their common vertex.
  const Body body =
      WithSide(0,
               Spline(3, {0, 1e-4, 1},
                      {{0, 0, 0}, {-2e-5, 2e-5, 0}, {0.3, 0, 0}, {0.6, 0, 0}, {1, 0, 0}}),
               {})
          .body;
  const Faults faults = Check(body);
  // Stops the test here unless there is exactly one fault, as the next line reads it by index.
  ASSERT_EQ(faults.size(), 1);
  EXPECT_EQ(faults[0].state, QK_check_fins_touch);
  // The curve stays within 2e-5 of the side in y, so it crosses the last side, x = 0, no further
  // than that from the vertex. A ball of 1e-4 therefore covers the crossing.
  Vertex(support::VertexNear(body.tag(), {})).set_precision(1e-4);
  EXPECT_THAT(Check(body), testing::IsEmpty());
}

TEST(Checker, ThePairCheckIsSymmetricAndAgreesWithTheBodyCheck) {
  const Transaction scratch;
  for (const char* name : {"CrossingFaces", "FacesMeetingAwayFromAllEdges", "UnsewnNeighbours"}) {
    // Each of these cases yields a body of just two faces, so its first fault must be the one that
    // the pair check finds for them, in either order.
    const Body body = kCases.at(name)().body;
    const Face a = body.faces()[0], b = body.faces()[1];
    EXPECT_EQ(FindClash(a, b), Check(body).front()) << name;
    EXPECT_EQ(FindClash(b, a), FindClash(a, b)) << name;
  }
}

}  // namespace
}  // namespace qk
