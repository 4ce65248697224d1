// How the lengths and widths of narrow features are added and compared.
#pragma once

#include "core/math/resolution.h"

namespace qmr {

// A length, width or distance that could not be determined. Sums and maxima pass it on.
inline constexpr double kUnknownLength = -2000.0;

constexpr double AddLengths(double a, double b) { return a < 0 || b < 0 ? kUnknownLength : a + b; }

// By more than the linear resolution.
constexpr bool LengthExceeds(double length, double bound) {
  return length - bound > kLinearResolution;
}

}  // namespace qmr
