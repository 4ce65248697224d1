// Puts edges in the order in which they follow each other. A failure leaves the list as it was.
#pragma once

#include <vector>

#include "core/math/tag.h"

namespace qmr {

// By their vertices, from whichever end edge was listed first. Dead tags are dropped. False unless
// the edges make one open chain without branches.
bool OrderEdgesIntoChain(std::vector<Tag>& edges);

// In the direction of the one loop that has them all. False unless they make one run in it.
bool OrderEdgesAlongLoop(std::vector<Tag>& edges);

}  // namespace qmr
