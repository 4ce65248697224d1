// The check that follows a local operation.
#pragma once

#include <span>

#include "qdkernel/check/fault.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// The faults in how the face's boundary fits and is laid out. The geometry is taken on trust.
Faults BoundaryFaults(Face face);

// Those of the faces that clash with any face of their body, with their partners, in tag order.
std::vector<Face> ClashingFaces(std::span<const Face> faces);

}  // namespace qk
