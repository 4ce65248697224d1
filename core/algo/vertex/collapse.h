// Removing a short edge by making one vertex of its two, with guards against doing harm.
#pragma once

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

inline constexpr int kKeepStartVertex = 0;
inline constexpr int kKeepEndVertex = 1;

// False, with nothing changed, when the edge is not short, when a face of it would be left without
// area, or when the kept vertex cannot be made to hold its edges. True, also with nothing changed,
// when a twin edge joins the same vertices; with `test_twin_samples` only a short twin counts.
bool CollapseShortEdgeIntoVertex(int keep_index, Tag edge, double tolerance,
                                 bool test_twin_samples = false);

// The same into the end vertex, at a tolerance of 1e-4. Returns 0 or kFailed.
int RepairSingleVertex(Tag edge);

// Collapses into the vertex one edge whose vertex balls touch or, with `use_edge_length`, that lies
// within the tolerance. Returns whether it did.
bool CollapseShortEdgesAtVertex(Tag vertex, double tolerance, Tag skip_edge, bool use_edge_length);

// That at both ends of an edge, each followed by a repair of the vertex.
bool RepairEdgeVertices(Tag edge, double tolerance, bool use_edge_length, bool include_edge);

// Gives the vertex the ball of that centre and radius, merging the edges that lie inside it where
// they are in the way. A failure changes nothing.
bool MergeShortEdgeVertices(Tag vertex, const Vector3& centre, double tolerance, int version);

}  // namespace qmr
