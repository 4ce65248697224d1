#pragma once

#include <array>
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
  double Diagonal() const { return VectorLength({sizes[0], sizes[1], sizes[2]}); }

  Vector3 centre;
  std::array<Vector3, 3> axes;
  std::array<double, 3> sizes;
};

// Estimates of what a patch that fills the box might lie on: a plane and, unless the box is flat,
// cylinders, spheres, tori and cones about each axis that bulge through it to either side.
std::vector<analytic_su_t> MakeInitialCandidates(const SurfFitOptions& options,
                                                 const BoxShape& box);

}  // namespace qmr
