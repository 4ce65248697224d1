// The faces of a body found by box, without a pass over the body.
#pragma once

#include <vector>

#include "qdkernel/topol/topology.h"

namespace qk {

// The faces of `body` whose boxes are not empty and come within `slack` of `box`, in tag order:
// what a box tree over all the body's faces would give. An index kept from one call to the next
// answers it, brought up to date with what has changed since it was last asked, so that a local
// operation on a large body costs what is local. The index follows one body, the last asked about.
std::vector<Face> FacesMeeting(Body body, const Box3& box, double slack);

}  // namespace qk
