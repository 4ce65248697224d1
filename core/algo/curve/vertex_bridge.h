#pragma once

#include "core/math/tag.h"

namespace qmr {

// Where two edges of one face end far apart inside the ball of their vertex, puts a smooth new edge
// between their ends and shrinks both vertices to the tolerance. False, with nothing changed, for
// any other vertex, for one below 20 times the tolerance, and when the face's fins would touch.
bool BridgeTolerantVertexGap(Tag vertex, double tolerance, int version);

}  // namespace qmr
