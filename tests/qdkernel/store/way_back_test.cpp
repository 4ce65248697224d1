#include "qdkernel/store/way_back.h"

#include <gmock/gmock.h>

#include <random>
#include <set>

namespace qk {
namespace {

// Long lists put removals off; whatever the mix of changes and reads, a list holds what a set
// would.
TEST(WayBack, HoldsItsSourcesInTagOrderThroughAnyChanges) {
  for (const int span : {10, 300, 3000}) {
    WayBack list(Role::kFinEdge);
    std::set<Tag> expected;
    std::mt19937 random(7);
    std::uniform_int_distribution<Tag> tag(1, span);
    for (int step = 0; step < 20 * span; ++step) {
      const Tag source = tag(random);
      const int what = random() % 8;
      if (what < 3 && !expected.contains(source)) {
        list.Add(source);
        expected.insert(source);
      } else if (what < 7) {
        list.Remove(source);
        expected.erase(source);
      }
      EXPECT_EQ(list.empty(), expected.empty());
      if (what == 7 || step % 97 == 0) {
        ASSERT_THAT(list.sources(), testing::ElementsAreArray(expected)) << span << " " << step;
      }
    }
    EXPECT_THAT(list.sources(), testing::ElementsAreArray(expected));
  }
}

}  // namespace
}  // namespace qk
