// Cutting a face in two between vertices of one loop.
#pragma once

#include "core/math/tag.h"

namespace qmr {

// Pinches the face together at the ends of two fins of a loop: they become one vertex, at least as
// wide as a non-zero tolerance. The new face has the fins after `fin_1`, up to and including
// `fin_2`, and with `move_loops` the other loops that lie in it. After a failure the caller rolls
// back.
bool SplitFaceByEdge(Tag fin_1, Tag fin_2, double tolerance, Tag& new_face, bool move_loops);

}  // namespace qmr
