/*
 * Runs the tests with a listener that starts a session before each one and afterwards clears
 * injected faults and error callbacks and stops the session, so that none of these reaches the
 * next test.
 */
#include <gmock/gmock.h>

#include "qk/debug.h"
#include "qk/session.h"
#include "qk/thread.h"

namespace {

int CountBlocks() {
  QK_DEBUG_counts_t counts{};
  QK_DEBUG_ask_counts(&counts);
  return counts.n_blocks;
}

// Gives each test a session of its own, and fails one that leaves kernel arrays unfreed.
class SessionPerTest : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    blocks_before_ = CountBlocks();
    QK_SESSION_start(nullptr);
  }

  void OnTestEnd(const testing::TestInfo& test) override {
    QK_DEBUG_inject_fault(nullptr);
    QK_THREAD_tidy();
    QK_THREAD_register_error_cbs(nullptr);
    QK_SESSION_stop();
    // A failed or skipped test may have returned before freeing its arrays, so only a passed one
    // is checked.
    if (test.result()->Passed()) {
      EXPECT_LE(CountBlocks(), blocks_before_) << "kernel arrays were not freed";
    }
  }

  int blocks_before_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new SessionPerTest);
  return RUN_ALL_TESTS();
}
