// Cubic B-curves through points in order.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "qdkernel/geom/fit/curve_fit.h"

namespace qk {

struct PointSequence {
  std::vector<Vec3> points;        // at least two
  std::vector<double> parameters;  // strictly ascending; one more, for the return, if periodic
  bool periodic = false;
  std::optional<std::array<Vec3, 2>> end_directions;
};

// The distances along the polygon from its first point, with the return to it if `periodic`.
std::vector<double> ChordParameters(std::span<const Vec3> points, bool periodic = false);

// A cubic with few spans that is within `tolerance` of each point at its parameter, and passes
// through the ends of an open sequence. With a tolerance of 0 it interpolates.
std::optional<CurveFit> FitPoints(const PointSequence& sequence, double tolerance);

}  // namespace qk
