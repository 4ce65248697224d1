// Repair of a vertex that no longer sits where its geometry ends. A false result can leave changes
// behind, unless said otherwise.
#pragma once

#include "core/math/tag.h"

namespace qmr {

// What to call after a change near a vertex. It is optimised within the tolerance, and then takes
// in its very short edges; with `recentre` it is only moved, by RecentreVertexPoint. A vertex of
// faceted geometry goes to the repairs of polyline_ends.h instead.
bool RepairEntityGeometry(Tag vertex, double tolerance, bool recentre = false,
                          bool merge_short_edges = true, bool use_end_point_ball = false);

// Has the kernel find the vertex's smallest ball, which may be as large as the tolerance. A failure
// changes nothing.
bool OptimiseVertexToTolerance(Tag vertex, double tolerance);

// Gives the vertex its VertexBall, which the kernel may then `optimise`. From 31.0.0 a ball of more
// than five times a non-zero tolerance is refused.
bool RecentreVertexPoint(Tag vertex, double tolerance, bool optimise);

// The same without a limit. False when the new precision is refused, unless optimising fails too.
bool RecentreVertexOnEdgeEnds(Tag vertex, bool optimise = true);

// RepairEntityGeometry on the vertex, and then on each that the face check finds off its geometry.
// When that fails, a short edge at the vertex is collapsed and all is tried again, twice at most.
bool RepairFaceVertexFaults(Tag face, Tag vertex, double tolerance, int depth = 0);

}  // namespace qmr
