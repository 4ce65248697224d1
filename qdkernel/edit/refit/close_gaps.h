#pragma once

#include <vector>

#include "qdkernel/topol/topology.h"

namespace qk {

struct GapClosing {
  double tolerance;            // the gap that may stay
  bool in_uv = false;          // that is a distance in parameter space, not in model space
  bool unwrap = false;         // fin curves move by whole periods to join up
  bool into_range = false;     // and the loop moves into the surface's own range
  bool move_vertices = false;  // to where the curves now meet
};

// Moves the ends of the loop's SP-curves until each meets the next, except across a seam or along a
// pole. Precisions grow where the curves need it. Refuses a gap that is not small beside its
// curves. Gives the vertices that moved.
std::vector<Vertex> CloseGaps(Loop loop, const GapClosing& options);

}  // namespace qk
