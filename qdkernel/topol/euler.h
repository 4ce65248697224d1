// The Euler operations; qk/euler.h has their full contracts. They look at no geometry, refuse
// topology that does not suit them, and delete the geometry that they leave unused. Attributes
// follow splits and merges. Shells are left as they are, so none costs more than its neighbourhood.
#pragma once

#include "qdkernel/topol/topology.h"

namespace qk {

struct EdgeSplit {
  Vertex vertex;
  Edge edge;  // null when a ring was split
};

struct FaceSplit {
  Face face;
  Edge edge;
};

// Puts a bare vertex into the edge. The new edge, bare and exact, takes the old one's end or start.
EdgeSplit SplitEdge(Edge edge, bool new_at_end);
// Removes a vertex with two edge ends; `survivor` spans both edges. Its curves grow over the other
// edge's where both are parts of one curve.
void MergeEdges(Vertex vertex, Edge survivor);
// Whether MergeEdges would accept the vertex.
bool CanMergeEdges(Vertex vertex);
// Collapses an open edge. `doomed` dies and its edges move to the other vertex.
void MergeVertices(Edge edge, Vertex doomed);
// Makes two vertices of one body one, wherever they are. An edge between them becomes closed.
void FuseVertices(Vertex survivor, Vertex doomed);
// Swaps the vertices, and all that is stored relative to the edge's direction.
void ReverseEdge(Edge edge);

// Cuts the loop of the two fins by an edge from the end of `first` to the end of `second`. The new
// face has no surface; it gets the fins after `first` up to `second`, and the negative fin.
FaceSplit MakeEdgeFace(Fin first, Fin second);
// Joins two loops of a face by an edge from the end of `fin` to the end of `doomed_fin`. The fin of
// an isolated loop is null.
Edge JoinLoops(Loop loop, Fin fin, Loop doomed, Fin doomed_fin);
// Removes an edge with both fins in one loop. Returns the new loop, at the edge's end or start.
Loop DeleteEdgeMakeLoop(Edge edge, bool new_at_end);
// Removes the edge of `doomed`, whose other fin lies in another loop. That loop takes over the rest
// of the doomed fin's loop; a ring takes both loops along. If the faces differ, the doomed fin's
// dies too and its other loops pass to the neighbour. Attributes are not merged.
void DeleteEdgeJoinLoops(Fin doomed);

// Removes a closed edge and its fins from their loops, which close up at its vertex.
void UnlinkClosedEdge(Edge edge);

// Adds a bare ring edge to the face, and a bare face on the side of its positive fin.
FaceSplit MakeRingFace(Face face);
// Adds a bare vertex as a loop of its own.
Vertex MakeIsolatedVertex(Face face);
void DeleteIsolatedLoop(Loop loop);
void TransferLoop(Loop loop, Face face);

void CloseZip(Edge survivor, Edge doomed);
EdgeSplit OpenZip(Edge edge, Fin fin);
void Unslit(Face face, Edge survivor);
// Makes two laminar edges of one body one edge; the vertices of `doomed` fuse with the survivor's.
// Each fin keeps its curve, and the doomed edge's nominal curve is left alive. Gluing may join or
// close shells: call RegroupShells afterwards.
void GlueEdges(Edge survivor, Edge doomed, bool same_direction);

}  // namespace qk
