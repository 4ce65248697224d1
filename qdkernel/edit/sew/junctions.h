// T-junctions: where one sheet's vertex lies in the middle of its neighbour's edge.
#pragma once

#include <vector>

#include "qdkernel/topol/topology.h"

namespace qk {

// Splits each of `edges`, which are laminar and have all their geometry, wherever another of them
// comes alongside it and ends. Returns the new vertices.
std::vector<Vertex> SplitAtJunctions(const std::vector<Edge>& edges, double tolerance);

// Takes those vertices out again whose edges found no partner.
void UndoIdleSplits(const std::vector<Vertex>& vertices);

}  // namespace qk
