// Extending surfaces, and tightening tolerant edges by it.
#pragma once

#include <vector>

#include "core/math/box.h"
#include "core/math/tag.h"

namespace qmr {

// An extended copy that covers the box. Null, and true, when the surface does so already.
bool ExtendSurfToUVBox(Tag surf, bool no_discontinuity, const UVBox& box, Tag& new_surf);

// Widens the box to hold the fin and all within `precision` of it. Periodic directions and
// degenerate sides stay.
bool GrowUVBoxForFin(Tag fin, Tag surf, double precision, UVBox& box);

// Extends the surfaces beside the tolerant ones of the edges until they meet, lets the kernel
// rebuild the listed edges on them, save those that would move out of shape, and makes the edges
// and their vertices as exact as they then can be. From 30.0.0 an edge with one face on both sides
// is first deleted, and leaves the list, and a replacement that fails leaves the surfaces as they
// were but the rest goes on. All else is undone on failure.
bool ExtendSurfacesAtTolerantEdges(std::vector<Tag>& edges, int version);

}  // namespace qmr
