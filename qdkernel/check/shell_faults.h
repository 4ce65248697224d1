#pragma once

#include <vector>

#include "qdkernel/check/fault.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// Whether the body's closed shells are nested as its regions say, and face out of its material.
// Only the faces in `sound`, which is in tag order, are measured.
Faults ShellFaults(Body body, const std::vector<Face>& sound);

}  // namespace qk
