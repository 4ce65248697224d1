#pragma once

#include <array>

namespace qmr {

// The real roots of c0 + c1 x + c2 x^2 + c3 x^3, ascending, and their number. Only a coefficient
// that is exactly 0 lowers the degree. A double root of a true cubic may be missed.
int SolveCubic(double c0, double c1, double c2, double c3, std::array<double, 3>& roots);

}  // namespace qmr
