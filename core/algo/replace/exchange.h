// What the replacements of this folder have in common.
#pragma once

#include <cstddef>

#include "core/kernel/curve.h"
#include "core/kernel/geom_guard.h"

namespace qmr {

// The caller's curve or, if it must be turned round, a reversed copy that is deleted again unless
// it comes to be used. Declare it before the mark, so that it outlives the roll back.
class CurveToAttach {
 public:
  CurveToAttach(Tag given, bool reversed) : given_(given), is_copy_(reversed) {
    if (reversed) ToQKApi::Curve::MakeReversed(given, copy_.out());
  }

  // Null when the copy could not be made.
  Tag tag() const { return is_copy_ ? copy_.tag() : given_; }
  bool is_copy() const { return is_copy_; }

 private:
  Tag given_;
  bool is_copy_;
  GeomTagGuard copy_;
};

// Takes the step for every index, whatever fails, and returns the last code that is not 0.
int LastErrorOfEach(size_t count, const auto& step) {
  int last = QK_ERROR_none;
  for (size_t i = 0; i < count; ++i) {
    if (int code = step(i)) last = code;
  }
  return last;
}

}  // namespace qmr
