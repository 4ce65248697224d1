// Which edges lie on each other. Nothing here changes the model.
#pragma once

#include <span>
#include <vector>

#include "qdkernel/edit/sew/join.h"

namespace qk {

// How near two edges, or two vertices, must be to meet: the tolerance, or their precisions.
template <class A, class B>
double Reach(A a, B b, double tolerance) {
  return std::max(tolerance, a.precision() + b.precision());
}

// Edges that match each other, directly or through one another.
struct MatchGroup {
  std::vector<Edge> edges;         // in tag order
  std::vector<EdgeMatch> matches;  // nearest first; the older edge survives
};

// The groups among `edges` by their oldest edge. Two edges match when they meet from end to end.
// Only the edges' curves and vertices are read, so each needs those but may have any number of
// fins: the sides of a face still to be deleted can be matched as they will be once it is gone.
// What a match says of the edges' fins (`fins_opposed`) holds only for laminar edges.
std::vector<MatchGroup> FindMatches(const std::vector<Edge>& edges, double tolerance);

// The laminar edges among `free` that lie from end to end along an edge of two fins or more among
// `joined`, with that edge: a third sheet would meet there. All need their geometry.
std::vector<std::pair<Edge, Edge>> FindFlaps(const std::vector<Edge>& free,
                                             const std::vector<Edge>& joined, double tolerance);

// Whether the two edges are the sides of a strip or of a corner of one face, which joining them
// would crush or fold. The sides of a slit or of a seam are not.
bool AreSidesOfStrip(const EdgeMatch& match);

// Whether the edges' faces run off the same way, lying on each other.
bool FacesOverlap(const EdgeMatch& match, double tolerance);

}  // namespace qk
