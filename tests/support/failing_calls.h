#pragma once

#include "qk/debug.h"
#include "qk/errors.h"

namespace support {

// From now on every call of the kernel's function is refused, and no other.
inline void FailCalls(const char* function, QK_ERROR_code_t code = QK_ERROR_failed) {
  QK_DEBUG_fault_t fault = QK_DEBUG_fault_default();
  fault.function = function;
  fault.n_times = -1;
  fault.code = code;
  QK_DEBUG_inject_fault(&fault);
}

// Only the next call of that name fails.
inline void FailNextCall(const char* function, QK_ERROR_code_t code = QK_ERROR_failed) {
  QK_DEBUG_fault_t fault = QK_DEBUG_fault_default();
  fault.function = function;
  fault.code = code;
  QK_DEBUG_inject_fault(&fault);
}

}  // namespace support
