// Moving topology from one body to another, with its tags, geometry and attributes.
#pragma once

#include <span>

#include "qdkernel/topol/topology.h"

namespace qk {

// Moves all that `donor` holds, groups and construction geometry too, into the region's body, and
// deletes the donor. The shells of the donor's outside go to `region`.
void AbsorbBody(Region region, Body donor);

// Moves whole shells, which share no topology with what stays, into a new body and returns it. The
// regions that they enclose go along; shells of any region that stays behind go to the new outside.
// Geometry that both bodies use is copied, and what moves leaves its groups.
Body SplitOffShells(std::span<const Shell> shells);

}  // namespace qk
