#include "qk/memory.h"

#include "qdkernel/entry/entry.h"

using namespace qk;

QK_ERROR_code_t QK_MEMORY_alloc(size_t n_bytes, void** block) {
  return SessionlessEntry(__func__, [&] { Pointee(block) = AllocateForCaller(n_bytes); });
}

QK_ERROR_code_t QK_MEMORY_free(void* block) {
  return UnrecordedEntry(__func__, [&] { FreeBlock(block); });
}

QK_ERROR_code_t QK_MEMORY_block_f(QK_MEMORY_block_t* chain) {
  return SessionlessEntry(__func__, [&] {
    // The kernel's chains have a single link.
    Require(Pointee(chain).next == nullptr, QK_ERROR_bad_value);
    FreeBlock(chain->bytes);
    *chain = {};
  });
}
