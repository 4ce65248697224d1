#pragma once

#include <concepts>
#include <type_traits>

namespace qmr {

// A piece of work handed down the stack by reference. It must not outlive the callable it names.
template <class Result>
class CallableRef {
 public:
  template <std::invocable Work>
  CallableRef(const Work& work) : work_(&work), run_(&Run<Work>) {}

  Result operator()() const { return run_(work_); }

 private:
  template <class Work>
  static Result Run(const void* work) {
    return static_cast<Result>((*static_cast<const Work*>(work))());
  }

  const void* work_;
  Result (*run_)(const void*);
};

}  // namespace qmr
