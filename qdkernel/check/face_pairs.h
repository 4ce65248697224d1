// Faces, and wire edges, that meet where the topology does not say so.
#pragma once

#include <optional>
#include <span>

#include "qdkernel/check/fault.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// The clash of two faces, the same in either order. None if either lacks geometry.
std::optional<Fault> FindClash(Face a, Face b);

// The first `most` clashes among the faces, which must have all their geometry.
Faults FindClashes(const std::vector<Face>& faces, int most);

// Those of the body's wire edges with each other and with the faces.
Faults FindWireClashes(Body body, const std::vector<Face>& faces);

}  // namespace qk
