#pragma once

#include <optional>

#include "qdkernel/geom/surface.h"

namespace qk {

// A stretch of a line on which one parameter of a surface is constant.
struct IsoStretch {
  int direction;  // the constant parameter
  double value;
  double from, to;  // the other parameter
};

// The stretch that the curve follows over `part`, to within the resolution, if it follows one.
std::optional<IsoStretch> AsIsoStretch(const Curve& curve, Interval part, const Surface& surface);

}  // namespace qk
