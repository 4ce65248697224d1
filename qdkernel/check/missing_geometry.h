#pragma once

#include "qdkernel/check/fault.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// The fault of an entity that lacks its own geometry; that of an edge includes its fins' curves.
Faults MissingGeometry(Vertex vertex);
Faults MissingGeometry(Edge edge);
Faults MissingGeometry(Face face);

// Whether neither the entity nor anything on its boundary lacks geometry.
bool HasAllGeometry(Edge edge);
bool HasAllGeometry(Face face);

}  // namespace qk
