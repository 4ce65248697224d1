// New SP-curves for fins, made from another curve of the same edge. With `force`, one is used even
// though the kernel's check finds fault with it. What is made and not attached is deleted.
#pragma once

#include "core/math/interval.h"
#include "core/math/tag.h"

namespace qmr {

// `same_sense` says whether the curve runs with the fin. From 26.0.0 an SP-curve that strays from
// it by more than the tolerance is refused.
bool MakeAndAttachFinSPCurve(Tag fin, Tag curve, const Interval& range, bool same_sense,
                             double tolerance, bool force);

// From the edge's curve, or else from the first other fin that has one. The tolerance is at least
// the edge's precision.
bool RebuildFinSPCurveFromEdge(Tag fin, double tolerance, bool force);

// From the edge's curve alone, and with no interval given to the kernel.
bool RebuildFinSPCurveFromEdgeCurve(Tag fin, double tolerance, bool force);

bool RebuildFinSPCurveFromFin(Tag fin, Tag source_fin, double tolerance, bool force);

// For every fin; `same_sense` says whether the curve runs with the edge. An exact edge is first
// made tolerant, and a failure is then undone. On a tolerant one the fins served before a failure
// stay so, and a nominal curve must be replaced too.
bool ReplaceEdgeCurveByFinSPCurves(Tag edge, Tag curve, const Interval& range, bool same_sense,
                                   double tolerance, bool force);

// Needs a curve from ToQKApi::Curve::MakeCurveOverInterval, and is false without one.
bool AttachEdgeNominalCurveFromCurve(Tag edge, Tag curve, const Interval& range, bool same_sense,
                                     double tolerance, bool force);

}  // namespace qmr
