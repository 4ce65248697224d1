#pragma once

#include <span>
#include <vector>

#include "qdkernel/topol/topology.h"

namespace qk {

// Replaces each B-surface of the faces and B-curve of the edges by the analytic geometry that it
// is, within the linear resolution. A change that would open a gap is not made. Gives the new
// geometry.
std::vector<ShapeEntity> SimplifyGeometry(std::span<const Face> faces, std::span<const Edge> edges);

}  // namespace qk
