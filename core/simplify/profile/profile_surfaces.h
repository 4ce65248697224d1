// The analytic surfaces that come of sweeping or spinning a line or a circle. A new surface is an
// orphan; `new_surf` is null when the result is false.
#pragma once

#include "core/simplify/profile/profile.h"

namespace qmr {

// For a swept or a spun surface. From 33.0.4 these are the fits of fitted_surfaces.h. Before, the
// result is constructed from the profile, and compared with the surface on a grid; their normals
// are compared at `uv_point`, or else in the middle of the box.
bool SimplifySweptSurf(const QIM_GeomSimplifier& simplifier, Tag swept, const UVBox& box,
                       Tag& new_surf, bool& same_sense, const Vector2* uv_point);
bool SimplifySpunSurf(const QIM_GeomSimplifier& simplifier, Tag spun, const UVBox& box,
                      Tag& new_surf, bool& same_sense);

// Constructed from the line or circle that SimplifyCurveToAnalytic finds for the profile: a plane
// or a cylinder; a cylinder, a cone, a sphere or a torus.
bool SweptProfileToAnalyticSurf(const QIM_GeomSimplifier& simplifier, const Vector3& direction,
                                Tag profile, Tag& new_surf);
bool SpunProfileToAnalyticSurf(const QIM_GeomSimplifier& simplifier, const SpinAxis& axis,
                               Tag profile, Tag& new_surf);

}  // namespace qmr
