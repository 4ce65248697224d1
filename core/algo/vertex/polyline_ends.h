// Vertices of faceted faces. A polyline that misses the vertex is cut afresh from the boundary of
// its mesh, so that all end at one point. A failure changes nothing.
#pragma once

#include <vector>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// Whichever of the next two suits the vertex, leaving precisions alone. False without facets.
bool RepairPolylineGeometryAtVertex(Tag vertex, double tolerance);

// Where all geometry is faceted. With `reset_precision` the vertex ends exact.
bool RepairPolylineEdgeCurvesAtVertex(Tag vertex, bool reset_precision);

struct PolylineVertexChoices {
  bool set_edge_precisions = false;   // Afterwards, by SetEdgePrecisionToGeometry.
  bool set_vertex_precision = false;  // To hold the ends of the other fins, within the tolerance.
  bool use_other_fin_ends = false;    // Those of the edges without a polyline count too.
};

// Where faceted and ordinary faces meet, so that the polylines are on fins.
bool RepairPolylineCurvesAtVertex(Tag vertex, double tolerance,
                                  const PolylineVertexChoices& choices);

// The point at which all polylines are to end, and the edges or fins, with their curves, that do
// not. `radius` reaches from there to the ends of the fins that are no polylines.
bool CollectPolylineEdgeEnds(Tag vertex, Vector3& target, std::vector<Tag>& edges,
                             std::vector<Tag>& curves);
bool CollectPolylineFinEnds(Tag vertex, bool use_other_fin_ends, Vector3& target, double& radius,
                            std::vector<Tag>& fins, std::vector<Tag>& curves);

}  // namespace qmr
