#include <gmock/gmock.h>

#include "qdkernel.h"

namespace {

TEST(Session, StartsOnceWithOnePartitionAtItsInitialMark) {
  EXPECT_EQ(QK_SESSION_start(nullptr), QK_ERROR_already_started);
  QK_PARTITION_t partition = 0;
  int n_marks = 0;
  ASSERT_EQ(QK_SESSION_ask_curr_partition(&partition), QK_ERROR_none);
  ASSERT_EQ(QK_PARTITION_ask_pmarks(partition, &n_marks, nullptr), QK_ERROR_none);
  EXPECT_EQ(n_marks, 1);

  ASSERT_EQ(QK_SESSION_stop(), QK_ERROR_none);
  EXPECT_EQ(QK_SESSION_ask_curr_partition(&partition), QK_ERROR_not_started);
}

}  // namespace
