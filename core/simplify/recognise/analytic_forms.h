// The records that carry a recognised surface to its creation.
#pragma once

#include "core/math/tag.h"
#include "core/math/vector.h"
#include "qk/surf_forms.h"

namespace qmr {

using PlaneData = QK_PLANE_sf_t;
using CylinderData = QK_CYL_sf_t;
using SphereData = QK_SPHERE_sf_t;
using ConeData = QK_CONE_sf_t;
using TorusData = QK_TORUS_sf_t;

// A frame whose reference direction does not matter.
inline QK_FRAME_t AxisFrame(const Vector3& location, const Vector3& axis) {
  return {location, axis, VectorPerpendicular(axis)};
}

// Each takes the location and the axis of the frame alone, and a sphere not even the axis. False,
// with `surf` null (a torus leaves it as it was), when the kernel refuses or a radius is not within
// the resolution and the size of the model. The major radius of a torus may be negative, and a
// cone's radius is not tested.
bool CreatePlaneSurf(PlaneData plane, Tag& surf);
bool CreateCylinderSurf(CylinderData cylinder, Tag& surf);
bool CreateSphereSurf(SphereData sphere, Tag& surf);
bool CreateConeSurf(ConeData cone, Tag& surf);
bool CreateTorusSurf(TorusData torus, Tag& surf);

}  // namespace qmr
