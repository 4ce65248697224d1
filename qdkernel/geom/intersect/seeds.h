// Places from which to look for the branches of an intersection.
#pragma once

#include <vector>

#include "qdkernel/geom/intersect/meeting.h"
#include "qdkernel/geom/intersect/surface_surface.h"

namespace qk {

struct Seed {
  Meeting meeting;  // on both surfaces, or else where they are nearly parallel
  double scale;     // a length over which both are nearly flat
};

// Some seeds for each pair of nearly flat pieces that may meet within the limits, so that no branch
// there is without one. Those where the surfaces cross most steeply come first.
std::vector<Seed> FindSeeds(const SurfacePair& pair, const IntersectionLimits& limits);

}  // namespace qk
