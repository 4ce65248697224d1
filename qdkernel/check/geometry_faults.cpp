/*
 * Turns the findings on the geometry of a curve or surface into checker faults that name entities,
 * leaving out details and repeated crossings.
 */
#include "qdkernel/check/geometry_faults.h"

#include "qdkernel/geom/fault/faults.h"

namespace qk {

Faults AttachedGeometryFaults(ShapeEntity shape, bool search) {
  Faults faults;
  for (const GeometryFault& fault :
       FaultsOf(*shape.geometry(), search ? Scrutiny::kShape : Scrutiny::kData)) {
    // A crumpled surface crosses itself in hundreds of places, and the first says it all.
    const bool crosses_again = fault.state == QK_check_self_intersecting && !faults.empty() &&
                               faults.back().state == fault.state;
    if (fault.is_detail() || crosses_again) continue;
    const bool close_knots =
        fault.state >= QK_check_close_knots && fault.state <= QK_check_close_knots_v;
    if (!close_knots) {
      faults.push_back({fault.state, shape, {}, fault.position});
      continue;
    }
    // Close knots are named on the entity that holds the culprit, with the shape second; if none
    // holds it, the shape fills both places.
    const ShapeEntity spline = ShapeEntity::Holding(*fault.culprit);
    faults.push_back({fault.state, spline ? spline : shape, shape, fault.position});
  }
  // A trimmed curve with nothing to report hands the question on to its first dependent, so it
  // must have one.
  if (faults.empty() && shape.kind() == QK_CLASS_trcurve) {
    return AttachedGeometryFaults(shape.dependents().front(), search);
  }
  return faults;
}

}  // namespace qk
