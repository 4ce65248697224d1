// Making edges tolerant, and changing their precision.
#pragma once

#include <vector>

#include "qdkernel/edit/precision/fin_curves.h"
#include "qdkernel/edit/precision/gaps.h"
#include "qdkernel/topol/topology.h"

namespace qk {

struct PrecisionChange {
  enum class Outcome {
    kDone,
    kGapTooLarge,   // or a fin curve could not be made, or only with a kink that the edge lacked
    kVertexTooFar,  // a vertex lies farther from the edge's curves than it may grow
    kBlocked,       // the vertices, grown as needed, would swallow `blockers`
    kTouches,       // the curves would come within reach of `blockers`, other edges of the body
  };
  Outcome outcome = Outcome::kDone;
  std::vector<Edge> blockers;

  explicit operator bool() const { return outcome == Outcome::kDone; }
};

// Makes the edge tolerant with this very precision, or changes the precision that it has. Fins get
// their curves; the edge's own curve goes, or becomes the nominal one where the body keeps those.
// The vertices grow to hold the new curves. Changes nothing unless done.
PrecisionChange SetEdgePrecision(Edge edge, double precision, Continuity level = Continuity::kG1);

// The same, but the edge keeps clear. Where a raised precision would bring it into contact with
// another edge of the body that it did not touch, across a feature narrower than the precision,
// the edge takes the largest of a few narrower ones that keeps clear, and is refused with
// `blockers` the edges touched when none does. A raise that would leave a fin curve with a kink,
// as one traced over a creased face takes, is refused.
PrecisionChange SetClearEdgePrecision(Edge edge, double precision,
                                      Continuity level = Continuity::kG1);

// The same with the least precision that covers the gap, which must not exceed `ceiling`.
PrecisionChange MakeEdgeTolerant(Edge edge, double ceiling);

// Grows the edge's vertices, where they are, to its precision and to the ends of its curves. None
// grows by more than `allowance` for a curve end's sake. Where that allows, they also cover
// the crossings at their corners. Changes nothing unless done.
PrecisionChange GrowVerticesOf(Edge edge, double allowance);

struct EdgeOptimum {
  double precision;
  bool applied;
};

// Gives a tolerant edge the least precision that covers its gap, unless that exceeds `ceiling`.
EdgeOptimum OptimiseEdge(Edge edge, double ceiling);

}  // namespace qk
