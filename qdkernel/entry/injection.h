// Faults that tests make happen in a chosen call; see qk/debug.h.
#pragma once

#include <string>

#include "qk/debug.h"

namespace qk {

class Injection {
 public:
  void Arm(const QK_DEBUG_fault_t& fault);
  void Disarm() { fault_.n_times = 0; }

  // Counts a call that is starting, and lets the fault happen if this is its turn.
  void Visit(const char* function) {
    ++n_calls_;
    if (fault_.n_times != 0) Strike(function);
  }

  long n_calls() const { return n_calls_; }
  int n_hits() const { return n_hits_; }

 private:
  void Strike(const char* function);

  QK_DEBUG_fault_t fault_{};
  std::string function_;  // empty: every call
  long n_calls_ = 0;
  int n_hits_ = 0;
};

extern Injection injection;

}  // namespace qk
