/*
 * Hands out zeroed blocks to the caller and tracks them in two lists. A block is live until it is
 * freed, and fresh until its call either keeps it or takes it back.
 */
#include "qdkernel/store/memory.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <vector>

#include "qdkernel/store/error.h"
#include "qk/errors.h"

namespace qk {
namespace {

struct Blocks {
  std::unordered_map<const void*, std::shared_ptr<const void>> live;
  std::vector<void*> fresh;
};

// Never destroyed, since callers may free blocks from their own static destructors.
Blocks& TheBlocks() {
  static Blocks& blocks = *new Blocks;
  return blocks;
}

bool FreeIfLive(const void* block) {
  // An unknown or already freed block is not in the map, so it never reaches `free`. Erasing also
  // lets go of the data kept with the block.
  if (TheBlocks().live.erase(block) == 0) return false;
  std::free(const_cast<void*>(block));
  return true;
}

}  // namespace

void* AllocateForCaller(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  Blocks& blocks = TheBlocks();
  // The slot comes first, so that a failure to grow the list cannot leak a block. If `calloc`
  // fails, the null left here is skipped later.
  void*& block = blocks.fresh.emplace_back();
  block = std::calloc(1, bytes);
  if (!block) throw std::bad_alloc();
  blocks.live.emplace(block, nullptr);
  return block;
}

void KeepWithBlock(void* block, std::shared_ptr<const void> data) {
  // Throws if the block is not live.
  TheBlocks().live.at(block) = std::move(data);
}

void FreeBlock(const void* block) { Require(!block || FreeIfLive(block), QK_ERROR_bad_value); }

int CountLiveBlocks() { return static_cast<int>(TheBlocks().live.size()); }

std::size_t CountFreshBlocks() { return TheBlocks().fresh.size(); }

void KeepFreshBlocksFrom(std::size_t first) {
  // Without the minimum, a larger `first` would pad the list with nulls.
  TheBlocks().fresh.resize(std::min(first, CountFreshBlocks()));
}

void FreeFreshBlocksFrom(std::size_t first) {
  for (std::vector<void*>& fresh = TheBlocks().fresh; fresh.size() > first; fresh.pop_back()) {
    FreeIfLive(fresh.back());
  }
}

}  // namespace qk
