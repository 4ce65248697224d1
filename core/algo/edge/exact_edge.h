#pragma once

#include "core/math/tag.h"

namespace qmr {

// Makes a tolerant edge exact. If the kernel finds no curve within its precision, that is widened
// towards the tolerance, and the vertices are made to hold the new ends. With `check_type`, an edge
// that is not laminar may take its curve by the kernel's other methods. A failure changes nothing.
// An edge that is already as loose as the tolerance and has no other method to try stays as it is,
// and that is no failure.
bool FixEdgeCheckFaults(Tag edge, bool check_type, double tolerance, int version);

}  // namespace qmr
