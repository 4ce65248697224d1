// Giving the fin of a tolerant edge another curve. On failure the new curve stays the caller's, and
// the old one is back on the fin. On success the old one is deleted if nothing uses it.
#pragma once

#include "core/math/interval.h"
#include "core/math/tag.h"

namespace qmr {

struct FinCurveChoices {
  // The curve runs as the old one did, not as the fin does. Where those differ a reversed copy is
  // attached and, on success, the curve given is deleted; from 30.1.0 the copy comes back in its
  // place.
  bool reverse_to_fin_sense = false;
  bool repair_vertices = false;  // Afterwards, within the tolerance.
  bool optimise_edge = false;    // Likewise.
};

// Over the interval between the fin's vertices. False for a fin whose edge has a curve.
bool ReplaceFinCurve(Tag fin, Tag& curve, double tolerance, const FinCurveChoices& choices);

// Replaces the SP-curve of a fin by one fitted to this much of it.
bool TrimFinSPCurveToInterval(Tag fin, const Interval& range, double tolerance);

// With the session's checks off. The curve runs with the fin. Returns a kernel code.
int AttachFinCurveUnchecked(Tag fin, Tag curve, const Interval& range);

}  // namespace qmr
