// The ball of a vertex: it holds the ends of the vertex's curves, meets the surfaces of its faces,
// and is no smaller than the precision of any of its edges.
#pragma once

#include <vector>

#include "qdkernel/topol/topology.h"

namespace qk {

struct Ball {
  Vec3 centre;
  double radius = kExactPrecision;
};

// The precision that the vertex needs where it is; kExactPrecision if it needs none.
double NeededPrecision(Vertex vertex);

// The smallest ball that would do, wherever that is. It is centred on the present point unless
// moving gains something.
Ball SmallestBall(Vertex vertex);

// The open edges at the vertex whose far vertex's ball would touch `ball`.
std::vector<Edge> EdgesSwallowedBy(Vertex vertex, const Ball& ball);

// Gives the vertex its smallest ball, growing, shrinking or moving it. Changes nothing and answers
// false if that ball exceeds `ceiling` or would newly swallow an edge.
bool OptimiseVertex(Vertex vertex, double ceiling);

}  // namespace qk
