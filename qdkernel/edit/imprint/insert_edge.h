#pragma once

#include "qdkernel/topol/topology.h"

namespace qk {

// Gives a new edge, which has its curve and runs through the inside of the face, its two fins
// there. It is a ring, or each of its vertices is one of the face's, if only an isolated one.
// Returns the new face if the face falls apart, else null.
Face InsertEdge(Face face, Edge edge);

}  // namespace qk
