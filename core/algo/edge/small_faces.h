// Clearing away the small faces and short edges that keep an edge from taking a precision.
#pragma once

#include <set>
#include <vector>

#include "core/math/tag.h"

namespace qmr {

// Sets at least 2.5e-7, and more up to the tolerance if the kernel needs it; for a precision of 0,
// the edge's own. What blocks that is removed, and a failure puts it back.
bool SetEdgePrecisionWithSmallFaceRemoval(Tag edge, double precision, double tolerance, int version,
                                          bool smooth_curves);

// Removes an edge no longer than the tolerance: with its small faces of one or two edges, or else
// by merging its vertices. `vertex` is one that survives; `next_edges` are those that keep it from
// taking the ball it needs. A dead edge counts as removed.
bool RemoveSmallFacesAtEdge(Tag edge, int version, double tolerance, bool skip_length_test = false,
                            Tag* vertex = nullptr, std::vector<Tag>* next_edges = nullptr);

// That, and then the same for the next edges for as long as the vertex grows by no more than the
// tolerance. Those that stay are `failed_edges`. Returns whether `edge` itself was removed.
bool RemoveSmallFacesAroundEdge(Tag edge, int version, double tolerance,
                                std::vector<Tag>& failed_edges);

// Removes the small faces of the edges, then collapses the edges that are left. Goes on after a
// failure, and returns whether there was none.
bool RemoveSmallFacesAndCollapseEdges(const std::set<Tag>& edges, double tolerance);

// Gives the tolerance as their precision to the exact edges of the face, and if asked to all that
// are tighter; `only` restricts that to some. With `repair_failures`, what blocks an edge is
// removed. Returns whether every such edge took it.
bool ResetFaceEdgePrecisions(Tag face, double tolerance, bool include_below_tolerance,
                             bool repair_failures, const std::set<Tag>* only = nullptr);

}  // namespace qmr
