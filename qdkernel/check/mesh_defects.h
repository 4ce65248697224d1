#pragma once

#include <vector>

#include "qdkernel/check/fault.h"
#include "qdkernel/topol/topology.h"

namespace qk {

class Mesh;

// Whether the facet has no area.
bool IsFlatFacet(const Mesh& mesh, int facet);

// The facets that have no area, or lie folded flat onto an older neighbour, ascending.
std::vector<int> DefectiveFacets(const Mesh& mesh);

// One fault for each of them. None for a face that is not on a mesh.
Faults MeshFaults(Face face);

}  // namespace qk
