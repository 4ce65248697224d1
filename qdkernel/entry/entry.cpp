#include "qdkernel/entry/entry.h"

#include <exception>
#include <new>
#include <optional>

#include "qdkernel/entry/injection.h"
#include "qdkernel/store/call.h"
#include "qdkernel/store/error_names.h"
#include "qdkernel/store/session.h"

namespace qk {
namespace {

// Carries an exception of the application past the handlers for the kernel's own.
struct FromApplication {
  std::exception_ptr exception;
};

// One call in progress. Unless it is kept, its changes and its allocations go when it ends.
class RunningCall {
 public:
  explicit RunningCall(const char* name) {
    if (!outer_) ++calls.serial;
    calls.running = name;
  }
  ~RunningCall() {
    FreeFreshBlocksFrom(first_block_);
    calls.running = tidyings_ == calls.tidyings ? outer_ : nullptr;
  }

  void Keep() {
    transaction_.Keep();
    KeepFreshBlocksFrom(first_block_);
  }

 private:
  const char* const outer_ = calls.running;
  const long tidyings_ = calls.tidyings;
  const std::size_t first_block_ = CountFreshBlocks();
  Transaction transaction_;
};

constexpr Failure kAborted{QK_ERROR_aborted, Severity::kSerious};

std::optional<Failure> Attempt(FunctionRef<void()> call) {
  try {
    call();
    return std::nullopt;
  } catch (const Failure& failure) {
    return failure;
  } catch (const Aborted&) {
    return kAborted;
  } catch (const FromApplication& carrier) {
    std::rethrow_exception(carrier.exception);
  } catch (const std::bad_alloc&) {
    return Failure{QK_ERROR_out_of_memory, Severity::kSerious};
  } catch (const std::exception&) {
    return Failure{QK_ERROR_internal};
  }
}

// The callbacks may jump out, so nothing that has a destructor is alive here or in the callers.
QK_ERROR_code_t Announce(const char* name, const Failure& failure) {
  QK_ERROR_sf_t error{.code = failure.code,
                      .severity = static_cast<int>(failure.severity),
                      .line = failure.line,
                      .entity = failure.entity};
  CopyName(name, error.function);
  CopyName(ErrorName(failure.code), error.code_token);
  CopyName(failure.detail, error.detail);
  calls.last_error = error;
  if (calls.error_handler) calls.error_handler(&error);
  return failure.code;
}

}  // namespace

QK_ERROR_code_t SessionlessEntry(const char* name, FunctionRef<void()> call) {
  std::optional<Failure> failure = Attempt([&] {
    RunningCall running(name);
    injection.Visit(name);
    call();
    PollAbort();
    running.Keep();
  });
  // An accepted abort is honoured even if the call failed or ended before it looked.
  if (calls.abort_requested) {
    calls.abort_requested = 0;
    failure = kAborted;
    if (calls.abort_entry) calls.abort_entry();
  }
  return failure ? Announce(name, *failure) : QK_ERROR_none;
}

QK_ERROR_code_t Entry(const char* name, FunctionRef<void()> call) {
  return SessionlessEntry(name, [&] {
    Require(session.started, QK_ERROR_not_started);
    call();
  });
}

QK_ERROR_code_t UnrecordedEntry(const char* name, FunctionRef<void()> call) {
  const std::optional<Failure> failure = Attempt(call);
  return failure ? Announce(name, *failure) : QK_ERROR_none;
}

void CallApplication(FunctionRef<void()> callback) {
  try {
    callback();
  } catch (...) {
    throw FromApplication{std::current_exception()};
  }
}

}  // namespace qk
