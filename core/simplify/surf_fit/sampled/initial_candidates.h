#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "core/math/geometry/oriented_box.h"
#include "core/simplify/surf_fit/analytic_fit.h"
#include "core/simplify/surf_fit/fit_options.h"

namespace qmr {

// An oriented box as unit axes and the full size along each, largest first.
struct BoxShape {
  explicit BoxShape(const OrientedBox& box);

  bool IsLine() const { return sizes[1] < kLinearResolution; }
  bool IsFlat() const { return sizes[2] < kLinearResolution; }

  Vector3 centre;
  std::array<Vector3, 3> axes;
  std::array<double, 3> sizes;
};

// The length of the box's diagonal, the span that a fitted surface's plausibility is weighed on.
inline double BoxDiagonal(const OrientedBox& box) {
  const auto& [a0, a1, a2] = box.half_axes;
  return 2 * std::sqrt(VectorLengthSquared(a1) + VectorLengthSquared(a0) + VectorLengthSquared(a2));
}

// Estimates of what a patch that fills the box might lie on: a plane and, unless the box is flat,
// cylinders, spheres, tori and cones about each axis that bulge through it to either side.
std::vector<analytic_su_t> MakeInitialCandidates(const SurfFitOptions& options,
                                                 const BoxShape& box);

}  // namespace qmr
