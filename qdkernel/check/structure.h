#pragma once

#include "qdkernel/check/fault.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// What is wrong with a body's topology, whatever its geometry: what its type does not allow, shells
// that do not match the faces, and repeated identifiers.
Faults StructureFaults(Body body, bool detailed_states);

}  // namespace qk
