// An edge whose two vertices lie closer than their precisions, met at a touch point of a loop.
#pragma once

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// Runs the edge fault fixer's repair of such an edge, with a working tolerance of 1e-5 and
// `tolerance` as its repair tolerance. What it achieves is not told: the next face check says.
void FixCloseVerticesOfEdge(Tag edge, const Vector3& point, double tolerance, int version);

}  // namespace qmr
