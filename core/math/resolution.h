// The fixed tolerances of the library's geometry. Lengths are in model units, angles in radians.
#pragma once

#include <numbers>

namespace qmr {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kHalfPi = kPi / 2;
inline constexpr double kTwoPi = 2 * kPi;

// Points closer than this coincide.
inline constexpr double kLinearResolution = 1e-8;
inline constexpr double kLinearResolutionSquared = 1e-16;

// Directions at a smaller angle than this are the same.
inline constexpr double kAngularResolution = 1e-11;
inline constexpr double kAngularResolutionSquared = 1e-22;

// Parameters of a curve or a surface that differ by less than this are the same.
inline constexpr double kParamResolution = 1e-11;

// A vector shorter than this has no direction, and nothing is divided by its length.
inline constexpr double kZeroLength = 1e-15;
inline constexpr double kZeroLengthSquared = 1e-30;

// The side of the cube that holds every model. As a distance or an error it means "none found".
inline constexpr double kModelSize = 1000.0;

// Larger than any measure: where a search for a minimum starts.
inline constexpr double kHugeValue = 2.34764353e123;

constexpr double Square(double x) { return x * x; }

}  // namespace qmr
