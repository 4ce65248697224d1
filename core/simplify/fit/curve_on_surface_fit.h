// Fits of lines and circles that lie exactly on an analytic surface to samples along an edge. The
// conventions are in fit_error.h; `max_error` is the largest distance of a sample from the result.
#pragma once

#include <span>

#include "core/math/vector.h"
#include "core/simplify/fit/fit_error.h"

namespace qmr {

// The surface that a fit keeps its result on.
struct HostCylinder {
  Vector3 location, axis, ref_direction;
  double radius;
};
struct HostCone {
  Vector3 location, axis;
  double radius;  // At the location; it grows along the axis.
  double half_angle;
};
struct HostSphere {
  Vector3 centre;
  double radius;
};
struct HostTorus {
  Vector3 centre, axis;
  double major_radius, minor_radius;
};

struct FittedLine {
  Vector3 point, direction;
  double max_error = kUnfitted;
};
struct FittedCircle {
  Vector3 centre, axis;
  double radius = 0;
  double max_error = kUnfitted;
};

// A section across the axis, and a ruling. The samples are developed: (angle, height, 0).
// Both return true.
bool FitCircleOnCylinder(std::span<const Vector3> developed, const HostCylinder& cylinder,
                         FittedCircle& circle);
bool FitLineOnCylinder(std::span<const Vector3> developed, const HostCylinder& cylinder,
                       FittedLine& line);

// A section across the axis (this returns true), and a ruling, sought from the one beside `start`.
// Here and below the samples are points in space.
bool FitCircleOnCone(std::span<const Vector3> samples, const HostCone& cone, FittedCircle& circle);
bool FitLineOnCone(std::span<const Vector3> samples, const HostCone& cone, Vector3 start,
                   FittedLine& line);

// A plane section, sought from a circle that was fitted freely. False too when the plane drifts off
// the sphere.
bool FitCircleOnSphere(std::span<const Vector3> samples, const HostSphere& sphere,
                       FittedCircle candidate, FittedCircle& circle);

// A circle about the axis when the candidate's own is within 60 degrees of it, else one of the
// tube.
bool FitCircleOnTorus(std::span<const Vector3> samples, const HostTorus& torus,
                      FittedCircle candidate, FittedCircle& circle);

}  // namespace qmr
