// Joining edges that the caller has paired; qk/sew.h has the contracts.
#pragma once

#include <optional>
#include <span>

#include "qdkernel/store/tracking.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// Makes each of `edges`, which are the body's, one with its match. Returns the index of the first
// pair that cannot be joined; nothing has changed then.
std::optional<int> Knit(Body body, std::span<const Edge> edges, std::span<const Edge> matches,
                        Tracking& tracking);

}  // namespace qk
