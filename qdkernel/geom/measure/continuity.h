// Where the pieces of a curve or surface fail to join smoothly.
#pragma once

#include <vector>

#include "qdkernel/geom/surface.h"

namespace qk {

enum class Continuity {
  kG1,  // the tangent direction, or the normal
  kC1,  // the first derivatives
  kC2,  // the first and second derivatives
};

// The breaks inside the range, ascending, at which the curve falls short of `level`; first of all
// the seam, as the low end of the range, if it is periodic.
std::vector<double> FindDiscontinuities(const Curve& curve, Continuity level);

// The same for the lines on which the parameter `direction` is constant; one place on a line
// counts.
std::vector<double> FindDiscontinuities(const Surface& surface, int direction, Continuity level);

// The sides with which to approach a line on which the parameter `direction` is constant.
constexpr Sides SidesAcross(int direction, Side side) {
  return direction == kU ? Sides{.u = side} : Sides{.v = side};
}

inline bool IsContinuous(const Surface& surface, Continuity level) {
  return FindDiscontinuities(surface, kU, level).empty() &&
         FindDiscontinuities(surface, kV, level).empty();
}

}  // namespace qk
