// What every ToQKApi wrapper does alike, written once.
//
// A wrapper returns the kernel's code and hands its results back through references. It presets
// them (tags 0, classes QK_CLASS_null, flags false, numbers 0, containers empty) unless its comment
// says otherwise, and they stay so on failure. A null tag where a live entity is needed gives
// QMR_ERROR_unsuitable_entity without a kernel call. No wrapper throws of itself.
//
//   int AskSurf(Tag face, Tag& surf) { return AskValue(surf, QK_FACE_ask_surf, face); }
//   int AskFaces(Tag edge, std::vector<Tag>& faces) { return AskList(faces, QK_EDGE_ask_faces,
//   edge); }
//
// The helpers call `call` with the arguments given and then with the outputs. A first argument that
// is an int is taken for the entity asked about; a call that begins with a count goes in a lambda.
#pragma once

#include <concepts>
#include <optional>
#include <type_traits>

#include "core/frame/errors.h"
#include "core/frame/protected_frame.h"
#include "core/kernel/memory.h"
#include "core/math/tag.h"
#include "qk/classes.h"
#include "qk/session.h"

namespace qmr {

// Only the value 1 of a kernel logical counts as true.
constexpr bool IsTrue(QK_LOGICAL_t logical) { return logical == QK_LOGICAL_true; }

namespace detail {

// The type in which the kernel returns a T.
template <class T>
struct KernelTwin : std::type_identity<T> {};
template <class T>
requires requires { typename T::KernelRecord; }
struct KernelTwin<T> : std::type_identity<typename T::KernelRecord> {};

constexpr bool SubjectIsNull() { return false; }
template <class First>
constexpr bool SubjectIsNull(const First& first, const auto&...) {
  if constexpr (std::same_as<First, Tag>) return first == kNullTag;
  return false;
}

}  // namespace detail

// A call without outputs, or one whose outputs are among the arguments.
int CallOn(const auto& call, const auto&... arguments) {
  return detail::SubjectIsNull(arguments...) ? QMR_ERROR_unsuitable_entity : call(arguments...);
}

// One output, which keeps the caller's value on failure. The records of core/math will do.
template <class T>
int AskValueUnset(T& value, const auto& call, const auto&... arguments) {
  typename detail::KernelTwin<T>::type answer = value;
  const int code = CallOn(call, arguments..., &answer);
  if (code == QK_ERROR_none) value = answer;
  return code;
}

template <class T>
int AskValueOr(T& value, std::type_identity_t<T> preset, const auto& call,
               const auto&... arguments) {
  value = preset;
  return AskValueUnset(value, call, arguments...);
}

template <class T>
int AskValue(T& value, const auto& call, const auto&... arguments) {
  return AskValueOr(value, T{}, call, arguments...);
}

int AskFlag(bool& flag, const auto& call, const auto&... arguments) {
  QK_LOGICAL_t logical;
  const int code = AskValue(logical, call, arguments...);
  flag = IsTrue(logical);
  return code;
}

// Whether the inquiry succeeds and answers true.
bool Holds(const auto& call, const auto&... arguments) {
  bool flag;
  AskFlag(flag, call, arguments...);
  return flag;
}

// A count and an array, added in the kernel's order to a vector, a list or a set.
template <class Container>
int AppendList(Container& items, const auto& call, const auto&... arguments) {
  KernelArray<typename detail::KernelTwin<typename Container::value_type>::type> array;
  if (int code = CallOn(call, arguments..., array.count_out(), array.out())) return code;
  if constexpr (requires { typename Container::key_type; }) {
    items.insert(array.begin(), array.end());
  } else {
    items.insert(items.end(), array.begin(), array.end());
  }
  return QK_ERROR_none;
}

int AskList(auto& items, const auto& call, const auto&... arguments) {
  items.clear();
  return AppendList(items, call, arguments...);
}

// The count of a list alone.
int AskCount(int& count, const auto& call, const auto&... arguments) {
  count = 0;
  return CallOn(call, arguments..., &count, nullptr);
}

// Takes the step for each item, up to the first that returns a code.
int ForEachUntilError(const auto& items, const auto& step) {
  for (const auto& item : items) {
    if (int code = step(item)) return code;
  }
  return QK_ERROR_none;
}

// Adds what `ask(entity, value)` gives for each entity. The values before a failure stay.
template <class Container>
int AppendEach(Container& values, const auto& entities, const auto& ask) {
  return ForEachUntilError(entities, [&](Tag entity) {
    typename Container::value_type value{};
    const int code = ask(entity, value);
    if (code == QK_ERROR_none) values.insert(values.end(), value);
    return code;
  });
}

// One of the session's switches.
struct SessionSwitch {
  int (*ask)(QK_LOGICAL_t*);
  int (*set)(QK_LOGICAL_t);
};

inline constexpr SessionSwitch kCheckArguments{QK_SESSION_ask_check_arguments,
                                               QK_SESSION_set_check_arguments};
inline constexpr SessionSwitch kCheckContinuity{QK_SESSION_ask_check_continuity,
                                                QK_SESSION_set_check_continuity};
inline constexpr SessionSwitch kCheckSelfInt{QK_SESSION_ask_check_self_int,
                                             QK_SESSION_set_check_self_int};
inline constexpr SessionSwitch kCloseKnots{QK_SESSION_ask_close_knots, QK_SESSION_set_close_knots};
inline constexpr SessionSwitch kGeneralTopology{QK_SESSION_ask_general_topology,
                                                QK_SESSION_set_general_topology};

// Holds a switch at a value for a scope. It does nothing when it is not `wanted`, when the switch
// has that value already, or when the kernel cannot say.
//
//   const ScopedSwitch unchecked(kCheckContinuity, false, skip_continuity_check);
class ScopedSwitch {
 public:
  ScopedSwitch(const SessionSwitch& which, bool on, bool wanted = true) {
    bool was_on;
    if (!wanted) return;
    code_ = AskFlag(was_on, which.ask);
    if (code_ != QK_ERROR_none || was_on == on) return;
    restore_.emplace([set = which.set, was_on] { Insist([&] { return set(was_on); }); });
    code_ = which.set(on);
  }

  // The kernel's reason, when the switch could not be asked or set.
  int code() const { return code_; }

 private:
  int code_ = QK_ERROR_none;
  std::optional<Cleanup> restore_;
};

// Reads a switch, off when the kernel cannot say, and sets it back to that when the scope ends,
// by a call even when nothing changed it.
//
//   const RestoredSwitch check(kCheckSelfInt);
//   check.Set(false);
class RestoredSwitch {
 public:
  explicit RestoredSwitch(const SessionSwitch& which)
      : set_(which.set), was_on_(ReadOrOff(which)), restore_([set = set_, on = was_on_] {
          Insist([&] { return set(on); });
        }) {}

  bool was_on() const { return was_on_; }
  int Set(bool on) const { return set_(on); }

 private:
  static bool ReadOrOff(const SessionSwitch& which) {
    bool on = false;
    AskFlag(on, which.ask);
    return on;
  }

  int (*set_)(QK_LOGICAL_t);
  bool was_on_;
  Cleanup restore_;
};

}  // namespace qmr
