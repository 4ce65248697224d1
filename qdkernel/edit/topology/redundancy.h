// Deleting the edges, loops and vertices that a body can do without; qk/topology_edit.h has the
// contracts.
#pragma once

#include <set>
#include <span>

#include "qdkernel/store/tracking.h"
#include "qdkernel/topol/topology.h"

namespace qk {

struct RedundancyOptions {
  double facet_angle = kPi;  // see merge.h
  std::set<Topol> spared;
};

Tracking DeleteRedundant(std::span<const Topol> topols, const RedundancyOptions& options = {});

// Deletes all the edges, or none and names the one that cannot go.
LocalResult DeleteEdges(std::span<const Edge> edges, Tracking& tracking);

// Refuses a loop that is not a hole with laminar edges.
void DeleteHole(Loop loop);

}  // namespace qk
