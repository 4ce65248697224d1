// Edges that are too short to keep while a narrow feature closes. No failure is undone.
#pragma once

#include <optional>

#include "core/features/narrow/closing/closing.h"

namespace qmr {

// Gives the vertex the smallest ball that its edges allow, if it can.
void TightenVertex(Tag vertex);

// Whether the balls of its vertices overlap when each has at least the radius `floor`. A floor
// within the edge's own precision is none. Empty when the kernel cannot say.
std::optional<bool> IsEdgeShort(const Closing& closing, Tag edge, double floor,
                                bool optimise_vertices = true);

// Merges the start of an open edge into its end. With `use_sphere` that vertex then gets a ball,
// within the tolerance, round the edges of both.
bool CollapseShortEdge(Tag edge, bool use_sphere, double tolerance, int version);
inline bool CollapseShortEdge(const Closing& closing, Tag edge) {
  return CollapseShortEdge(edge, /*use_sphere=*/true, closing.tolerance, closing.feature.version);
}

// False when the test or the collapse fails.
bool CollapseEdgeIfShort(const Closing& closing, Tag edge, double floor, bool& collapsed);

}  // namespace qmr
