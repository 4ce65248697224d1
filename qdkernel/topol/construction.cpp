/*
 * Builds bodies piece by piece: vertices get points, edges get curves between vertices, faces get
 * surfaces, and loops tie edges to faces. The Add functions make single pieces, and the Make
 * functions combine them into whole shapes. Polyhedron does so for flat faces and remembers its
 * edges, so that neighbouring faces share them. Each shape passes through Finished last, because
 * its shells depend on all the pieces being in place.
 */
#include "qdkernel/topol/construction.h"

#include <map>

#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/topol/attachment.h"
#include "qdkernel/topol/euler.h"
#include "qdkernel/topol/shells.h"
#include "qk/errors.h"

namespace qk {
namespace {

Body Finished(Body body, bool solid) {
  RegroupShells(body, solid);
  return body;
}

// The plane from which the corners are seen to run counter-clockwise.
Frame PlaneThrough(std::span<const Vec3> corners) {
  Vec3 area;
  for (std::size_t i = 2; i < corners.size(); ++i) {
    // The triangles fanned out from corner 0 sum to twice the area: a unit square gives 1 + 1 = 2.
    // Triangles that run backwards subtract, so a polygon with inward corners still gets the right
    // normal.
    area += Cross(corners[i - 1] - corners[0], corners[i] - corners[0]);
  }
  Require(Norm(area) > Square(kLinearResolution), QK_ERROR_too_small);
  const Vec3 normal = Normalised(area);
  for (const Vec3& corner : corners) {
    Require(std::abs(Dot(corner - corners[0], normal)) <= kExactPrecision, QK_ERROR_bad_position);
  }
  // Corners may lie slightly off the plane, so the first side is made square to the normal before
  // it serves as the reference direction.
  return {corners[0], normal, Normalised(Rejection(corners[1] - corners[0], normal))};
}

// Flat faces on numbered corners, which share their straight edges.
class Polyhedron {
 public:
  explicit Polyhedron(std::span<const Vec3> corners) {
    for (const Vec3& corner : corners) vertices_.push_back(AddVertex(body_, corner));
  }

  Body body() const { return body_; }

  void AddPolygon(std::span<const std::size_t> corners) {
    std::vector<Vec3> positions;
    std::vector<EdgeUse> uses;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      positions.push_back(vertices_[corners[i]].position());
      // Side refuses neighbouring corners that coincide, and does so before PlaneThrough
      // normalises the first side.
      uses.push_back(Side(vertices_[corners[i]], vertices_[corners[(i + 1) % corners.size()]]));
    }
    AddLoop(AddFace(body_, std::make_shared<Plane>(PlaneThrough(positions))), uses);
  }

 private:
  EdgeUse Side(Vertex from, Vertex to) {
    // Only the reversed pair is looked up, so faces share an edge when they run it in opposite
    // directions. In the block, face 0, 4, 6, 2 makes the edge from 2 to 0, and face 0, 2, 3, 1
    // finds it for its side from 0 to 2.
    if (const auto known = edges_.find({to, from}); known != edges_.end()) {
      return {known->second, false};
    }
    const Vec3 chord = to.position() - from.position();
    Require(Norm(chord) > kLinearResolution, QK_ERROR_coincident_points);
    const auto line = std::make_shared<Line>(from.position(), Normalised(chord));
    return {edges_[{from, to}] = AddEdge(body_, from, to, line), true};
  }

  Body body_ = Body::Create();
  std::vector<Vertex> vertices_;
  std::map<std::pair<Vertex, Vertex>, Edge> edges_;
};

// A disc that faces along the frame's axis or against it. Returns its rim.
Edge AddDisc(Body body, const Frame& frame, double radius, bool along_axis) {
  const Edge rim = AddEdge(body, Vertex(), Vertex(), std::make_shared<Circle>(frame, radius));
  const Face disc = AddFace(body, std::make_shared<Plane>(frame), along_axis);
  // The circle runs counter-clockwise about the axis, so a disc that faces against the axis takes
  // its rim backwards. A face joined to the rim must use it the other way, as the mantle of
  // MakeSolidCone does.
  AddLoop(disc, std::array{EdgeUse{rim, along_axis}});
  return rim;
}

}  // namespace

Vertex AddVertex(Body body, const Vec3& position) {
  const Vertex vertex = Vertex::Create(body);
  PlaceVertex(vertex, position);
  return vertex;
}

Edge AddEdge(Body body, Vertex start, Vertex end, const CurvePtr& curve) {
  const Edge edge = Edge::Create(body, start, end);
  AttachCurve(edge, CurveEntity::Create(curve), true);
  return edge;
}

