// Simpler SP-curves on the same surface. The given curve stays as it is, and the new one is an
// orphan. A function that takes a tolerance makes it the simplification tolerance.
#pragma once

#include "core/math/tag.h"
#include "core/math/vector.h"
#include "qk/curve_forms.h"

namespace qmr {

class QIM_GeomSimplifier;

// The straight segment over [0, 1] between two places of the surface.
bool CreateStraightSPCurve(const Vector2& start, const Vector2& end, Tag surf, Tag& spcurve,
                           bool rational);

// Replaces a straight parameter curve by the segment between its ends; with `snap_to_iso`, only one
// that follows an iso line, and by a segment of that line. False for a polyline that sets out along
// one already. With `planar_first` it need be straight only within the tolerance.
bool SimplifySPCurveGeometry(const QIM_GeomSimplifier& simplifier, Tag spcurve, Tag& new_spcurve,
                             double tolerance, bool snap_to_iso, bool planar_first);
inline bool SimplifySPCurveToIsoLine(const QIM_GeomSimplifier& simplifier, Tag spcurve,
                                     Tag& new_spcurve, double tolerance, bool planar_first) {
  return SimplifySPCurveGeometry(simplifier, spcurve, new_spcurve, tolerance, /*snap_to_iso=*/true,
                                 planar_first);
}

// Replaces a parameter polyline of two legs or more by one B-curve of degree 2 at least.
bool SimplifySPCurve(Tag spcurve, Tag& new_spcurve, double tolerance);
// The same as a form, whose parameter curve is new.
bool RebuildLinearSPCurveForm(const QK_SPCURVE_sf_t& form, QK_SPCURVE_sf_t& new_form);

}  // namespace qmr
