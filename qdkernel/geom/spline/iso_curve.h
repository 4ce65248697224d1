#pragma once

#include "qdkernel/geom/surface.h"

namespace qk {

struct IsoCurve {
  CurvePtr curve;    // null where a circle has shrunk to a point
  double scale = 1;  // the curve's parameter is the surface's other one times this
};

// The new curve on which the parameter `direction` has `value`: a line, a circle, a B-curve or a
// copy of the profile where it is one, else an SP-curve.
IsoCurve MakeIsoCurve(const Surface& surface, int direction, double value);

}  // namespace qk
