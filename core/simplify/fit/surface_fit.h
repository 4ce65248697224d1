// Least-squares fits of cylinders, spheres, cones and tori. The conventions are in fit_error.h.
//
// A fit needs at least as many points as it has free parameters. Radii and axes come back with the
// signs that the solver leaves them. A constrained fit varies what its flags free and leaves the
// rest as it came in. It cannot turn an axis whose position is held, nor fit nothing: it then
// returns false and touches nothing, the error included.
#pragma once

#include <span>

#include "core/math/vector.h"
#include "core/simplify/fit/fit_error.h"

namespace qmr {

struct CylinderFreedom {
  bool position, direction, radius;
};
struct SphereFreedom {
  bool centre, radius;
};
struct TorusFreedom {
  bool centre, axis, radii;
};

// The axis point stays in the plane through the initial one, across the initial direction.
bool FitCylinder(std::span<const Vector3> points, Vector3& axis_point, Vector3& direction,
                 double& radius, FitError& error);
bool FitCylinderConstrained(std::span<const Vector3> points, CylinderFreedom free,
                            Vector3& axis_point, Vector3& direction, double& radius,
                            FitError& error);

bool FitSphere(std::span<const Vector3> points, Vector3& centre, double& radius, FitError& error);
bool FitSphereConstrained(std::span<const Vector3> points, SphereFreedom free, Vector3& centre,
                          double& radius, FitError& error);

// `direction` points from the apex into the cone. False too when the half-angle comes out as that
// of a cylinder or a plane; the outputs and the error are then those of that fit.
bool FitCone(std::span<const Vector3> points, Vector3& apex, Vector3& direction, double& half_angle,
             FitError& error);

// The same about a given line. Of the initial apex only its foot on the line counts, and of the
// initial direction only its side.
bool FitConeAboutAxis(std::span<const Vector3> points, Vector3 axis_point, Vector3 axis,
                      Vector3& apex, Vector3& direction, double& half_angle, FitError& error);

bool FitTorus(std::span<const Vector3> points, Vector3& centre, Vector3& axis, double& major_radius,
              double& minor_radius, FitError& error);
bool FitTorusConstrained(std::span<const Vector3> points, TorusFreedom free, Vector3& centre,
                         Vector3& axis, double& major_radius, double& minor_radius,
                         FitError& error);

// About a given line, whose direction becomes `axis`. Of the initial centre only its foot counts.
bool FitTorusAboutAxis(std::span<const Vector3> points, Vector3 axis_point, Vector3 axis_direction,
                       Vector3& centre, Vector3& axis, double& major_radius, double& minor_radius,
                       FitError& error);

// A torus whose tube touches its axis.
bool FitTorusEqualRadii(std::span<const Vector3> points, Vector3& centre, Vector3& axis,
                        double& radius, FitError& error);

}  // namespace qmr
