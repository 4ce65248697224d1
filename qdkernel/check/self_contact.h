#pragma once

#include "qdkernel/check/fault.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// Where the face's boundary crosses, touches or overlaps itself: one fault for each pair of edges.
// The boundary must have all its geometry.
// A face whose fins meet each other in more pairs than a sound face has is not searched in full:
// the first fault is then QK_check_failed, on the face.
Faults FindSelfContacts(Face face);

// Whether FindSelfContacts would find anything. It stops at the first, and keeps nothing: for a
// state of the model that is about to be undone.
bool HasSelfContacts(Face face);

}  // namespace qk
