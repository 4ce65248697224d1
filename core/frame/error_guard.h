#pragma once

#include <optional>

#include "core/frame/protected_frame.h"
#include "qk/session.h"
#include "qk/thread.h"

namespace qmr {

// Keeps what goes wrong inside the library for as long as it lives: it takes over the kernel's
// error callback and abort entry and the signals, and keeps a reserve of memory set aside.
//
// A fatal kernel error then jumps to the innermost protected frame, and a lack of memory to the
// outermost. A serious error inside one of the kernel's repair calls is thrown as a
// CQDErrorException. Any other error is the failing call's code, as usual.
class CQDOutwardError {
 public:
  // Throws qmr_unexpected when the kernel refuses the handlers with an error.
  CQDOutwardError();
  CQDOutwardError(const CQDOutwardError&) = delete;
  CQDOutwardError& operator=(const CQDOutwardError&) = delete;
  ~CQDOutwardError();

 private:
  static QK_ERROR_code_t KernelErrorHandler(QK_ERROR_sf_t* error);
  static void FrustrumAbortEntry();

  bool InstallErrorHandlers();
  void RestoreErrorHandlers() noexcept;

  // Each is set once it has been replaced.
  std::optional<QK_ERROR_handler_t> saved_error_handler_;
  std::optional<QK_SESSION_abort_f_t> saved_abort_entry_;
  std::optional<SignalGuard> signals_;
};

}  // namespace qmr
