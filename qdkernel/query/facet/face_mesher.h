#pragma once

#include <optional>

#include "qdkernel/query/facet/faceter.h"

namespace qk {

// Fills the chart of one face with triangles, up to the chords of its edges. None when the boundary
// is too tangled.
std::optional<Facets> MeshFace(Face face, const FacetLimits& limits,
                               FunctionRef<const EdgeChords&(Edge)> chords_of);

}  // namespace qk
