#pragma once

#include "qdkernel/topol/topology.h"

namespace qk {

// Makes the body's faces use one of each set of surfaces that agree parameter for parameter, and
// its edges one of each such set of curves. Returns the number of entities given up.
int ShareGeometry(Body body);

}  // namespace qk
