/*
 * Carries out the armed fault: Visit passes a call on while strikes remain, and Strike skips other
 * functions and the calls to be let through first.
 */
#include "qdkernel/entry/injection.h"

#include <csignal>

#include "qdkernel/entry/entry.h"

namespace qk {

Injection injection;

void Injection::Arm(const QK_DEBUG_fault_t& fault) {
  fault_ = fault;
  function_ = fault.function ? fault.function : "";
  n_hits_ = 0;
}

void Injection::Strike(const char* function) {
  if (!function_.empty() && function_ != function) return;
  if (fault_.n_calls_before > 0) {
    --fault_.n_calls_before;
    return;
  }
  // A negative count is never lowered, so such a fault strikes until disarmed.
  if (fault_.n_times > 0) --fault_.n_times;
  ++n_hits_;

  // The callback may arm another fault.
  const QK_DEBUG_fault_t fault = fault_;
  if (fault.callback) CallApplication([&] { fault.callback(fault.context); });
  if (fault.signal) std::raise(fault.signal);
  PollAbort();
  if (fault.code) throw Failure{fault.code, static_cast<Severity>(fault.severity)};
}

}  // namespace qk
