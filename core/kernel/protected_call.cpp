/*
 * Runs a step under a rollback mark and turns jumps and stray exceptions into codes; one overload
 * supplies the mark, the other does the work.
 */
#include "core/kernel/protected_call.h"

#include "core/frame/errors.h"
#include "core/frame/protected_frame.h"
#include "core/frame/rollback.h"

namespace qmr {

int ProtectedCall(CallableRef<int> step) {
  ScopedMark mark;
  const int code = ProtectedCall(mark, step);
  // Right after failures too: any rollback due has already happened inside.
  mark.Keep();
  return code;
}

int ProtectedCall(ScopedMark& mark, CallableRef<int> step) {
  int code = QMR_ERROR_no_errors;
  const auto tidy_and_roll_back = [&] {
    QK_THREAD_tidy();
    mark.RollBack();
  };
  const bool returned = RunInProtectedFrame([&] {
    try {
      code = step();
    } catch (const CClientEndogenousException&) {
      DebugTrace(0, "Client threw an exception through Quendrite\n");
      tidy_and_roll_back();
      throw;
    } catch (...) {
      // Comes before the tidying because a jump must travel on to the protected frame, whose false
      // result leads to the rollback below.
      RethrowIfJump();
      DebugTrace(0, "QK Function threw a bad exception\n");
      tidy_and_roll_back();
      code = QMR_ERROR_kernel_rte;
    }
  });
  if (!returned) {
    // Must be read before TakeLastError clears it.
    code = LastErrorCode();
    mark.RollBack();
  }
  TakeLastError();
  return code;
}

}  // namespace qmr
