#pragma once

#include "qdkernel/check/fault.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// Where the face's boundary crosses, touches or overlaps itself: one fault for each pair of edges.
// The boundary must have all its geometry.
Faults FindSelfContacts(Face face);

}  // namespace qk
