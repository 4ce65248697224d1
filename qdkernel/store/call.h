// The state of the calls in progress, and the callbacks through which they end badly. It outlives
// the session.
#pragma once

#include <csignal>
#include <string_view>

#include "qk/session.h"
#include "qk/thread.h"

namespace qk {

// What PollAbort throws.
struct Aborted {};

struct Calls {
  // Signal handlers use these two.
  const char* volatile running = nullptr;  // the innermost public call
  volatile std::sig_atomic_t abort_requested = 0;

  long serial = 0;    // of the outermost call
  long tidyings = 0;  // tells a call whether it has been given up while it ran
  int open_chains = 0;

  QK_ERROR_sf_t last_error{};
  QK_ERROR_handler_t error_handler = nullptr;
  QK_SESSION_abort_f_t abort_entry = nullptr;
  QK_SESSION_frustrum_t frustrum{};
};

extern Calls calls;

// Undoes all the calls in progress, which will not be returned to.
void AbandonCalls();

// Fills a name field of a record, cutting the name to fit.
void CopyName(std::string_view name, char (&field)[QK_NAME_SIZE]);

}  // namespace qk
