// Turning ordinary geometry into meshes and polylines, in place.
#pragma once

#include <span>
#include <vector>

#include "qdkernel/query/facet/faceter.h"
#include "qdkernel/store/tracking.h"

namespace qk {

// Gives the faces meshes, and their edges and the wire edges polylines. Returns the faces and edges
// changed. Refuses a face that cannot be faceted, and one with an ordinary neighbour that is not
// among the faces.
std::vector<Topol> MakeFacetGeometry(std::span<const Face> faces, std::span<const Edge> wire_edges,
                                     const FacetLimits& limits, Tracking& tracking);

}  // namespace qk
