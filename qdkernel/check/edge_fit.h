// An edge's curves against its vertices and against each other.
#pragma once

#include <map>
#include <utility>

#include "qdkernel/check/fault.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// Whatever geometry is missing is passed over.
Faults EdgeFitFaults(Edge edge);

// An exact edge on a closed curve, or one that ends where it starts, can run either way round
// between its vertices, so their order does not show a curve that runs backwards. Its faces do:
// the curve is taken to run backwards when a face it bounds has loops that bound no region, and
// all its faces would bound one, free of contact, with the curve the other way. Where one of the
// faces lies on a closed surface, its loops bound a region either way; there faces of the edge
// that overlap each other, and would not with the curve the other way, tell it too. Where two
// edges of a face could each be turned round to mend it, and only one of them has faces that are
// all at fault (bound no region, meet themselves, overlap, or turn straight back at its ends),
// that one is named alone. The faces must be whole and charted; an edge with faults
// of its own fit is left to those.
//
// A finder remembers which edges it has tried turning round, so that each is turned once however
// many edges of its faces ask about it, and which faces clash as they are, since two faces often
// share more than one such edge: one finder serves one check, over which the model stays as it is.
class ReversedEdgeFinder {
 public:
  Faults Of(Edge edge);

 private:
  bool TurnedRoundMendsFaces(Edge edge);
  bool FaceClash(Face a, Face b);

  std::map<Edge, bool> mends_;
  std::map<std::pair<Face, Face>, bool> clashes_;
};

// Whether the edge runs between a mesh face and a face on an ordinary surface. Such an edge must be
// tolerant.
bool JoinsMeshToOrdinaryFace(Edge edge);

// The fault of an exact edge between a mesh face and an ordinary one.
Faults ExactEdgeOnMesh(Edge edge);

}  // namespace qk
