#pragma once

#include "qdkernel/check/fault.h"
#include "qdkernel/topol/geometry_entity.h"

namespace qk {

// The faults of a curve or surface, as the checks of topology report them: summary states only, and
// no tangent breaks, which have a stage of their own. Without `search`, only the data is looked at.
Faults AttachedGeometryFaults(ShapeEntity shape, bool search);

}  // namespace qk
