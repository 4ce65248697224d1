#pragma once

#include <span>
#include <vector>

#include "qdkernel/topol/topology.h"

namespace qk {

// Scales the knots of the B-surface or B-curve profile under each face, beneath any offsets, so
// that a unit step in a parameter is on average a unit of length. The surfaces are edited in place
// and the SP-curves on them follow. Gives those of the faces whose surface changed.
std::vector<Face> Reparameterise(std::span<const Face> faces);

}  // namespace qk
