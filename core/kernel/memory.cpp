/*
 * Passes allocation and freeing to the kernel, nulling the block after a failed allocation and
 * skipping the call for null.
 */
#include "core/kernel/memory.h"

#include "qk/memory.h"

namespace qmr::ToQKApi {

int AllocMemory(size_t n_bytes, void*& block) {
  const int code = QK_MEMORY_alloc(n_bytes, &block);
  if (code) block = nullptr;
  return code;
}

int FreeMemory(const void* block) {
  return block ? QK_MEMORY_free(const_cast<void*>(block)) : QK_ERROR_none;
}

}  // namespace qmr::ToQKApi
