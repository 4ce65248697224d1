#pragma once

#include "core/math/tag.h"

namespace qmr {

// Bounds a face that covers the whole of a surface periodic in one direction. `result` is the band
// between the surface's two ends. After a failure the caller rolls back.
bool BoundLooplessFace(Tag face, Tag& result, int version);

}  // namespace qmr
