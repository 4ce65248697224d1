#pragma once

#include "core/math/tag.h"

namespace qmr {

// Returns 0 when the face was removed. With `check_spokes`, a face next to an edge shorter than
// twice the tolerance is refused. `collapse_vertex` is the vertex that the face became, if it
// became one.
int RemoveSmallFace(Tag face, int version, double tolerance, bool check_spokes,
                    Tag* collapse_vertex = nullptr);

}  // namespace qmr
