// Whether one piece of geometry lies on another, whatever their classes and parameterisations.
#pragma once

#include "qdkernel/geom/surface.h"

namespace qk {

// Whether all of the first over `part` is within `tolerance` of the second.
bool LiesOn(const Curve& curve, Interval part, const Curve& other, double tolerance);
bool LiesOn(const Curve& curve, Interval part, const Surface& other, double tolerance);
bool LiesOn(const Surface& surface, const UvBox& part, const Surface& other, double tolerance);

// As much of a range as a model can use: all of it, unless it is unbounded.
inline Interval ReachOf(const ParameterRange& range) {
  const bool unbounded = range.high == Bound::kUnbounded;
  return unbounded ? range.interval.Intersection({-kSizeLimit, kSizeLimit}) : range.interval;
}

// Whether either lies wholly on the other. Unbounded directions are judged over the size box's
// reach, to the angular resolution.
bool AreCoincident(const Curve& a, const Curve& b, double tolerance = kLinearResolution);
bool AreCoincident(const Surface& a, const Surface& b, double tolerance = kLinearResolution);

}  // namespace qk
