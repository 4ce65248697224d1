// A face's boundary against its surface. The face must have one.
#pragma once

#include "qdkernel/check/fault.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// Each vertex, then each edge, that is off the surface. Those without geometry are passed over.
Faults BoundaryOffSurface(Face face);

// The sharp tips of the surface that the face reaches where it has no vertex.
Faults TipsWithoutVertex(Face face);

}  // namespace qk
