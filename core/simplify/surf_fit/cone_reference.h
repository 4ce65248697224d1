#pragma once

#include <span>

#include "core/math/vector.h"

namespace qmr {

// Places a cone, whose unit axis points from the apex into it, on its points: `location` is on the
// axis, level with the point nearest the apex, and `radius` is the cone's there. `far_radius` is
// that at the farthest point. A radius of 1e-7 or less gives the apex and 0. So does a point behind
// the apex from version 33.1.0; before that it gives false and zeros, as an empty list does.
bool ConeReference(std::span<const Vector3> points, Vector3 apex, const Vector3& axis,
                   double half_angle, int version, Vector3& location, double& radius,
                   double* far_radius = nullptr);

}  // namespace qmr
