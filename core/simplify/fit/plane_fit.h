// The direct fits, by principal axes: planes and lines. The conventions are in fit_error.h.
#pragma once

#include <array>
#include <span>

#include "core/math/vector.h"
#include "core/simplify/fit/fit_error.h"

namespace qmr {

// The least-squares plane through three points or more; `point` is their centroid. The eigenvalues
// of their scatter, largest first, tell a spread of points from a row of them.
bool FitPlane(std::span<const Vector3> points, Vector3& point, Vector3& normal, FitError& error,
              std::array<double, 3>* eigenvalues = nullptr);

// The least-squares line through the points, or through the polyline that joins them. Two points
// give the line from the first to the second, with a zero direction if they coincide.
bool FitPrincipalLine(std::span<const Vector3> points, Vector3& point, Vector3& direction,
                      double* max_distance, bool as_polyline);

// The same in the plane z = 0: the z of the samples counts only in the deviation, or when there
// are just two. False too for a polyline that has no length in that plane.
bool FitLineToPoints(std::span<const Vector3> samples, Vector3& point, Vector3& direction,
                     double& max_deviation, bool as_polyline);

}  // namespace qmr
