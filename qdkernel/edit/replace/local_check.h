// The check that follows a local operation.
#pragma once

#include <set>
#include <span>
#include <utility>

#include "qdkernel/check/fault.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// The faults in how the face's boundary fits and is laid out. The geometry is taken on trust.
Faults BoundaryFaults(Face face);

// Those of the faces that clash with any face of their body, with their partners, in tag order.
std::vector<Face> ClashingFaces(std::span<const Face> faces);

// The pairs of faces that clash, each in tag order, of which one is among the faces.
std::set<std::pair<Face, Face>> ClashingPairs(std::span<const Face> faces);

}  // namespace qk
