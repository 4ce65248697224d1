// How the faces round a vertex hang together.
#pragma once

#include <vector>

#include "qdkernel/topol/topology.h"

namespace qk {

// Edge ends at one vertex that are connected by the corners of faces.
struct Fan {
  std::vector<EdgeEnd> ends;
  bool closed = true;  // it has no laminar or wire edge
};

// A wire edge is a fan by itself; isolated loops make none.
std::vector<Fan> FansAt(Vertex vertex);

// Whether the vertex could lie in a manifold surface: it has one closed fan, or only open ones.
bool IsManifold(Vertex vertex);

// Whether the edge has at most two fins, and those opposed.
bool IsManifold(Edge edge);

}  // namespace qk
