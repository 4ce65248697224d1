// New vertices at given positions. A failure leaves no point behind.
#pragma once

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// Splits the edge there. Returns a kernel code.
int CreateAndImprintPoint(Tag edge, const Vector3& position, Tag& new_vertex, Tag& new_edge);

// On an edge of the face if one passes through the position, and otherwise inside the face. With
// `check_on_face`, a position off the face is refused before the kernel sees it.
bool ImprintPointOnFace(Tag face, const Vector3& position, bool check_on_face);

}  // namespace qmr
