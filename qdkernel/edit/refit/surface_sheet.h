#pragma once

#include "qdkernel/topol/topology.h"

namespace qk {

// A sheet of one face over `part` of the surface, which it takes. A side that is one point has no
// edge; a whole period has no seam, but a closed direction that is not periodic has.
Body MakeSheetOver(SurfaceEntity surface, const UvBox& part);

}  // namespace qk