Face AddFace(Body body, const SurfacePtr& surface, bool sense) {
  const Face face = Face::Create(body);
  AttachSurface(face, SurfaceEntity::Create(surface), sense);
  return face;
}

Loop AddLoop(Face face, std::span<const EdgeUse> uses) {
  const Loop loop = Loop::Create(face);
  std::vector<Fin> fins;
  for (const EdgeUse use : uses) fins.push_back(Fin::Create(use.edge, use.positive));
  loop.SetFins(fins);
  // The test needs each fin's successor, so it follows SetFins. It includes the step from the last
  // fin to the first; a ring has no end vertex and must be its own successor.
  for (const Fin fin : fins) {
    const bool joined = fin.end() ? fin.end() == fin.next().start() : fin.next() == fin;
    Require(joined, QK_ERROR_bad_value);
  }
  return loop;
}

Body MakeSolidBlock(const Frame& frame, const Vec3& size) {
  // Corners are numbered as by Box3::Corner. The faces: low and high x, then y, then z.
  constexpr int kCorners = 8;
  // Each list runs counter-clockwise as seen from outside, which turns the normals outward and has
  // each of the 12 edges run once in either direction.
  constexpr std::array<std::array<std::size_t, 4>, 6> kFaces{
      {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}}};
  std::array<Vec3, kCorners> corners;
  for (int i = 0; i < kCorners; ++i) corners[i] = frame.ToWorld(Box3{{}, size}.Corner(i));
  Polyhedron block(corners);
  for (const auto& face : kFaces) block.AddPolygon(face);
  return Finished(block.body(), true);
}

Body MakeSolidCone(const Frame& frame, double radius, double height, double half_angle) {
  const Body body = Body::Create();
  const Face mantle = half_angle == 0
                          ? AddFace(body, std::make_shared<Cylinder>(frame, radius))
                          : AddFace(body, std::make_shared<Cone>(frame, radius, half_angle));
  if (radius > 0) {
    AddLoop(mantle, std::array{EdgeUse{AddDisc(body, frame, radius, false), true}});
  } else {
    // With no radius at its base the cone stands on its apex, which is a lone vertex in the mantle
    // instead of a disc.
    PlaceVertex(MakeIsolatedVertex(mantle), frame.location);
  }
  const Frame top{frame.ToWorld({0, 0, height}), frame.axis, frame.ref};
  // A radius of 1, a height of 2 and a half-angle of 45 degrees give 1 + 2 = 3.
  const double top_radius = radius + height * std::tan(half_angle);
  AddLoop(mantle, std::array{EdgeUse{AddDisc(body, top, top_radius, true), false}});
  return Finished(body, true);
}

Body MakeSolidInside(const SurfacePtr& surface) {
  // A closed surface needs no edges, so a single face without loops bounds the solid.
  return Finished(AddFace(Body::Create(), surface).body(), true);
}

Body MakeSheetDisc(const Frame& frame, double radius) {
  return Finished(AddDisc(Body::Create(), frame, radius, true).body(), false);
}

Body MakeSheetPolygon(std::span<const Vec3> corners) {
  Require(corners.size() > 2, QK_ERROR_too_few_points);
  std::vector<std::size_t> order(corners.size());
  std::iota(order.begin(), order.end(), 0);
  Polyhedron sheet(corners);
  sheet.AddPolygon(order);
  return Finished(sheet.body(), false);
}

Body MakeWireBody(CurveEntity curve, Interval part) {
  const Curve& value = curve.value();
  Require(part.low < part.high, QK_ERROR_bad_value);
  // A part of a periodic curve may start anywhere, but may not go round more than once.
  const bool in_range = value.periodic()
                            ? part.length() <= value.period() + kParameterResolution
                            : value.interval().Contains(part.low, kParameterResolution) &&
                                  value.interval().Contains(part.high, kParameterResolution);
  Require(in_range, QK_ERROR_bad_parameter, curve.tag());

  const Body body = Body::Create(curve.partition());
  const Vertex start = AddVertex(body, value.Position(part.low));
  const Vec3 last = value.Position(part.high);
  // A full circle ends where it starts while its middle is a diameter away. Without the second
  // test, a very short part would pass for a closed one.
  const bool closed = Distance(start.position(), last) <= kExactPrecision &&
                      Distance(value.Position(part.mid()), last) > kLinearResolution;
  const Edge edge = Edge::Create(body, start, closed ? start : AddVertex(body, last));
  AttachCurveOver(edge, curve, true, part);
  return Finished(body, false);
}

Body MakeMinimumBody(PointEntity point) {
  const Body body = Body::Create(point.partition());
  AttachPoint(Vertex::Create(body), point);
  return Finished(body, false);
}

}  // namespace qk
