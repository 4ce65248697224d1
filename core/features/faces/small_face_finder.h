#pragma once

#include "core/math/tag.h"

namespace qmr {

// Whether the face fits in a ball whose radius is the tolerance. Returns a kernel code.
int IsFaceSmall(Tag face, double tolerance, bool& small, double& size);

}  // namespace qmr
