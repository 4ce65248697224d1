// Moving topology from one body to another, with its tags, geometry and attributes.
#pragma once

#include <span>

#include "qdkernel/topol/topology.h"

namespace qk {

// Moves all that `donor` holds, groups and construction geometry too, into the region's body, and
// deletes the donor. The shells of the donor's outside go to `region`.
void AbsorbBody(Region region, Body donor);

// Moves one piece of a body, shells that share no topology with what stays, into a new body and
// returns it. The regions that the piece encloses go along; whatever else lies in those stays
// behind, in the region round the piece. Geometry that both bodies use is copied, and what moves
// leaves its groups.
Body SplitOffShells(std::span<const Shell> shells);

}  // namespace qk
