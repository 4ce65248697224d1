// The only file of the library that knows the operating system.
#include "core/frame/protected_frame.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "core/frame/errors.h"
#include "qk/session.h"

namespace qmr {
namespace {

// ---- Clean-ups ----

struct PendingCleanup {
  uint64_t serial;
  std::function<void()> action;
};

thread_local std::vector<PendingCleanup> cleanups;
thread_local uint64_t next_cleanup_serial = 0;

// Runs and forgets the newest clean-up that is wanted; false when there is none.
bool RunNewestCleanup(const auto& wanted) {
  const auto found = std::find_if(cleanups.rbegin(), cleanups.rend(), wanted);
  if (found == cleanups.rend()) return false;
  const std::function<void()> action = std::move(found->action);
  cleanups.erase(std::next(found).base());
  DropExceptions(action);
  return true;
}

void RunCleanupsJumpedOver(uint64_t first_serial) {
  const auto jumped_over = [&](const PendingCleanup& cleanup) {
    return cleanup.serial >= first_serial;
  };
  while (RunNewestCleanup(jumped_over)) {
  }
}

// ---- Frames ----

struct Jump {
  JumpTarget target;
};

enum class FrameKind { kBoundary, kProtected, kTask };

struct Frame;
thread_local Frame* innermost_frame = nullptr;
thread_local volatile sig_atomic_t in_signal_handler = false;

// The thread that runs the exported call, for a signal that is sent to the whole process.
std::atomic<bool> call_is_running = false;
std::atomic<pthread_t> calling_thread;

struct Frame {
  explicit Frame(FrameKind kind)
      : kind(kind),
        outer(innermost_frame),
        depth(kind == FrameKind::kProtected ? ProtectedDepth() + 1 : -1) {}
  ~Frame() {
    innermost_frame = outer;
    if (kind == FrameKind::kTask || outer) return;
    call_is_running = false;
    CancelAbortWatchdog();
  }

  // Only once the jump buffer is set may a handler find the frame.
  void Open() {
    innermost_frame = this;
    if (kind == FrameKind::kTask) return;
    calling_thread = pthread_self();
    call_is_running = true;
  }

  bool Takes(const Jump& jump) const {
    return jump.target == JumpTarget::kInnermostFrame || depth <= 0;
  }

