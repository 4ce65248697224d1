// An edge's curves against its vertices and against each other.
#pragma once

#include "qdkernel/check/fault.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// Whatever geometry is missing is passed over.
Faults EdgeFitFaults(Edge edge);

// The fault of an exact edge between a mesh face and an ordinary one.
Faults ExactEdgeOnMesh(Edge edge);

}  // namespace qk
