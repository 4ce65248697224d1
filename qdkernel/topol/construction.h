// Building a body from the bottom up. When all is added, RegroupShells gives it its shells.
#pragma once

#include <span>

#include "qdkernel/geom/surface.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// An edge as a loop is to use it.
struct EdgeUse {
  Edge edge;
  bool positive;
};

Vertex AddVertex(Body body, const Vec3& position);
// An exact edge on a new curve, which runs with it.
Edge AddEdge(Body body, Vertex start, Vertex end, const CurvePtr& curve);
// A face without loops on a new surface.
Face AddFace(Body body, const SurfacePtr& surface, bool sense = true);
// Refuses uses that do not join end to start; a ring must stand alone.
Loop AddLoop(Face face, std::span<const EdgeUse> uses);

// The simple shapes of qk/primitives.h. They take their sizes on trust.
Body MakeSolidBlock(const Frame& frame, const Vec3& size);
// A cylinder for a half-angle of 0.
Body MakeSolidCone(const Frame& frame, double radius, double height, double half_angle);
// What a closed surface encloses.
Body MakeSolidInside(const SurfacePtr& surface);
Body MakeSheetDisc(const Frame& frame, double radius);
// Refuses corners that repeat, are not in one plane or enclose no area.
Body MakeSheetPolygon(std::span<const Vec3> corners);

// These take the geometry itself.
Body MakeWireBody(CurveEntity curve, Interval part);
Body MakeMinimumBody(PointEntity point);

}  // namespace qk
