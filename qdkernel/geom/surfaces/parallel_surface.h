#pragma once

#include "qdkernel/geom/surface.h"

namespace qk {

// The surface that lies `distance` along the natural normal of `surface`, and has the same normals:
// of the same class for an analytic one, and otherwise an offset. Null where a radius would vanish,
// and for a mesh.
SurfacePtr ParallelSurface(const SurfacePtr& surface, double distance);

}  // namespace qk
