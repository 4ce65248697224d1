// Analytic surfaces as plain values, so that the relations between them are arithmetic alone.
#pragma once

#include <optional>

#include "core/solver/relations/surface_frame.h"
#include "qk/classes.h"

namespace qmr {

// The standard form of a plane, cylinder, cone, sphere or torus. What a class lacks is zero.
struct AnalyticSurface {
  QK_CLASS_t kind = QK_CLASS_null;
  Vector3 location, axis, ref_direction;  // a plane's axis is its normal
  double radius = 0;                      // a cone's at its location; a torus's major radius
  double minor_radius = 0;
  double half_angle = 0;

  // Of another class of surface, only the class. None when the kernel cannot be asked.
  static std::optional<AnalyticSurface> Ask(Tag surface);

  AnalyticSurface Moved(const SurfaceFrame& frame) const;

  Vector3 apex() const { return location - axis * (radius / std::tan(half_angle)); }
  // The radii of a torus's two equators.
  double outer_radius() const { return radius + minor_radius; }
  double inner_radius() const { return std::abs(radius - minor_radius); }

  // The nearest point of the line along the axis, and of the plane square to it, through
  // `location`.
  Vector3 FootOnAxis(const Vector3& p) const;
  Vector3 FootOnPlane(const Vector3& p) const;
  // The nearest point of the circle that a torus's tube follows; none for a point on the axis.
  std::optional<Vector3> FootOnCore(const Vector3& p) const;
};

// A new kernel surface of a plane, cylinder, cone, sphere or torus; null when the kernel refuses
// it.
Tag CreateSurface(const AnalyticSurface& surface);

// A new kernel surface, the image of any surface under the frame, for the caller to delete.
bool CreateAnalyticSurface(const SurfaceFrame& frame, Tag surface, Tag& image);

// Whether the angle between two vectors has the sine of `angle`. False for a zero vector.
bool SineMatchesVectorAngle(const Vector3& a, const Vector3& b, double angle, double tolerance);

}  // namespace qmr
