#include "qdkernel/entry/entry.h"

#include <cstdlib>

namespace qk {

QK_ERROR_code_t Entry(const char*, FunctionRef<void()> call) {
  try {
    Transaction transaction;
    call();
    transaction.Keep();
    return QK_ERROR_none;
  } catch (const Failure& failure) {
    return failure.code;
  }
}

void* AllocateForCaller(std::size_t bytes) { return std::calloc(1, bytes); }

}  // namespace qk
