// B-surfaces to replace a faulty surface with.
#pragma once

#include "core/algo/replace/geometry_checks.h"
#include "core/math/box.h"
#include "core/math/tag.h"

namespace qmr {

// A bicubic over the box and a twentieth more on each side, as far as the surface reaches; over the
// whole surface for a box without area. The tolerance is at least 1e-6. Null on failure.
int MakeBSurfOverGrownBox(Tag surf, const UVBox& box, double tolerance, Tag& bsurf);
int MakeBSurfOverOwnBox(Tag surf, double tolerance, Tag& bsurf);

}  // namespace qmr
