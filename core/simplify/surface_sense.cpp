/*
 * Compares the old surface's normal at `uv` with the new one's at the nearest point.
 */
#include "core/simplify/surface_sense.h"

#include "core/simplify/recognise/surface_probe.h"

namespace qmr {

bool IsSameSurfSense(Tag new_surf, Tag old_surf, const Vector2& uv, bool& same) {
  const auto on_old = PointOfSurf(old_surf, uv);
  if (!on_old) return false;
  const auto on_new = NearestPointOfSurf(new_surf, on_old->position);
  if (!on_new) return false;
  // Perpendicular normals count as opposed.
  same = VectorDot(on_new->normal, on_old->normal) > 0;
  return true;
}

}  // namespace qmr
