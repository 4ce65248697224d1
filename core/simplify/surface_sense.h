#pragma once

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// Whether two surfaces face the same way at `uv` on the old one. False, with `same` left alone,
// when that cannot be told.
bool IsSameSurfSense(Tag new_surf, Tag old_surf, const Vector2& uv, bool& same);

}  // namespace qmr
