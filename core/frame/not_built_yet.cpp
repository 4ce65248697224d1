/*
 * Names an unfinished function on stderr, then throws NotBuiltYetError with that name.
 */
#include "core/frame/not_built_yet.h"

#include <cstdio>

namespace qmr {

void NotBuiltYet(const char* name) {
  std::fprintf(stderr, "%s is not built yet\n", name);
  throw NotBuiltYetError{name};
}

}  // namespace qmr
