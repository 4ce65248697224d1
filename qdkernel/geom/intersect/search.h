// The general intersection of two surfaces: seeds, and a march from each.
#pragma once

#include "qdkernel/geom/intersect/meeting.h"
#include "qdkernel/geom/intersect/surface_surface.h"

namespace qk {

// Adds what `found` still lacks within the limits, and perhaps some of what lies outside them.
void SearchForBranches(const SurfacePair& pair, const IntersectionLimits& limits,
                       SurfaceIntersection& found);

}  // namespace qk
