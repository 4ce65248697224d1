// Memory that comes from the kernel's allocator: the arrays and results that the kernel returns,
// and the arrays that the library hands to the application.
#pragma once

#include <algorithm>
#include <ranges>
#include <span>
#include <type_traits>
#include <utility>

#include "core/frame/errors.h"
#include "core/frame/protected_frame.h"
#include "qk/track.h"

namespace qmr {

namespace ToQKApi {

int AllocMemory(size_t n_bytes, void*& block);  // Null on failure.
int FreeMemory(const void* block);              // Null is no error.

}  // namespace ToQKApi

// The size of a container, as the kernel counts.
constexpr int Count(const auto& items) { return static_cast<int>(std::size(items)); }

// A count and a pointer as a range; empty for a negative count or a null pointer.
template <class T>
constexpr std::span<T> ArrayOf(int count, T* items) {
  return {items, items && count > 0 ? static_cast<size_t>(count) : 0};
}

// Frees a block and clears the pointer to it.
template <class T>
int FreeAndClear(T*& block) {
  return ToQKApi::FreeMemory(std::exchange(block, nullptr));
}

// The releases of the kernel's results, by the shape of the record. Each stops at its first
// failure.
namespace ToQKApi {

inline int ReleaseTrackResult(QK_TOPOL_track_r_t& tracking) {
  return QK_TOPOL_track_r_f(&tracking);
}

int FreeResultArray(auto& result) {
  auto& [count, array] = result;
  return FreeAndClear(array);
}

int FreeCountedPair(auto& result) {
  auto& [count, first, second] = result;
  if (count < 1) return QK_ERROR_none;
  if (int code = FreeAndClear(first)) return code;
  return FreeAndClear(second);
}

int FreeCountedArrayRecord(auto& record) {
  auto& [leading_field, array, count] = record;
  return count < 1 ? QK_ERROR_none : FreeAndClear(array);
}

int FreeSewResults(int count, auto* problems) {
  for (auto& problem : ArrayOf(count, problems)) {
    if (int code = FreeCountedArrayRecord(problem)) return code;
  }
  return FreeMemory(problems);
}

}  // namespace ToQKApi

// Receives an array from the kernel, and frees it:
//
//   KernelArray<Tag> faces;
//   KernelArray<QK_LOGICAL_t> senses;
//   QK_SHELL_ask_oriented_faces(shell, faces.count_out(), faces.out(), senses.out());
//   for (int i = 0; i < faces.size(); ++i) Visit(faces[i], senses[i]);
template <class T>
class KernelArray {
 public:
  KernelArray() = default;
  KernelArray(KernelArray&& other) noexcept
      : count_(std::exchange(other.count_, 0)), items_(other.Release()) {}
  KernelArray& operator=(KernelArray&& other) noexcept {
    std::swap(count_, other.count_);
    std::swap(items_, other.items_);
    return *this;
  }
  ~KernelArray() { Free(); }

  // Where the kernel writes. `out` first frees what an earlier call left.
  int* count_out() { return &count_; }
  T** out() {
    Free();
    return &items_;
  }

  // Room for the kernel to write into, or to read from, filled with zeros.
  int Allocate(int count) {
    void* block = nullptr;
    if (int code = ToQKApi::AllocMemory(count * sizeof(T), block)) return code;
    *out() = static_cast<T*>(block);
    count_ = count;
    std::fill(begin(), end(), T{});
    return QK_ERROR_none;
  }

  int size() const { return items_ ? count_ : 0; }
  bool empty() const { return size() == 0; }
  T* data() const { return items_; }
  T* begin() const { return items_; }
  T* end() const { return items_ + size(); }
  T& operator[](int index) const { return items_[index]; }

  // The elements of an array whose count went to a parallel one.
  std::span<T> First(int count) const { return ArrayOf(count, items_); }

  // Makes the block the caller's.
  T* Release() { return std::exchange(items_, nullptr); }

 private:
  void Free() {
    if (items_) DropExceptions([&] { FreeAndClear(items_); });
  }

  int count_ = 0;
  T* items_ = nullptr;
};

// A result record that has a release function of its own. Pass its address to the kernel.
template <class Record, int (*kRelease)(Record*)>
struct KernelResult : Record {
  KernelResult() : Record{} {}
  KernelResult(const KernelResult&) = delete;
  KernelResult& operator=(const KernelResult&) = delete;
  ~KernelResult() {
    if (!released_) DropExceptions([&] { kRelease(this); });
  }

  // Makes the record and its arrays the caller's.
  Record Release() {
    released_ = true;
    return *this;
  }

 private:
  bool released_ = false;
};

using ScopedTrackResult = KernelResult<QK_TOPOL_track_r_t, QK_TOPOL_track_r_f>;
using ScopedLocalResult = KernelResult<QK_TOPOL_local_r_t, QK_TOPOL_local_r_f>;

// A copy of the items for the application, in a block that it will free; null when there are none.
// Throws the kernel's code, as a serious error, when there is no memory.
template <class T, std::ranges::sized_range Items>
T* CopyForCaller(const Items& items) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (std::ranges::empty(items)) return nullptr;
  void* block = nullptr;
  if (int code = ToQKApi::AllocMemory(std::ranges::size(items) * sizeof(T), block))
    throw CQDSeriousErrorException(code);
  std::copy(std::ranges::begin(items), std::ranges::end(items), static_cast<T*>(block));
  return static_cast<T*>(block);
}

// The same into a count and an array of a result.
template <class T>
void HandToCaller(const auto& items, int& count, T*& array) {
  array = CopyForCaller<T>(items);
  count = Count(items);
}

}  // namespace qmr
