// Giving one edge curves that suit the surfaces which its faces have now.
#pragma once

#include <set>

#include "qdkernel/edit/replace/replace_surfaces.h"

namespace qk {

struct EdgeTask {
  const std::set<Face>& changed;  // the faces that have been given a surface
  const EdgeWish* wish;           // may be null
  double ceiling;                 // of the precision
  double reach;                   // how far the edge may move
  bool stays;                     // it is not to be intersected, and a precision is not to fall
  bool search;                    // its present curves may be anywhere
};

enum class EdgeOutcome { kKept, kRebuilt, kNoCurve, kBadCurveWished };

// Keeps the edge as it is, or makes it the intersection of its faces, or makes it tolerant,
// whichever first will do. Its vertices may grow. A failure changes nothing.
EdgeOutcome RebuildEdge(Edge edge, const EdgeTask& task);

// Splits the edge wherever no one fin curve could follow it: at the seams of its faces' surfaces
// that are closed but not periodic. Returns the new vertices.
std::vector<Vertex> SplitAtFixedSeams(Edge edge, double tolerance);

// The greatest distance from the surfaces of its faces at a few places along the edge.
double RoughGap(Edge edge);

}  // namespace qk
