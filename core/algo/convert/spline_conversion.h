// Converting curves and surfaces to splines.
#pragma once

#include "core/math/box.h"
#include "core/math/tag.h"

namespace qmr {

// A B-surface of the part within the box: to a fifth of the tolerance, or failing that to all of
// it.
bool SplineConvertSurfaceGeometry(Tag surf, const UVBox& box, bool force_cubic,
                                  bool force_non_rational, double tolerance, Tag& bsurf);

}  // namespace qmr
