// The box round all the faces on a surface. False when it has none, or a box cannot be found.
#pragma once

#include "core/math/box.h"
#include "core/math/tag.h"

namespace qmr {

bool SurfFacesBox(Tag surf, Box3& box);
bool SurfFacesBoxCentre(Tag surf, Vector3& centre);

}  // namespace qmr
