#pragma once

#include "qdkernel/store/tracking.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// Deletes the face and hands its boundary to another, which grows over the wound or draws back from
// it: a neighbour, or a face that it rests on. Changes nothing and answers false if no such face
// comes out sound, with those around it.
bool AbsorbFace(Face face, bool avoid_clashes, Tracking& tracking);

}  // namespace qk
