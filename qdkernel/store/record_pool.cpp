#include "qdkernel/store/record_pool.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

namespace qk {
namespace {

constexpr std::size_t kGrain = 8;      // the step between sizes, and the blocks' alignment
constexpr std::size_t kLargest = 256;  // the largest size kept in lists
// The bytes of a run that blocks are cut from: each run of a size doubles the last, so that a small
// model takes little.
constexpr std::size_t kFirstRun = 512;
constexpr std::size_t kLargestRun = 32768;

static_assert(kGrain >= alignof(void*) && kGrain >= alignof(double));

class Pool {
 public:
  void* Allocate(std::size_t bytes) {
    Sized& sized = sizes_[(bytes + kGrain - 1) / kGrain];
    if (FreeBlock* const free = sized.free) {
      sized.free = free->next;
      ++live_;
      return free;
    }
    const std::size_t block = (bytes + kGrain - 1) / kGrain * kGrain;
    if (sized.left < block) {
      runs_.reserve(runs_.size() + 1);
      const std::size_t run =
          std::max(block, sized.last_run ? std::min(2 * sized.last_run, kLargestRun) : kFirstRun);
      sized.next = static_cast<std::byte*>(::operator new(run));
      sized.left = sized.last_run = run;
      runs_.push_back(sized.next);
    }
    void* const made = sized.next;
    sized.next += block;
    sized.left -= block;
    ++live_;
    return made;
  }

  void Return(void* block, std::size_t bytes) {
    Sized& sized = sizes_[(bytes + kGrain - 1) / kGrain];
    sized.free = new (block) FreeBlock{sized.free};
    // With no record left, as when a session stops, the runs go back to the general allocator.
    if (--live_ == 0) Release();
  }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  struct Sized {
    FreeBlock* free = nullptr;
    std::byte* next = nullptr;
    std::size_t left = 0;
    std::size_t last_run = 0;
  };

  void Release() {
    for (std::byte* const run : runs_) ::operator delete(run);
    runs_.clear();
    sizes_ = {};
  }

  std::array<Sized, kLargest / kGrain + 1> sizes_;
  std::vector<std::byte*> runs_;
  std::size_t live_ = 0;  // blocks handed out and not returned
};

// Never destroyed, since the session's store frees its records from its own static destructor.
Pool& ThePool() {
  static Pool& pool = *new Pool;
  return pool;
}

}  // namespace

void* AllocateRecord(std::size_t bytes) {
  return bytes <= kLargest ? ThePool().Allocate(bytes) : ::operator new(bytes);
}

void FreeRecord(void* block, std::size_t bytes) {
  if (bytes <= kLargest) {
    ThePool().Return(block, bytes);
  } else {
    ::operator delete(block);
  }
}

}  // namespace qk
