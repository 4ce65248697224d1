// Limits that the surface and curve stages of output preprocessing share.
#pragma once

#include "core/math/resolution.h"

namespace qmr {

// A new curve or surface this close to what it replaces counts as exact.
inline constexpr double kExactReplacement = kLinearResolution / 2;

// A discontinuity this near the end of a part counts as inside it, so that no cut misses one.
inline constexpr double kDiscontinuitySlack = 1.6e-14;

// A side of a box to convert that lies within this fraction of the range of a pole is moved onto
// it, so that no sliver of surface is left round the pole.
inline constexpr double kPoleFraction = 0.15;

}  // namespace qmr