  const FrameKind kind;
  Frame* const outer;
  const int depth;
  const uint64_t first_cleanup = next_cleanup_serial;
  sigjmp_buf buffer;
  std::optional<std::pair<Jump, LastErrorRecord>> dropped_jump;
};

sigjmp_buf& CurrentJumpBuffer() { return innermost_frame->buffer; }

// Apart from RunInFrame, so that none of its variables lives across sigsetjmp.
[[gnu::noinline]] bool RunCatchingJumps(Frame& frame, CallableRef<void> work) {
  try {
    frame.Open();
    work();
    if (!frame.dropped_jump) return true;
    SetLastErrorFromKernel(frame.dropped_jump->second);
    throw frame.dropped_jump->first;
  } catch (const Jump& jump) {
    if (!frame.Takes(jump)) throw;
    return false;
  }
}

void RecoverFromSignal(Frame& frame) {
  in_signal_handler = false;
  innermost_frame = &frame;
  if (frame.kind == FrameKind::kTask) return RunCleanupsJumpedOver(frame.first_cleanup);
  const LastErrorRecord reason = PeekLastError();
  RunCleanupsJumpedOver(frame.first_cleanup);
  SetLastErrorFromKernel(reason);
}

bool RunInFrame(FrameKind kind, CallableRef<void> work) {
  Frame frame(kind);
  // The handlers block no signal, so there is no mask to save.
  if (sigsetjmp(frame.buffer, 0) == 0) return RunCatchingJumps(frame, work);
  RecoverFromSignal(frame);
  return false;
}

// ---- Aborts ----

constexpr time_t kWatchdogSeconds = 5;
constexpr int kMaxHandlerRenewals = 10;

std::optional<timer_t> watchdog;
int abort_signals_handled = 0;

// The timer comes back as a SIGABRT, so the library takes no further signal from the application.
void ArmAbortWatchdog() {
  if (watchdog) return;
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGABRT;
  event._sigev_un._tid = gettid();
  timer_t timer;
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return;
  watchdog = timer;
  const itimerspec once{.it_interval = {}, .it_value = {.tv_sec = kWatchdogSeconds, .tv_nsec = 0}};
  timer_settime(timer, 0, &once, nullptr);
}

bool IsInKernel() {
  QK_LOGICAL_t in_kernel = QK_LOGICAL_true;
  QK_THREAD_is_in_kernel(&in_kernel);
  return in_kernel;
}

// Returns only when the kernel has promised to unwind its call and to run the abort entry.
void AbortKernelOperation(int reason) {
  const bool interrupt = reason == QK_abort_interrupt;
  if (!IsInKernel()) {
    interrupt ? SetLastError(QK_ERROR_aborted, QMR_ERROR_mild)
              : SetLastError(QMR_ERROR_run_time_error, QMR_ERROR_fatal);
    JumpToProtectedFrame();
  }
  if (interrupt) ArmAbortWatchdog();
  if (QK_SESSION_abort(reason) == QK_ERROR_abort_accepted) return;
  QK_THREAD_tidy();
  SetLastError(QK_ERROR_unrecoverable, QMR_ERROR_fatal);
  JumpToProtectedFrame();
}

void AbortWatchdog() {
  CancelAbortWatchdog();
  AbortKernelOperation(QK_abort_fault);
}

// ---- Signals ----

constexpr int kSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr int kAnyCause = 0;

struct FaultText {
  int signal;
  int cause;
  const char* text;
};

// The first row that fits is taken.
constexpr FaultText kFaultTexts[] = {
    {SIGSEGV, kAnyCause, "sigsegv:memory access violation"},
    {SIGBUS, BUS_ADRALN, "The thread read or wrote misaligned data. "},
    {SIGBUS, kAnyCause, "The thread used a page that could not be loaded. "},
    {SIGILL, ILL_PRVOPC, "The thread ran an instruction that is not allowed in the current mode. "},
    {SIGILL, kAnyCause, "The thread ran an invalid instruction. "},
    {SIGFPE, FPE_INTDIV, "The thread divided an integer by zero. "},
    {SIGFPE, FPE_INTOVF, "An integer operation carried out of the most significant bit. "},
    {SIGFPE, FPE_FLTDIV, "The thread divided a floating-point value by zero. "},
    {SIGFPE, FPE_FLTOVF, "The exponent of a floating-point result is too large. "},
    {SIGFPE, FPE_FLTUND, "The exponent of a floating-point result is too small. "},
    {SIGFPE, FPE_FLTRES, "A floating-point result cannot be represented exactly. "},
    {SIGFPE, FPE_FLTSUB, "The thread used an array element that is out of bounds. "},
    {SIGFPE, kAnyCause, "A floating-point operation was invalid. "},
};

bool IsStackOverflow(const siginfo_t& info) {
  constexpr uintptr_t kGuardGap = 1 << 20;
  rlimit stack{};
  if (info.si_signo != SIGSEGV || info.si_code <= 0 || getrlimit(RLIMIT_STACK, &stack) != 0)
    return false;
  const auto top = reinterpret_cast<uintptr_t>(innermost_frame);
  const auto address = reinterpret_cast<uintptr_t>(info.si_addr);
  return address < top && top - address < stack.rlim_cur + kGuardGap;
}

const char* DescribeFault(const siginfo_t& info) {
  if (IsStackOverflow(info)) return "stack overflow";
  return std::ranges::find_if(kFaultTexts,
                              [&](const FaultText& row) {
                                return row.signal == info.si_signo &&
                                       (row.cause == kAnyCause || row.cause == info.si_code);
                              })
      ->text;
}

// Written past the buffer of stdout, whose lock the interrupted code may hold. Every fault reaches
// the library as a signal, so the code printed is the signal's number: 6 for SIGABRT, 11 for a
// bad memory access.
void PrintSignalMessage(int signal, const char* description) {
  const char* function = "QMR Function";
  if (innermost_frame->kind != FrameKind::kTask && IsInKernel()) {
    QK_THREAD_ask_function(QK_THREAD_current, &function);
  }
  char message[256];
  const int length = std::snprintf(message, sizeof message, "\nSignal caught %d : %s in %s \n",
                                   signal, description, function);
  [[maybe_unused]] const ssize_t written =
      write(STDOUT_FILENO, message, std::min<size_t>(length, sizeof message - 1));
}

bool WasRaisedByThisThread(const siginfo_t& info) {
  return info.si_code == SI_TKILL && info.si_pid == getpid();
}

void AbortSignalHandler(const siginfo_t& info) {
  if (info.si_code == SI_TIMER) return AbortWatchdog();
  if (abort_signals_handled++ >= kMaxHandlerRenewals) signal(SIGABRT, SIG_DFL);
  PrintSignalMessage(SIGABRT, "SIGABRT received");
  AbortKernelOperation(QK_abort_interrupt);
  // To return into abort() would end the process, so there is no waiting for the kernel.
  if (WasRaisedByThisThread(info)) AbortWatchdog();
}

// The counterpart of a structured-exception translator.
void SeTranslator(const siginfo_t& info) {
  // Only a floating-point fault leaves the unit in a state to be reset; a SIGFPE also reports
  // integer faults and subscripts out of range.
  const bool floating_fault = info.si_code != FPE_INTDIV && info.si_code != FPE_INTOVF &&
                              info.si_code != FPE_FLTSUB;
  if (info.si_signo == SIGFPE && floating_fault) std::fesetenv(FE_DFL_ENV);
  PrintSignalMessage(info.si_signo, DescribeFault(info));
  if (innermost_frame->kind == FrameKind::kTask) JumpToProtectedFrame();
  AbortKernelOperation(QK_abort_fault);
}

// Lets the handlers run when the thread's own stack has overflowed.
class AlternateStack {
 public:
  AlternateStack() {
    constexpr size_t kSize = 256 << 10;
    thread_local const std::unique_ptr<char[]> memory(new char[kSize]);
    const stack_t stack{.ss_sp = memory.get(), .ss_flags = 0, .ss_size = kSize};
    installed_ = sigaltstack(&stack, &previous_) == 0;
  }
  ~AlternateStack() {
    if (installed_) sigaltstack(&previous_, nullptr);
  }

