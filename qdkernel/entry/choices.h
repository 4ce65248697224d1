// Options whose value is one of a few tokens.
#pragma once

#include "qdkernel/store/error.h"
#include "qk/errors.h"

namespace qk {

// Whether `token` is `yes`. Refuses one that is not `no` either.
inline bool Chooses(int token, int no, int yes) {
  Require(token == no || token == yes, QK_ERROR_bad_option);
  return token == yes;
}

}  // namespace qk
