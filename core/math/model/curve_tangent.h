// The direction of a curve where it passes nearest to a position.
#pragma once

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// At the nearest point of the curve, or at parameter 0 when there is none. `reversed` takes the
// tangent from the other side, as for a curve run against its own direction.
void CurveTangentAtPoint(Tag curve, const Vector3& position, bool reversed, Vector3& tangent);

}  // namespace qmr
