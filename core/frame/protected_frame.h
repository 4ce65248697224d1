// Protected frames: where the library lands when a call cannot go on.
//
// A fatal kernel error, a lack of memory, an abort or a processor fault records itself as the last
// error and jumps to the innermost frame. From a kernel callback the jump is a private exception,
// so guards unwind as usual. From a signal handler it is a true jump that runs no destructors:
// what must be put right even then is held by a Cleanup.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/frame/callable_ref.h"

namespace qmr {

inline constexpr int kMaxProtectedFrames = 6;

// Returns false when a jump ended the work; the reason is then the last error. Exceptions pass.
// One frame too many ends the enclosing one with QMR_ERROR_fatal_error.
[[nodiscard]] bool RunInProtectedFrame(CallableRef<void> work);

// 0 in the outermost frame, -1 outside any.
int ProtectedDepth();

// The same round the whole of an exported call. It takes the jumps that find no protected frame
// open, and does not count as one.
[[nodiscard]] bool RunAtBoundary(CallableRef<void> work);

// Whether this thread has anywhere to jump to.
bool CanJump();

// For a thread of the library's own, which never calls the kernel. Returns false when the task
// faulted or threw. Neither touches the last error or another thread's frames.
[[nodiscard]] bool RunContainedTask(CallableRef<void> task);

enum class JumpTarget { kInnermostFrame, kOutermostFrame };

// Record the last error first.
[[noreturn]] void JumpToProtectedFrame(JumpTarget target = JumpTarget::kInnermostFrame);

// Every `catch (...)` that does not rethrow begins with one of these, so that no jump is lost.
// The second also lets the application's own exceptions pass, with the kernel tidied.
void RethrowIfJump();
void RethrowIfJumpOrClientException();

// For destructors. A jump that is dropped here ends the innermost frame when its work returns.
void DropExceptions(CallableRef<void> work) noexcept;

// For a kernel call that puts the session back as the application had it. A call that fails has
// changed nothing, and its cause (a lack of memory, an abort) may have passed, so it gets a second
// try. Returns whether it succeeded; exceptions are dropped.
bool Insist(CallableRef<int> call) noexcept;

// An action that runs when its scope ends, or when a signal handler jumps over that scope. By then
// the stack is gone, so the action must capture by value. What it throws is dropped.
class Cleanup {
 public:
  explicit Cleanup(std::function<void()> action);
  Cleanup(const Cleanup&) = delete;
  Cleanup& operator=(const Cleanup&) = delete;
  ~Cleanup();

 private:
  uint64_t serial_;
};

// While one lives, SIGABRT and processor faults end in a protected frame. On a thread that has none
// they go to the application's handlers.
class SignalGuard {
 public:
  SignalGuard();
  ~SignalGuard();

  struct Saved;

 private:
  std::unique_ptr<Saved> saved_;
};

// The kernel has answered an abort, so the timer that would insist on it is not needed.
void CancelAbortWatchdog();

}  // namespace qmr
