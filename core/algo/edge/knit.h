// Making one edge of two, by MergeEdges, for callers that want a plain yes or no.
#pragma once

#include "core/math/tag.h"

namespace qmr {

// The edges must coincide within the tolerance. A failure changes nothing.
bool KnitEdgePair(Tag edge_1, Tag edge_2, double tolerance, bool skip_edge_repair);

// With the first other edge that joins the same two vertices. True when there is none.
bool KnitParallelEdge(Tag edge, double tolerance, bool skip_edge_repair);

// First gives one of the edges the tolerance as its precision; their geometry is not compared. With
// `check_faces` a new fault in the faces around is a failure. The caller undoes a failure.
bool KnitEdgesAtTolerance(Tag edge_1, Tag edge_2, double tolerance, bool allow_common_face,
                          bool check_faces, bool skip_edge_repair);

}  // namespace qmr
