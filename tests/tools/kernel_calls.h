// What the tools share in their calls to the kernel.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "qdkernel.h"

namespace tools {

using Tags = std::vector<QK_ENTITY_t>;

// Leaves, in the tool's name, with the kernel's code for a failed call.
inline void Check(QK_ERROR_code_t code, const char* tool, const char* what) {
  if (code == QK_ERROR_none) return;
  std::fprintf(stderr, "%s: %s failed with error %d\n", tool, what, code);
  std::exit(EXIT_FAILURE);
}

// The entities of an array that the kernel handed over, which is freed.
inline Tags Take(int count, QK_ENTITY_t* array) {
  Tags items(array, array + count);
  if (array) QK_MEMORY_free(array);
  return items;
}

}  // namespace tools
