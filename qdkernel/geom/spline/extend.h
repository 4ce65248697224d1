// Extending B-geometry beyond its ends. Old parameters keep their points.
#pragma once

#include <optional>

#include "qdkernel/geom/basis/bspline_data.h"
#include "qdkernel/geom/surface.h"

namespace qk {

// How many derivatives an extension shares with the old end.
enum class Extension { kLinear = 1, kSmooth = 2 };

// The curve with its range reaching to `t`, which lies beyond one end. Nothing where a weight would
// cease to be positive.
std::optional<BCurveData> ExtendedTo(const BCurveData& curve, double t, Extension shape);

// The curve longer by about `distance` at one end, or shorter if that is negative.
std::optional<BCurveData> ExtendedBy(const BCurveData& curve, bool high_end, double distance,
                                     Extension shape);

// A surface of the same class whose range reaches towards `box` on each extendable side, as far as
// it can without folding over or gaining a fault; null if no side moved. It rests on new
// dependents.
SurfacePtr ExtendedTowards(const Surface& surface, const UvBox& box, Extension shape);

}  // namespace qk
