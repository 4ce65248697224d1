// How two edges that are to be merged stand to each other.
#pragma once

#include <vector>

#include "core/math/tag.h"
#include "core/sew/merge/merge_codes.h"

namespace qmr {

// The first face of `edge_1` that `edge_2` has too; or null.
Tag FindCommonFace(Tag edge_1, Tag edge_2);

// How many of the four pairs of ends are one vertex. A closed edge so counts twice.
int CountSharedVertices(Tag edge_1, Tag edge_2);

// The vertices of the edges in matching order: a shared one first or, without any, the start of
// `edge_1` and the end of `edge_2` that is nearer to it. Null when they cannot be told apart by
// distance. Returns the number of shared vertices.
int PairEdgeEnds(Tag edge_1, Tag edge_2, Tag ends_1[2], Tag ends_2[2]);

// The only loop of the edge, or else the last of its loops that is in the face; or null.
Tag FindEdgeLoopOnFace(Tag face, Tag edge);

// Appends a loop for each fin of the edges that is in the same loop as a later one. Returns the
// size of the list, or 0 on failure.
int FindSharedLoops(Tag edge_1, Tag edge_2, std::vector<Tag>& loops);

// The fins of the loop that end and start at the vertex: the first of each, or those where the loop
// passes along the edge. They return 0 or kMergeKernelFailure.
int FindFinsAtVertex(Tag vertex, Tag loop, Tag& arriving, Tag& leaving);
int FindFinsAtVertexAlongEdge(Tag vertex, Tag loop, Tag edge, Tag& arriving, Tag& leaving);

// The straight edge that is all the loop has between those ends of the two edges; or null. It
// serves to pull the ends together: a new edge beside it would cut off a face without area.
Tag FindStraightLink(Tag vertex_1, Tag edge_1, Tag vertex_2, Tag edge_2, Tag loop);

}  // namespace qmr
