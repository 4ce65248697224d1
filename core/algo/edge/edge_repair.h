// Repair of edges that the kernel's checks have found inaccurate. Changes stay after a failure.
#pragma once

#include <span>

#include "core/math/tag.h"

namespace qmr {

// Repairs the edge and sets its precision, then repairs its vertices and the edges that their new
// balls cover. With `reset`, an edge still looser than the tolerance is made exact. Returns the
// code of SetEdgePrecisionToGeometry for an edge that was exact, 0 for another, or a kernel code.
int RepairEdgeAndVertices(Tag edge, bool reset, double tolerance);

// The kernel's repair for each exact edge of the face. From 26.0.0 the first is the second, where
// an edge that it cannot mend gets the tolerance as its precision. They return a kernel code.
int RepairFaceEdges(Tag face, double tolerance);
int RepairFaceEdgesWithPrecisionFallback(Tag face, double tolerance);

// Tightens the edges, their vertices and the other edges at those. `changed` is only ever set.
bool OptimiseEdgeAndVertexPrecisions(std::span<const Tag> edges, bool& changed);

}  // namespace qmr
