// Lowering precisions that are above a minimum and more than `factor` times what the geometry
// needs. Each goes on after a failure, and returns whether there was none.
#pragma once

#include "core/math/tag.h"

namespace qmr {

bool FixFaceEdgeAndVertexPrecisions(Tag face, double factor, double min_precision);

// The need is the distance between the edge's own curves.
bool ShrinkEdgePrecisionToCurves(Tag edge, double factor, double min_precision,
                                 bool include_vertices);

// The ball stays where it is, and holds the ends of its edges and the crossings of its fins.
bool ShrinkVertexPrecision(Tag vertex, double factor, double min_precision);

}  // namespace qmr
