// A fitted surface given a full frame, and with it the kernel's standard parameterisation.
#pragma once

#include <span>

#include "core/math/tag.h"
#include "core/simplify/surf_fit/analytic_fit.h"

namespace qmr {

struct AnalyticSurfForm {
  QK_CLASS_t surf_class = QK_CLASS_null;  // Null when it holds no surface.
  Vector3 location = kUnsetVector;
  Vector3 axis = kUnsetVector;           // A plane's normal. A cone's points into it.
  Vector3 ref_direction = kUnsetVector;  // Where u is 0.
  Vector3 y_direction = kUnsetVector;    // axis x ref_direction
  double radius = kUnsetValue;           // A cone's at its location; a torus's major radius.
  double minor_radius = kUnsetValue;
  double semi_angle = kUnsetValue;
};

// These return false for any class but plane, cylinder, cone, sphere and torus.

// A reference point turns the frame so that the seam, and the poles of a sphere, keep away from it.
// Sizes that the class lacks are left as they were.
bool MakeSurfaceForm(const analytic_su_t& fit, AnalyticSurfForm& form,
                     const Vector3* ref_point = nullptr);

// A new kernel surface, the caller's. False too when the kernel refuses it.
bool CreateAnalyticSurface(const AnalyticSurfForm& form, Tag& surf);

bool FormPartials(const AnalyticSurfForm& form, double u, double v, Vector3& by_u, Vector3& by_v);

// The parameters of the nearest point of the surface; angles are in [-pi, pi].
bool FormParameters(const AnalyticSurfForm& form, const Vector3& point, double& u, double& v);

// The largest distance of the points from the surface: 0 for no points, 10000 for no surface.
bool MaxDeviationFromForm(const AnalyticSurfForm& form, std::span<const Vector3> points,
                          double& max_deviation);

// The direction of the part of v across the unit axis; any perpendicular when v has no length.
Vector3 RefDirectionTowards(const Vector3& axis, const Vector3& v);

}  // namespace qmr
