// The same shape with every weight positive.
#pragma once

#include "core/kernel/geom_guard.h"

namespace qmr {

// Weights that are all negative change their sign, with the coordinates. Single ones below 1e-6 are
// refined away by knots round them, in at most ten rounds. `repaired` stays empty when there is
// nothing to repair, or no way to; the answer is false only when the spline cannot be read.
bool MakeBCurveWeightsPositive(Tag bcurve, GeomTagGuard& repaired);
bool MakeBSurfWeightsPositive(Tag bsurf, GeomTagGuard& repaired);

}  // namespace qmr
