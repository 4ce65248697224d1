#include "qdkernel/store/record_pool.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace qk {
namespace {

// Blocks of every size, in lists and beyond them, never overlap and keep what is written to them
// while others of their size and of other sizes come and go.
TEST(RecordPool, GivesBlocksThatNeverOverlapThroughReuse) {
  struct Held {
    unsigned char* block;
    std::size_t bytes;
    unsigned char fill;
  };
  std::vector<Held> held;
  std::mt19937 random(3);
  for (int step = 0; step < 20000; ++step) {
    if (held.empty() || random() % 3 != 0) {
      const std::size_t bytes = 8 + random() % 300;
      const auto fill = static_cast<unsigned char>(step);
      auto* const block = static_cast<unsigned char*>(AllocateRecord(bytes));
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(double), 0u);
      std::memset(block, fill, bytes);
      held.push_back({block, bytes, fill});
      continue;
    }
    const std::size_t which = random() % held.size();
    const Held gone = held[which];
    for (std::size_t i = 0; i < gone.bytes; ++i) ASSERT_EQ(gone.block[i], gone.fill) << step;
    FreeRecord(gone.block, gone.bytes);
    held[which] = held.back();
    held.pop_back();
  }
  for (const Held& left : held) {
    for (std::size_t i = 0; i < left.bytes; ++i) ASSERT_EQ(left.block[i], left.fill);
    FreeRecord(left.block, left.bytes);
  }
}

}  // namespace
}  // namespace qk
