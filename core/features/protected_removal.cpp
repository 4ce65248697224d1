/*
 * Turns a remover's kFailed into an exception inside the protected frame, so that it is handled
 * like a thrown failure; other results come back as codes.
 */
#include "core/features/protected_removal.h"

#include "core/frame/errors.h"
#include "core/frame/rollback.h"
#include "core/kernel/protected_call.h"

namespace qmr {

int ProtectedRemoval(CallableRef<int> remove) {
  ScopedMark mark;
  int code = ProtectedCall(mark, [&] {
    const int result = remove();
    if (result == kFailed) throw CQDSeriousErrorException(kFailed);
    return result;
  });
  mark.Keep();
  return code;
}

}  // namespace qmr
