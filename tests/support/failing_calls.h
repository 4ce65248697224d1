#pragma once

#include <gtest/gtest.h>

#include "qk/debug.h"
#include "qk/errors.h"
#include "qk/session.h"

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

// Only the call of that name that follows the next `n_passing` of them fails.
inline void FailCallAfter(const char* function, int n_passing,
                          QK_ERROR_code_t code = QK_ERROR_failed) {
  QK_DEBUG_fault_t fault = QK_DEBUG_fault_default();
  fault.function = function;
  fault.n_calls_before = n_passing;
  fault.code = code;
  QK_DEBUG_inject_fault(&fault);
}

// Once a call of `first` has started, every call of `then` is refused; `first` itself runs on.
inline void FailCallsOnceCalled(const char* first, const char* then,
                                QK_ERROR_code_t code = QK_ERROR_failed) {
  static const char* armed;
  static QK_ERROR_code_t armed_code;
  armed = then;
  armed_code = code;
  QK_DEBUG_fault_t fault = QK_DEBUG_fault_default();
  fault.function = first;
  fault.callback = [](void*) { FailCalls(armed, armed_code); };
  QK_DEBUG_inject_fault(&fault);
}

// The kernel calls made since the program started, for telling how many a piece of work makes.
inline long KernelCallsSoFar() {
  QK_DEBUG_counts_t counts{};
  QK_DEBUG_ask_counts(&counts);
  return counts.n_calls;
}

// Runs `work` with the session's self-intersection check on and then off, and expects it to set
// the check at least once and leave it as it found it. The one refused setting call is spent
// inside `work`, so the test's own call after it goes through.
template <class Work>
void ExpectSelfIntCheckSetAndPutBack(Work work) {
  QK_LOGICAL_t setting, now;
  ASSERT_EQ(QK_SESSION_ask_check_self_int(&setting), QK_ERROR_none);
  for (const QK_LOGICAL_t on : {QK_LOGICAL_true, QK_LOGICAL_false}) {
    SCOPED_TRACE(on);
    ASSERT_EQ(QK_SESSION_set_check_self_int(on), QK_ERROR_none);
    FailNextCall("QK_SESSION_set_check_self_int");
    work();
    ASSERT_EQ(QK_SESSION_ask_check_self_int(&now), QK_ERROR_none);
    EXPECT_EQ(now, on);
    EXPECT_EQ(QK_SESSION_set_check_self_int(on), QK_ERROR_none);
  }
  ASSERT_EQ(QK_SESSION_set_check_self_int(setting), QK_ERROR_none);
}

}  // namespace support
