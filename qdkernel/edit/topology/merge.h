// Removing one edge or vertex where that leaves the shape as it is. Each of these answers whether
// it did so, and otherwise changes nothing.
#pragma once

#include "qdkernel/topol/topology.h"

namespace qk {

// `facet_angle` is the sharpest bend, in radians, across which meshes and polylines are joined.

// Removes an edge that has one face on both sides, or whose two faces lie on the same surface.
// These become the older of them. The edge's vertices stay.
bool DissolveEdge(Edge edge, double facet_angle = kPi);

// Removes an isolated vertex, or one between two edges that carry on along the same curves. These
// become the older of them. A vertex at a sharp tip of a surface stays.
bool DissolveVertex(Vertex vertex, double facet_angle = kPi);

}  // namespace qk
