// Bringing curves onto a face along the normals of its surface.
#pragma once

#include <span>
#include <vector>

#include "qdkernel/edit/imprint/imprint.h"

namespace qk {

// The SP-curves, in order and running with the curve, that follow the projections of whatever
// there is of `part` over or near the face and within `max_distance` of its surface.
std::vector<Incision> Project(Face face, const Curve& curve, Interval part, double tolerance,
                              double max_distance = kInfinity);

// The greatest precision of the edge and its vertices.
double SlackOf(Edge edge);

// Imprints on the faces of a sheet what lies on them, within the tolerance, of another body's
// edges.
void ImprintEdges(Body sheet, std::span<const Edge> edges, double tolerance);

}  // namespace qk
