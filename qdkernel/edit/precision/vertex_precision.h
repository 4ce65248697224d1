// The ball of a vertex: it holds the ends of the vertex's curves and their crossings there, meets
// the surfaces of its faces, and is no smaller than the precision of any of its edges.
#pragma once

#include <vector>

#include "qdkernel/edit/precision/gaps.h"
#include "qdkernel/query/gap.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// The precision that the vertex needs where it is; kExactPrecision if it needs none.
double NeededPrecision(Vertex vertex);

// The smallest ball that would do, wherever that is. It is centred on the present point unless
// moving gains something. Its margin over the least radius is cut where it would pass `ceiling`.
Ball SmallestBall(Vertex vertex, double ceiling = kInfinity);

// The open edges at the vertex whose far vertex's ball would touch `ball`.
std::vector<Edge> EdgesSwallowedBy(Vertex vertex, const Ball& ball);

// Raises or lowers the precision, whatever the curves need. Changes nothing and answers false if
// the ball would grow into that of a neighbour.
bool SetVertexPrecision(Vertex vertex, double precision);

// Gives the vertex its smallest ball, growing, shrinking or moving it. Changes nothing and answers
// false if that ball exceeds `ceiling` or would newly swallow an edge. A ball that
// covers a gap of one of its edges is kept.
bool OptimiseVertex(Vertex vertex, double ceiling);

}  // namespace qk
