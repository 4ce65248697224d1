// How a kernel call fails. The entry wrapper catches the failure, undoes the call and reports it.
#pragma once

#include "qk/types.h"

namespace qk {

enum class Severity { kMild = 1, kSerious = 2, kFatal = 3 };

struct Failure {
  QK_ERROR_code_t code;
  Severity severity = Severity::kMild;
  QK_ENTITY_t entity = QK_ENTITY_null;  // the offender, where there is one
  const char* detail = "";              // for a part file: what is wrong, and where
  int line = 0;
};

// Ends the running call with a mild error.
[[noreturn]] void Refuse(QK_ERROR_code_t code, QK_ENTITY_t entity = QK_ENTITY_null);

inline void Require(bool condition, QK_ERROR_code_t code, QK_ENTITY_t entity = QK_ENTITY_null) {
  if (!condition) Refuse(code, entity);
}

// Ends the running call if an abort has been asked for, by an exception that is not a Failure, so
// that no attempt swallows it. Long loops call this.
void PollAbort();

}  // namespace qk
