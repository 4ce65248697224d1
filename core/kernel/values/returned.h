// How the value-returning wrappers turn the last output of a call into their result.
#pragma once

#include "core/kernel/conventions.h"
#include "core/kernel/values.h"

namespace qmr {

// Of a ToQKApi member, whose output is a reference.
template <class T>
T OrThrow(const auto& wrapper, const auto&... arguments) {
  T value{};
  ThrowIfError(wrapper(arguments..., value));
  return value;
}

template <class T>
T OrDefault(const auto& wrapper, const auto&... arguments) {
  T value{};
  return wrapper(arguments..., value) == QK_ERROR_none ? value : T{};
}

// Of a kernel call, whose output is a pointer. The kernel itself judges a null tag.
template <class T>
T AskOrThrow(const auto& call, const auto&... arguments) {
  typename detail::KernelTwin<T>::type value{};
  ThrowIfError(call(arguments..., &value));
  return value;
}

inline QKArray<Tag> ArrayOrThrow(int (*call)(Tag, int*, Tag**), Tag entity) {
  QKArray<Tag> array;
  ThrowIfError(call(entity, array.count_out(), array.out()));
  return array;
}

}  // namespace qmr
