// Putting vertices into edges and faces, with all their geometry.
#pragma once

#include "qdkernel/topol/euler.h"

namespace qk {

// Splits the edge at a parameter strictly inside CourseOf(edge), in any period. The old edge keeps
// the stretch from its start, and the new one runs on to the old end; both keep the curves, with
// their parameters, and the precision. The vertex is as precise as the curves there allow. A ring
// only gains the vertex, and those of its curves that are not periodic are remade to start there.
EdgeSplit SplitEdgeAt(Edge edge, double t);

// The same where the edge passes `position`, which becomes the vertex's. No distance is tested, so
// the vertex's precision grows to hold the curves' ends.
EdgeSplit SplitEdgeNear(Edge edge, const Vec3& position);

// As SplitEdgeNear, with the point as the vertex's. Refuses a point that is off all the edge's
// curves, or within the precision of one of its vertices.
EdgeSplit ImprintPoint(Edge edge, PointEntity point);

// Adds a vertex with the point: an isolated one inside the face, or in the edge that it lies on.
Vertex ImprintPoint(Face face, PointEntity point);

}  // namespace qk
