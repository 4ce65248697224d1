// The lines, circles and ellipses in which specially placed analytic surfaces meet.
#pragma once

#include "qdkernel/geom/intersect/surface_surface.h"

namespace qk {

struct ClosedForm {
  SurfaceIntersection found;
  bool complete = false;  // otherwise a search may find more
};

// What is known of the intersection without a search; nothing, for most pairs.
ClosedForm IntersectInClosedForm(const Surface& a, const Surface& b);

}  // namespace qk
