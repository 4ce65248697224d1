// Making edges exact.
#pragma once

#include "qdkernel/edit/precision/edge_precision.h"

namespace qk {

// Whether the edge has a curve of its own that lies in its faces' surfaces and reaches its
// vertices.
bool IsSoundExactEdge(Edge edge);

enum class ResetOutcome {
  kDone,
  kTangent,     // the faces touch or coincide along the edge, and no nominal curve or conic fits
  kNoSurface,   // a face has none
  kOutOfReach,  // there is no exact curve within reach, or the vertices cannot grow to it
};

struct ResetOptions {
  double reach;                // how far the new curve may lie from the present ones
  bool prefer_nominal = true;  // try the nominal curve before intersecting
  bool search = true;  // look between the vertices too, if an exact edge's curve leads nowhere
};

// How far from its present curves an exact curve is looked for, unless the caller knows better: the
// precision of a tolerant edge.
double DefaultResetReach(Edge edge);

// Gives the edge the curve in which its faces' surfaces meet, and drops its other curves. The
// present curves, or failing those the vertices, choose the branch. Vertices grow if they must, but
// never shrink or move. Changes nothing unless done.
ResetOutcome MakeEdgeExact(Edge edge, const ResetOptions& options);

}  // namespace qk
