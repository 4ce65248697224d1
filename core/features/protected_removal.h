// The removal of one feature, as a step that the run survives.
#pragma once

#include "core/frame/callable_ref.h"

namespace qmr {

// What a remover answers when it declines a feature, and has changed nothing.
inline constexpr int kLeftAlone = 2;

// Runs `remove` under a mark and in a protected frame, and returns its code. When that is kFailed,
// or it throws, the model is rolled back and the code is QMR_ERROR_kernel_rte; after a jump it is
// the jump's. The application's own exceptions pass, with the model rolled back.
int ProtectedRemoval(CallableRef<int> remove);

}  // namespace qmr
