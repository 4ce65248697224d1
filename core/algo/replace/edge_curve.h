// Giving an edge another curve. On failure the new curve stays the caller's, and the old one is
// back on the edge. An old curve is deleted only when nothing uses it.
#pragma once

#include <span>

#include "core/math/interval.h"
#include "core/math/tag.h"

namespace qmr {

// ---- Checked, and undone as a whole on failure ----

struct EdgeCurveChoices {
  bool set_precision = false;  // Afterwards, by SetEdgePrecisionToGeometry.
  bool delete_old = false;
  // The curve runs as the old one did, not as the edge does. Where those differ a reversed copy is
  // attached and, on success, the curve given is deleted.
  bool reverse_to_edge_sense = false;
  bool precision_flag = false;    // With set_precision: its `smooth_curves`.
  bool check_on_faces = false;    // The curve must lie exactly on the edge's faces.
  bool match_neighbours = false;  // First, by MatchNeighbourEdgesToCurve, and for good.
};

// For an edge that has a curve, and a new one that has no fault. The vertices may grow to the
// tolerance in order to reach it.
bool ReplaceEdgeCurve(Tag edge, Tag curve, double tolerance, const EdgeCurveChoices& choices);

// For an edge that has a nominal curve. The edge is then optimised, within the tolerance.
bool ReplaceEdgeNominalCurve(Tag edge, Tag curve, double tolerance, bool reverse_to_edge_sense);

// Replaces the B-curve of an edge by one fitted to this much of it.
bool TrimEdgeBCurveToInterval(Tag edge, const Interval& range, double tolerance);

// ---- With the session's checks off. The curve runs with the edge. The result is 0 or kFailed.
// ----

// Vertices that have grown to reach the curve stay so.
int AttachEdgeCurveUnchecked(Tag edge, Tag curve, double tolerance, bool delete_old);

// Sets the edge's precision to the tolerance first, and optimises the edge after.
int AttachEdgeNominalCurveUnchecked(Tag edge, Tag curve, double tolerance);

// ---- The bare exchange. These go on after a failure, and return the last kernel code. ----

int AttachEdgeCurves(std::span<const Tag> edges, std::span<const Tag> curves, bool delete_old);
int AttachEdgeNominalCurves(std::span<const Tag> edges, std::span<const Tag> curves);

// Grows each vertex of the edge to reach the curve; false at the first that would pass the
// tolerance.
bool FitEdgeVerticesToCurve(Tag edge, Tag curve, double tolerance);

}  // namespace qmr