 private:
  stack_t previous_{};
  bool installed_;
};

const SignalGuard::Saved* application_signals = nullptr;

}  // namespace

struct SignalGuard::Saved {
  AlternateStack stack;
  struct sigaction actions[std::size(kSignals)];
};

namespace {

void HandToApplication(int number, siginfo_t* info, void* context) {
  const struct sigaction& action =
      application_signals->actions[std::ranges::find(kSignals, number) - kSignals];
  if (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN) {
    if (action.sa_handler == SIG_IGN && number == SIGABRT) return;
    signal(number, SIG_DFL);
    raise(number);
  } else if (action.sa_flags & SA_SIGINFO) {
    action.sa_sigaction(number, info, context);
  } else {
    action.sa_handler(number);
  }
}

void OnSignal(int number, siginfo_t* info, void* context) {
  const bool in_call = innermost_frame && innermost_frame->kind != FrameKind::kTask;
  if (number == SIGABRT && !in_call && call_is_running && !WasRaisedByThisThread(*info)) {
    pthread_sigqueue(calling_thread, SIGABRT, {});
  } else if (in_signal_handler || !(in_call || (innermost_frame && number != SIGABRT))) {
    HandToApplication(number, info, context);
  } else {
    in_signal_handler = true;
    number == SIGABRT ? AbortSignalHandler(*info) : SeTranslator(*info);
    in_signal_handler = false;
  }
}

}  // namespace

SignalGuard::SignalGuard() : saved_(std::make_unique<Saved>()) {
  if (!application_signals) application_signals = saved_.get();
  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER | SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i)
    sigaction(kSignals[i], &action, &saved_->actions[i]);
}

SignalGuard::~SignalGuard() {
  const bool outermost = application_signals == saved_.get();
  if (outermost) CancelAbortWatchdog();
  for (size_t i = 0; i < std::size(kSignals); ++i)
    sigaction(kSignals[i], &saved_->actions[i], nullptr);
  if (outermost) application_signals = nullptr;
}

void CancelAbortWatchdog() {
  if (watchdog) timer_delete(*std::exchange(watchdog, std::nullopt));
}

bool RunInProtectedFrame(CallableRef<void> work) {
  if (ProtectedDepth() + 1 >= kMaxProtectedFrames) {
    SetLastError(QMR_ERROR_fatal_error, QMR_ERROR_fatal);
    JumpToProtectedFrame();
  }
  return RunInFrame(FrameKind::kProtected, work);
}

int ProtectedDepth() { return innermost_frame ? innermost_frame->depth : -1; }

bool RunAtBoundary(CallableRef<void> work) { return RunInFrame(FrameKind::kBoundary, work); }

bool CanJump() { return innermost_frame != nullptr; }

bool RunContainedTask(CallableRef<void> task) {
  const AlternateStack stack;
  try {
    return RunInFrame(FrameKind::kTask, task);
  } catch (...) {
    RethrowIfJump();
    return false;
  }
}

void JumpToProtectedFrame(JumpTarget target) {
  if (in_signal_handler) siglongjmp(CurrentJumpBuffer(), 1);
  throw Jump{target};
}

void RethrowIfJump() {
  try {
    throw;
  } catch (const Jump&) {
    throw;
  } catch (...) {
  }
}

void RethrowIfJumpOrClientException() {
  try {
    throw;
  } catch (const CClientEndogenousException&) {
    QK_THREAD_tidy();
    throw;
  } catch (...) {
    RethrowIfJump();
  }
}

void DropExceptions(CallableRef<void> work) noexcept {
  try {
    work();
  } catch (const Jump& jump) {
    if (ProtectedDepth() >= 0) innermost_frame->dropped_jump = {jump, PeekLastError()};
  } catch (...) {
  }
}

bool Insist(CallableRef<int> call) noexcept {
  const auto succeeds = [&] {
    int code = kFailed;
    DropExceptions([&] { code = call(); });
    return code == QK_ERROR_none;
  };
  if (succeeds()) return true;
  return succeeds();
}

Cleanup::Cleanup(std::function<void()> action) : serial_(next_cleanup_serial++) {
  cleanups.push_back({serial_, std::move(action)});
}

Cleanup::~Cleanup() {
  RunNewestCleanup([&](const PendingCleanup& cleanup) { return cleanup.serial == serial_; });
}

}  // namespace qmr
