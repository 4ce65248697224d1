// Where a point lies against edges, faces, shells and bodies.
#pragma once

#include <optional>
#include <span>

#include "qdkernel/query/boxes.h"

namespace qk {

// How far an edge or vertex reaches: its precision, but at least the linear resolution.
template <class EdgeOrVertex>
double ReachOf(EdgeOrVertex topol) {
  return std::max(topol.precision(), kLinearResolution);
}

// Whether the point is within the reach of the vertex, which may be null or have no point.
bool IsAtVertex(Vertex vertex, const Vec3& point);

// The vertex of the edge, or else the edge, within whose reach the point lies; or null.
Topol LocateOnEdge(Edge edge, const Vec3& point);

// The vertex, or else the edge, of the face's boundary within whose precision the point lies.
Topol LocateOnRim(Face face, const Vec3& point);

// The same, or else the face if the place is inside it, or null. The first takes parameters of the
// face's surface in any period. The second gives null for a point more than `off_surface` off it.
Topol LocateOnFace(Face face, Vec2 uv);
Topol LocateOnFace(Face face, const Vec3& point, double off_surface = kInfinity);

// Where a point lies among faces that divide space.
struct Whereabouts {
  Topol on;       // the face, edge or vertex that it lies on, or null
  FaceSide side;  // otherwise: a side of a face that can be reached from it without crossing any
};

// `faces` holds faces alone. None when it is empty, or no way to the inside of a face is found.
std::optional<Whereabouts> LocateAmong(const TopolTree& faces, const Vec3& point);

enum class Enclosure { kInside, kOutside, kOn };

// One closed set of consistently oriented faces, such as a shell's, whichever way they face.
class ClosedSurface {
 public:
  explicit ClosedSurface(const std::vector<Face>& faces);
  // With the volume that the faces enclose, found already: its sign tells which way they face.
  ClosedSurface(const std::vector<Face>& faces, double volume);

  const TopolTree& faces() const { return faces_; }
  // Whether the faces' normals point out of the bounded part of space. Found when first asked for.
  bool outwards() const;
  // Whether the point is in the bounded part of space.
  Enclosure Locate(const Vec3& point) const;

 private:
  TopolTree faces_;
  mutable std::optional<bool> outwards_;
};

// The face, edge or vertex of the body that the point lies on, or else the region that it is in.
Topol LocateInBody(Body body, const Vec3& point);

}  // namespace qk
