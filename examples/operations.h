// The operations of the sample application: each is one call of the library, with default options.
#pragma once

#include <chrono>
#include <optional>
#include <span>

#include "kernel.h"

namespace repair {

class Job {
 public:
  explicit Job(std::optional<double> tolerance) : tolerance_(tolerance) {}

  // The tolerance of the command line, if there was one.
  double ToleranceOr(double usual) const { return tolerance_.value_or(usual); }

  // Calls the library on the clock. Throws Error if the call fails.
  template <class Function, class... Arguments>
  void Call(Function function, Arguments... arguments) {
    const auto start = std::chrono::steady_clock::now();
    const QK_ERROR_code_t code = function(arguments...);
    spent_ += std::chrono::steady_clock::now() - start;
    Check(code);
  }

  double milliseconds() const { return spent_.count(); }

 private:
  std::optional<double> tolerance_;
  std::chrono::duration<double, std::milli> spent_{};
};

struct Operation {
  const char* name;
  const char* purpose;
  // Returns the resulting bodies, which may be the given ones.
  Tags (*run)(const Tags& bodies, Job& job);
};

std::span<const Operation> Operations();

}  // namespace repair
