#pragma once

#include "core/frame/version.h"
#include "core/math/resolution.h"

namespace qmr {

// The settings of one run of the surface fitter.
struct SurfFitOptions {
  SurfFitOptions(double tolerance, int version)
      : SurfFitOptions(tolerance, kAngularResolution, version) {}
  SurfFitOptions(double tolerance, double fine_tolerance, int version)
      : tolerance(tolerance), fine_tolerance(fine_tolerance), version(version) {}

  // Whether the behaviour of that release is asked for, or a later one's.
  bool From(int major, int minor, int build = 0) const {
    return VersionAtLeast(version, Release(major, minor, build));
  }

  int grid_size = 20;            // Samples of a face's surface, in each direction.
  bool allow_swept_spun = true;  // For a face that no analytic surface fits.
  double tolerance;              // The farthest that a point may lie from a fitted surface.
  double fine_tolerance;         // Ten times it is an angle by which rulings may always differ.
  int version;                   // As the caller requested it.
};

// A fit as close as this needs no rival.
inline constexpr double kExactFitError = 5e-8;

// A radius means something only where it is this many times the error of its fit.
inline constexpr double kRadiusPerError = 20;

}  // namespace qmr
