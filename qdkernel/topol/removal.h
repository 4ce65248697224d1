// Deleting topology, with its attributes and the geometry that it leaves unused.
#pragma once

#include <span>

#include "qdkernel/topol/topology.h"

namespace qk {

// Raw: each deletes one entity, and whatever links to it is the caller's to mend.
void Erase(Vertex vertex);
void Erase(Edge edge);
void Erase(Fin fin);
void Erase(Face face);

// Whether an edge, a loop or a shell holds the vertex.
bool IsHeld(Vertex vertex);
// Does nothing for a null, dead or held vertex.
void EraseIfLoose(Vertex vertex);

// Deletes a loop and its fins, and the edges and vertices that only it used. Shells are left as
// they are.
void DeleteLoop(Loop loop);

// Deletes faces of one body likewise, and regroups its shells. The regions on the two sides of a
// face become one: the outer, which turns void if a hole is left.
void DeleteFaces(std::span<const Face> faces);

// Deletes a vertex that is a shell by itself, and that shell.
void DeleteLoneVertex(Vertex vertex);

}  // namespace qk
