// Laying the loops of a face out on the chart, as the boundary of a plain region.
#pragma once

#include <array>
#include <vector>

#include "qdkernel/query/domain/face_domain.h"

namespace qk {

struct Outline {
  std::vector<UvArc> boundary;  // as FaceDomain::boundary
  FaceDomain::Closure closure = FaceDomain::Closure::kLoops;
  std::array<bool, 2> wraps{};
};

// Moves the loops by whole periods to lie together, and settles the types that depend on the other
// loops. `side` is as FaceDomain::side.
Outline LayOut(const Chart& chart, int side, std::vector<UvLoop>& loops);

}  // namespace qk
