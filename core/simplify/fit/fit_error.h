// What all the fits of geometry to points have in common.
//
// The points come first, then fixed inputs, then the geometry, then the error. Geometry that a fit
// iterates on carries the initial estimate in and the result out. Directions are unit vectors and
// angles are in radians. A fit that fails returns false, and leaves zeros in the geometry that it
// would have written and kUnfitted in the error. A fit that succeeds has only found the best it
// could: the caller judges it by the error. Fits share no state, and may run on any thread.
#pragma once

#include "core/math/resolution.h"

namespace qmr {

inline constexpr double kUnfitted = kModelSize;

// The largest and the mean distance of the points from the fitted geometry.
struct FitError {
  double max_error = kUnfitted;
  double mean_error = kUnfitted;
};

}  // namespace qmr
