// Tolerant edges: measuring their gap, and making edges tolerant.
#pragma once

#include <vector>

#include "qdkernel/topol/topology.h"

namespace qk {

// The least precision that anything tolerant is given.
inline constexpr double kLeastTolerantPrecision = 5e-8;

// The precision that safely covers a measured distance.
double PrecisionCovering(double distance);

// The greatest distance between any two of the edge's curves (its own, its nominal one and those of
// its fins), and from any of them to the surface of any of its faces. Whatever is missing is left
// out, so a bare edge has no gap.
double EdgeGap(Edge edge);

// Gives each fin that has no curve, or one on another surface than its face's, an SP-curve that
// follows the edge's own curve, else its nominal curve, else another fin's. Fitting adds at most
// `tolerance` to the gap. False when a curve cannot be made; the earlier fins then keep theirs.
bool GiveFinsCurves(Edge edge, double tolerance);

struct PrecisionChange {
  enum class Outcome {
    kDone,
    kGapTooLarge,   // or a fin curve could not be made
    kVertexTooFar,  // a vertex lies farther from the edge's curves than it may grow
    kBlocked,       // the vertices, grown as needed, would swallow `blockers`
  };
  Outcome outcome = Outcome::kDone;
  std::vector<Edge> blockers;

  explicit operator bool() const { return outcome == Outcome::kDone; }
};

// Makes the edge tolerant with this very precision, or changes the precision that it has. Fins get
// their curves; the edge's own curve goes, or becomes the nominal one where the body keeps those.
// The vertices grow to hold the new curves. Changes nothing unless done.
PrecisionChange SetEdgePrecision(Edge edge, double precision);

// The same with the least precision that covers the gap, which must not exceed `ceiling`.
PrecisionChange MakeEdgeTolerant(Edge edge, double ceiling);

}  // namespace qk
