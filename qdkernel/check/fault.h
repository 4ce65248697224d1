#pragma once

#include <vector>

#include "qdkernel/geom/vector.h"
#include "qdkernel/store/handle.h"
#include "qk/tokens.h"

namespace qk {

// One finding of the checker. qk/tokens.h says what the entities and the position of a state are.
struct Fault {
  int state;
  Entity first, second;
  Vec3 position;

  bool operator==(const Fault&) const = default;
};

using Faults = std::vector<Fault>;

}  // namespace qk
