// Uniting bodies that overlap only where they lie on one surface; qk/boolean.h has the contract.
#pragma once

#include <span>

#include "qdkernel/store/tracking.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// Changes nothing and answers false for bodies that cross, or cannot be joined.
bool Unite(Body target, std::span<const Body> tools, double tolerance, Tracking& tracking);

}  // namespace qk
