// Kinks within the used part of a curve or surface.
#pragma once

#include <optional>

#include "qdkernel/check/fault.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// The first kink of the edge's own curve, and of each fin's, outside the balls of its vertices.
Faults TangentBreaks(Edge edge);

// Where one of those kinks is.
std::optional<Vec3> FirstKinkOf(Edge edge);

// The first crease of the surface that runs through the inside of the face.
Faults TangentBreaks(Face face);

}  // namespace qk
