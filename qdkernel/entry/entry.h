// What every QK_ function is written with: the wrapper, argument checks and ways to hand back.
//
//   QK_ERROR_code_t QK_FACE_ask_loops(QK_FACE_t face, int* n_loops, QK_LOOP_t** loops) {
//     return Entry(__func__, [&] { HandBack(Arg<Face>(face).loops(), n_loops, loops); });
//   }
//
// A failing call must leave its outputs alone, so check the pointers first and write them last.
#pragma once

#include <cstddef>
#include <ranges>
#include <span>
#include <vector>

#include "qdkernel/geom/vector.h"
#include "qdkernel/store/error.h"
#include "qdkernel/store/function_ref.h"
#include "qdkernel/store/handle.h"
#include "qdkernel/store/memory.h"
#include "qk/errors.h"
#include "qk/types.h"

namespace qk {

// Runs one public call: records its name, opens its undo scope, and on a failure undoes it, fills
// the error record, runs the error callback and returns the code.
QK_ERROR_code_t Entry(const char* name, FunctionRef<void()> call);

// The same for a call that needs no session.
QK_ERROR_code_t SessionlessEntry(const char* name, FunctionRef<void()> call);

// For the calls that recover from a failure, or watch others: a failure is reported as usual, but
// the call is not recorded, opens no scope and is safe in a signal handler.
QK_ERROR_code_t UnrecordedEntry(const char* name, FunctionRef<void()> call);

// Runs a callback of the application, whose exceptions then leave the running call as they are.
void CallApplication(FunctionRef<void()> callback);

// The entity as a handle of type T. Refuses a null or dead tag and a wrong class.
template <class T>
T Arg(Tag tag) {
  Require(T::Accepts(store.Get(tag).kind), QK_ERROR_wrong_class, tag);
  return T(tag);
}

// The same, but null stays null.
template <class T>
T OptionalArg(Tag tag) {
  return tag == kNullTag ? T() : Arg<T>(tag);
}

// Refuses a negative count, and a null array of more than nothing.
template <class T>
std::span<const T> ArrayArg(int count, const T* items) {
  Require(count >= 0, QK_ERROR_bad_value);
  Require(count == 0 || items, QK_ERROR_null_argument);
  return {items, static_cast<std::size_t>(count)};
}

template <class T>
std::vector<T> Args(int count, const Tag* tags) {
  std::vector<T> handles;
  for (const Tag tag : ArrayArg(count, tags)) handles.push_back(Arg<T>(tag));
  return handles;
}

// What a pointer argument points at. Refuses null.
template <class T>
T& Pointee(T* pointer) {
  Require(pointer != nullptr, QK_ERROR_null_argument);
  return *pointer;
}

template <class... T>
void RequirePointers(T*... pointers) {
  Require((... && (pointers != nullptr)), QK_ERROR_null_argument);
}

template <class Options>
Options OptionsOr(const Options* options, const Options& defaults) {
  return options ? *options : defaults;
}

// Values coming in. Each refuses numbers that are not finite.
inline double FromApi(double x) {
  Require(std::isfinite(x), QK_ERROR_bad_value);
  return x;
}
inline Vec2 FromApi(const QK_UV_t& p) { return {FromApi(p.u), FromApi(p.v)}; }
inline Vec3 FromApi(const QK_VECTOR_t& p) { return {FromApi(p.x), FromApi(p.y), FromApi(p.z)}; }
inline Interval FromApi(const QK_INTERVAL_t& i) { return {FromApi(i.low), FromApi(i.high)}; }
inline UvBox FromApi(const QK_UVBOX_t& b) {
  return {{FromApi(b.u_low), FromApi(b.u_high)}, {FromApi(b.v_low), FromApi(b.v_high)}};
}
inline Box3 FromApi(const QK_BOX_t& b) {
  return {FromApi(QK_VECTOR_t{b.min_x, b.min_y, b.min_z}),
          FromApi(QK_VECTOR_t{b.max_x, b.max_y, b.max_z})};
}
inline Frame FromApi(const QK_FRAME_t& f) {
  return {FromApi(f.location), FromApi(f.axis), FromApi(f.ref_direction)};
}

// Values going out. Numbers and the interface's own records pass as they are.
template <class T>
requires(!std::derived_from<T, Entity>) const T& ToApi(const T& value) { return value; }
inline Tag ToApi(Entity entity) { return entity.tag(); }
inline QK_LOGICAL_t ToApi(bool flag) { return flag ? QK_LOGICAL_true : QK_LOGICAL_false; }
inline QK_UV_t ToApi(const Vec2& p) { return {p.u, p.v}; }
inline QK_VECTOR_t ToApi(const Vec3& p) { return {p.x, p.y, p.z}; }
inline QK_INTERVAL_t ToApi(const Interval& i) { return {i.low, i.high}; }
inline QK_UVBOX_t ToApi(const UvBox& b) { return {b.u.low, b.v.low, b.u.high, b.v.high}; }
inline QK_BOX_t ToApi(const Box3& b) {
  return {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
}
inline QK_FRAME_t ToApi(const Frame& f) { return {ToApi(f.location), ToApi(f.axis), ToApi(f.ref)}; }

// The items as an array of T for the caller; null when there are none.
template <class T, std::ranges::sized_range Items>
T* ArrayForCaller(const Items& items) {
  if (std::ranges::empty(items)) return nullptr;
  T* const array = static_cast<T*>(AllocateForCaller(std::ranges::size(items) * sizeof(T)));
  T* next = array;
  for (const auto& item : items) *next++ = ToApi(item);
  return array;
}

// Hands back one value, which the caller must want.
template <class Value, class T>
void HandBack(const Value& value, T* out) {
  Pointee(out) = ToApi(value);
}

// Hands back one value, if the caller wants it.
template <class Value, class T>
void HandBackIfWanted(const Value& value, T* out) {
  if (out) *out = ToApi(value);
}

// Hands back an array that runs parallel to a counted one, if the caller wants it.
template <std::ranges::sized_range Items, class T>
void HandBackParallel(const Items& items, T** array) {
  if (array) *array = ArrayForCaller<T>(items);
}

// Hands back a list: its length and, if the caller wants it, the array.
template <std::ranges::sized_range Items, class T>
void HandBack(const Items& items, int* count, T** array) {
  RequirePointers(count);
  HandBackParallel(items, array);
  *count = static_cast<int>(std::ranges::size(items));
}

}  // namespace qk
