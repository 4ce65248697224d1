// What sewing decides about whole bodies.
#pragma once

#include <vector>

#include "qdkernel/topol/topology.h"

namespace qk {

// The bodies, less each sheet whose faces all lie within the tolerance on those of an earlier one.
std::vector<Body> WithoutDuplicates(const std::vector<Body>& bodies, double tolerance);

// Moves all that the later bodies hold into the first.
void AbsorbIntoFirst(const std::vector<Body>& bodies);

// Makes one body of each solid and those inside it, which become its voids; with `disjoint`, of all
// the solids among `bodies` whose faces do not clash. The solids among `others` are only nested:
// a void that was closed before it came to be sewn still belongs in the solid round it. Of bodies
// that are put together, the first survives, `bodies` before `others`. Returns the bodies of
// `others` that took in another.
std::vector<Body> GatherSolids(const std::vector<Body>& bodies, bool disjoint,
                               const std::vector<Body>& others = {});

}  // namespace qk
