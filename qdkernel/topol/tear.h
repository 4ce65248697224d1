// Parting topology that is joined. New edges and vertices have the geometry, precision and
// attributes of the old. Shells are left as they are: call RegroupShells afterwards.
#pragma once

#include <span>

#include "qdkernel/topol/topology.h"

namespace qk {

// A new edge between the same vertices, which takes over `fins`.
Edge DoubleEdge(Edge edge, std::span<const Fin> fins);

// A new vertex at the same place, which takes over `ends`.
Vertex DoubleVertex(Vertex vertex, std::span<const EdgeEnd> ends);

// Doubles the edges and vertices that `faces` share with anything else; the faces get the new ones.
void TearOff(std::span<const Face> faces);

// Doubles edges and vertices until all are manifold and no wire edge touches a face. Faces that
// have the same material between them stay joined. Returns whether anything was doubled. Refuses a
// face with material on both sides that meets others.
bool TearIntoManifolds(Body body);

}  // namespace qk
