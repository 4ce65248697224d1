#pragma once

#include <string>

namespace qmr {

// What a call to an unfinished function throws. It derives from nothing, and the library's
// catch-all handlers let it pass, so that it can never be taken for a failed repair.
struct NotBuiltYetError {
  std::string name;
};

[[noreturn]] void NotBuiltYet(const char* name);

}  // namespace qmr
