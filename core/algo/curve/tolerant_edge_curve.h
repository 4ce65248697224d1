// One curve in space for a tolerant edge, half way between the curves of its two fins.
#pragma once

#include "core/math/tag.h"

namespace qmr {

// Builds it, running with the edge and from 29.0.0 reaching its vertices, and attaches nothing.
// False for an exact edge, and unless the edge has one fin of each sense.
bool BuildTolerantEdgeCurve(Tag edge, Tag& curve, int version);

// When the edge's precision is above the tolerance, or a fin curve stops short of a vertex by more,
// makes that curve the nominal one and has the fin curves made anew from it. A laminar edge is made
// exact instead. True too when nothing needed doing. A rebuild that fails is undone.
bool RebuildTolerantEdgeCurve(Tag edge, int version, double tolerance);

// The same for the fins whose curves are polylines. False, with nothing changed, when none is.
bool BuildEdgeNominalCurve(Tag edge, int version);

}  // namespace qmr
