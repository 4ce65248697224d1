#pragma once

#include "qdkernel/geom/net.h"
#include "qdkernel/geom/surface.h"

namespace qk {

// A box along the principal axes of the surface over `part`, which holds it with little to spare. A
// mesh is taken whole, and its box touches it on every side.
OrientedBox CloseBox(const Surface& surface, const UvBox& part);

}  // namespace qk
