// Risky steps, such as the kernel's repair and sewing calls, that may fail with the model half
// changed. Each such failure is rolled back and becomes a code.
#pragma once

#include "core/frame/callable_ref.h"

namespace qmr {

class ScopedMark;

// Runs the step in a protected frame under a mark of its own, and returns:
// - the step's own code, with nothing rolled back;
// - after a jump, the last error's code;
// - after an exception, QMR_ERROR_kernel_rte. The application's own exceptions go on instead.
// The last error is left clear. A lack of memory is not contained: it ends the whole operation.
//
//   ScopedTrackResult tracking;
//   return ProtectedCall([&] { return QK_FACE_repair(face, &options, &tracking); });
int ProtectedCall(CallableRef<int> step);

// The same under the caller's mark, which the caller then keeps or not.
int ProtectedCall(ScopedMark& mark, CallableRef<int> step);

}  // namespace qmr
