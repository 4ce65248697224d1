#include "core/simplify/surface_sense.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

bool IsSameSurfSense(Tag, Tag, const Vector2&, bool&) { NotBuiltYet("IsSameSurfSense"); }

}  // namespace qmr
