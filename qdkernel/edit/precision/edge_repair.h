#pragma once

#include "qdkernel/edit/precision/edge_precision.h"

namespace qk {

struct EdgeRepair {
  PrecisionChange result;
  bool changed = false;
};

// Makes the edge consistent with its faces and vertices, leaving no gap and raising no precision
// beyond `tolerance`. A sound edge is left alone. A faulty exact one is intersected afresh if
// `may_discard_curve`, and otherwise, or failing that, made tolerant. An exact edge between a mesh
// face and an ordinary one is faulty however well its curve lies, and is always made tolerant.
// Changes nothing unless done.
EdgeRepair RepairEdge(Edge edge, double tolerance, bool may_discard_curve);

}  // namespace qk
