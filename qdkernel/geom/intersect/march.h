// Following an intersection from one of its points.
#pragma once

#include <vector>

#include "qdkernel/geom/intersect/chart.h"

namespace qk {

// Below this angle, the direction of a crossing is lost in the surfaces' noise.
inline constexpr double kLeastMarchingSine = 1e-4;

// Stations along the whole branch through `seed`, as far as the surfaces and the size box go. The
// last is the first again if the branch closes. The branch runs straight on through crossings with
// others. With `touching`, it is a line of tangent contact. `steps` gives the length of the first
// step, and the most that any may have.
std::vector<Station> March(const SurfacePair& pair, const Station& seed, bool touching,
                           Interval steps);

}  // namespace qk
