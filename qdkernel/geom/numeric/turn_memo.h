// The cosine and sine of an angle, kept for when the same one is asked for next.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "qdkernel/geom/vector.h"

namespace qk {

// Evaluations of a circle or a surface of revolution come back to the angle of the one before
// again and again: a position and then its derivatives, or a search that ends where it last
// looked. The angle is compared bit for bit, so the answer is always what the cosine and sine
// would give afresh. Geometry is evaluated from one thread.
class TurnMemo {
 public:
  // {cos(angle), sin(angle)}.
  Vec2 At(double angle) const {
    const uint64_t bits = std::bit_cast<uint64_t>(angle);
    if (!known_ || bits != bits_) {
      turn_ = {std::cos(angle), std::sin(angle)};
      bits_ = bits;
      known_ = true;
    }
    return turn_;
  }

 private:
  mutable Vec2 turn_;
  mutable uint64_t bits_ = 0;
  mutable bool known_ = false;
};

}  // namespace qk
