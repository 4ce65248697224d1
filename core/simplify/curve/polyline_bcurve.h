// One B-curve out of straight pieces.
#pragma once

#include <span>

#include "core/math/interval.h"
#include "core/math/tag.h"

namespace qmr {

// Joins the chords of the curves over their intervals, and heals the result where that can be done.
// Null on failure.
Tag JoinCurvesToBCurve(std::span<const Tag> curves, std::span<const Interval> intervals);

// The same for the legs of a polyline. Null when two neighbouring points are the same.
Tag JoinPointsToBCurve(std::span<const Vector3> points);

}  // namespace qmr
