// Geometry on topology, and which body it then belongs to. Unless stated, nothing here tests
// whether it fits.
//
// Each Attach replaces what was there, and deletes that if nothing else uses it. To keep it, Detach
// it first. New geometry comes from CurveEntity::Create and its like.
#pragma once

#include <optional>

#include "qdkernel/topol/course.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// Makes an orphan the body's, with the orphans that it is made from. Refuses another body's.
void TakeIntoBody(Body body, GeomEntity geom);
// Makes an orphan of geometry that nothing in its body uses any more, and so on down what it is
// made from. Construction geometry stays. Both of these accept null.
void ReleaseIfUnused(GeomEntity geom);
// The same, but deletes whatever nothing at all uses.
void DiscardIfUnused(GeomEntity geom);

// Refuses a point that another vertex has.
void AttachPoint(Vertex vertex, PointEntity point);
// Moves the vertex's point, or gives it a new one.
void PlaceVertex(Vertex vertex, const Vec3& position);

void AttachSurface(Face face, SurfaceEntity surface, bool sense);

// `sense` says whether the curve runs with the edge or fin. Bounds given are stored; without, they
// follow the vertices.
void AttachCurve(CurveSlot slot, CurveEntity curve, bool sense,
                 std::optional<Interval> bounds = std::nullopt);
// Attaches the curve so that its course is `part`, storing bounds only where they are needed: on a
// fin's SP-curve, and where the vertices, which must be in place, would select another stretch.
void AttachCurveOver(CurveSlot slot, CurveEntity curve, bool sense, Interval part);

// Whether both ends of the course lie within `slack` of the balls of the slot's vertices. A missing
// vertex or point is no obstacle.
bool ReachesVertices(const Course& course, CurveSlot slot, double slack);

// Attaches the curve as running with the fin, unless it reaches the fin's two vertices only when
// taken the other way.
void AttachFinCurve(Fin fin, CurveEntity curve, Interval bounds);
// Attaches a nominal curve that runs with the edge and reaches its vertices; refuses any other.
void AttachFittingNominal(Edge edge, CurveEntity curve, std::optional<Interval> bounds);

// Each takes the geometry off, alive, and returns it; null if there was none.
PointEntity DetachPoint(Vertex vertex);
SurfaceEntity DetachSurface(Face face);
CurveEntity DetachCurve(CurveSlot slot);

// Takes the curve off, and deletes it if nothing else uses it.
void DiscardCurve(CurveSlot slot);

// The users of a curve, directly or through a trimmed curve of it, in tag order.
std::vector<Edge> EdgesOn(CurveEntity curve);
std::vector<Edge> EdgesWithNominal(CurveEntity curve);
std::vector<Fin> FinsOn(CurveEntity curve);
inline std::vector<Face> FacesOn(SurfaceEntity surface) {
  return surface.Referrers<Face>(Role::kFaceSurface);
}

}  // namespace qk
