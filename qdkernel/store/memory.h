// The blocks that callers hold.
#pragma once

#include <cstddef>
#include <memory>

namespace qk {

// A zeroed block for the caller to free with QK_MEMORY_free. Freed again if the call fails.
void* AllocateForCaller(std::size_t bytes);

// Keeps `data`, which the block points into, for as long as the block lives.
void KeepWithBlock(void* block, std::shared_ptr<const void> data);

// Frees a block; null is harmless. Refuses any other pointer that is not a live block.
void FreeBlock(const void* block);

// Frees an array of a result and forgets it.
template <class T>
void Release(T*& array) {
  FreeBlock(array);
  array = nullptr;
}

int CountLiveBlocks();

// The blocks allocated by the calls that are still running, oldest first.
std::size_t CountFreshBlocks();
void KeepFreshBlocksFrom(std::size_t first);
void FreeFreshBlocksFrom(std::size_t first);

}  // namespace qk
