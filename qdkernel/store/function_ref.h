#pragma once

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

namespace qk {

template <class Signature>
class FunctionRef;

// A callable passed down the stack by reference: no allocation, and no template in the callee.
// It must not outlive what it refers to.
template <class Result, class... Args>
class FunctionRef<Result(Args...)> {
 public:
  // The constraint keeps copies and moves of a FunctionRef from coming here.
  // NOLINTBEGIN(bugprone-forwarding-reference-overload)
  template <class F>
  requires(!std::same_as<std::remove_cvref_t<F>, FunctionRef> &&
           std::is_invocable_r_v<Result, F&, Args...>) FunctionRef(F&& f)
      : callable_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        invoke_([](void* callable, Args... args) -> Result {
          return static_cast<Result>(
              (*static_cast<std::remove_reference_t<F>*>(callable))(std::forward<Args>(args)...));
        }) {}
  // NOLINTEND(bugprone-forwarding-reference-overload)

  Result operator()(Args... args) const { return invoke_(callable_, std::forward<Args>(args)...); }

 private:
  void* callable_;
  Result (*invoke_)(void*, Args...);
};

}  // namespace qk
