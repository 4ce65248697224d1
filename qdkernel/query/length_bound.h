// An upper bound of a curve's length, at a small part of the cost of the length itself.
#pragma once

#include <optional>

#include "qdkernel/geom/curve.h"

namespace qk {

// At least Length(curve, part), found from the curve's nets rather than by integrating its speed:
// the length itself for lines and circles; for a B-curve that is not rational, the lengths of the
// Bezier polygons of its pieces; for an SP-curve whose 2-D curve is not rational, on a plane or a
// B-surface that is neither rational nor closed, the turns of each piece's polygon in u and v,
// each weighted by the most that the surface stretches that way over the piece. None for other
// curves, or where a net is not a Bezier polygon.
std::optional<double> LengthAtMost(const Curve& curve, Interval part);

}  // namespace qk
