// The first test of the tolerances that a caller gives.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "core/frame/errors.h"

namespace qmr {

// Refuses, as a mild QMR_ERROR_bad_tolerance, a tolerance that is not a number or is infinite. No
// comparison with such a value means anything, so no clamp of an operation can mend it, and it
// would pass unseen into every test of distance. Zero and negative values are each operation's to
// judge.
inline void RefuseUnlessFinite(std::initializer_list<double> tolerances) {
  if (!std::ranges::all_of(tolerances, [](double tolerance) { return std::isfinite(tolerance); }))
    throw CQDMildErrorException(QMR_ERROR_bad_tolerance);
}

}  // namespace qmr
