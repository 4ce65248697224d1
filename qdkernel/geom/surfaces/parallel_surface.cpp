/*
 * Finds the parallel of a surface by changing its sizes or position where its class allows, and
 * wraps it in an Offset otherwise. Results stay in the simplest form, since an offset is first
 * unwrapped to its base and the search starts again there.
 */
#include "qdkernel/geom/surfaces/parallel_surface.h"

#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/offset.h"

namespace qk {
namespace {

Frame Raised(Frame frame, double height) {
  frame.location += frame.axis * height;
  return frame;
}

template <class Round, class... Sizes>
SurfacePtr Widened(const Round& round, double distance, double radius, Sizes... leading) {
  if (radius + distance <= kLinearResolution) return nullptr;
  return std::make_shared<Round>(round.frame(), leading..., radius + distance);
}

SurfacePtr ParallelCone(const Cone& cone, double distance) {
  const double angle = cone.half_angle();
  // The distance is measured square to the slanted side, so the radius grows by more: at a half
  // angle of 60 degrees, a distance of 1 adds 2.
  const double radius = cone.radius() + distance / std::cos(angle);
  if (radius >= 0) return std::make_shared<Cone>(cone.frame(), radius, angle);
  // A negative radius means that the apex has passed the location, so the frame moves up to the
  // apex: a radius of -1 at 45 degrees raises it by 1.
  return std::make_shared<Cone>(Raised(cone.frame(), -radius / std::tan(angle)), 0, angle);
}

}  // namespace

SurfacePtr ParallelSurface(const SurfacePtr& surface, double distance) {
  if (surface->kind() == QK_CLASS_mesh) return nullptr;
  if (std::abs(distance) < kLinearResolution) return surface;
  if (const auto* plane = surface->As<Plane>()) {
    return std::make_shared<Plane>(Raised(plane->frame(), distance));
  }
  if (const auto* cone = surface->As<Cone>()) return ParallelCone(*cone, distance);
  if (const auto* cylinder = surface->As<Cylinder>()) {
    return Widened(*cylinder, distance, cylinder->radius());
  }
  if (const auto* sphere = surface->As<Sphere>()) {
    return Widened(*sphere, distance, sphere->radius());
  }
  if (const auto* torus = surface->As<Torus>()) {
    // A negative major radius can use up the outer side first: -2 and 3 at distance -1.5 leave a
    // tube of 1.5 but an outer radius of -0.5.
    if (torus->major_radius() + torus->minor_radius() + distance <= 0) return nullptr;
    return Widened(*torus, distance, torus->minor_radius(), torus->major_radius());
  }
  if (const auto* offset = surface->As<Offset>()) {
    // Both distances run along the same base normals, so they add; 3 and then -3 give back the
    // base itself.
    return ParallelSurface(offset->base(), offset->distance() + distance);
  }
  return std::make_shared<Offset>(surface, distance);
}

}  // namespace qk
