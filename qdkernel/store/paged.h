#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace qk {

// An array that grows at its end in pages of a fixed size, so that what it holds never moves and
// its memory follows its size, where a vector that doubles may hold twice what it needs.
template <class T>
class Paged {
 public:
  std::size_t size() const { return size_; }

  T& operator[](std::size_t index) { return pages_[index >> kShift][index & kMask]; }
  const T& operator[](std::size_t index) const { return pages_[index >> kShift][index & kMask]; }

  void push_back(T value) {
    if ((size_ & kMask) == 0) pages_.push_back(std::make_unique<T[]>(kPageSize));
    (*this)[size_++] = std::move(value);
  }

 private:
  static constexpr std::size_t kShift = 12;
  static constexpr std::size_t kPageSize = std::size_t{1} << kShift;
  static constexpr std::size_t kMask = kPageSize - 1;

  std::vector<std::unique_ptr<T[]>> pages_;
  std::size_t size_ = 0;
};

}  // namespace qk
