// The first test of the tolerances that a caller gives.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "core/frame/errors.h"

namespace qmr {

// Whether no tolerance is a NaN or infinite; one that is must be refused as a mild
// QMR_ERROR_bad_tolerance. No comparison with such a value means anything, so no clamp of an
// operation can mend it, and it would pass unseen into every test of distance. Zero and negative
// values are each operation's to judge.
inline bool AreFinite(std::initializer_list<double> tolerances) {
  return std::ranges::all_of(tolerances, [](double tolerance) { return std::isfinite(tolerance); });
}

// Refuses the call unless all are finite.
inline void RefuseUnlessFinite(std::initializer_list<double> tolerances) {
  if (!AreFinite(tolerances)) throw CQDMildErrorException(QMR_ERROR_bad_tolerance);
}

}  // namespace qmr
