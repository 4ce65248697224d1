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

// An entity's lists sit in place while they are few and short, and move out and back as they grow
// and shrink; through any of that, each role's list holds what a set would.
TEST(WaysBack, HoldsEachRolesSourcesInTagOrderInPlaceAndSpilled) {
  const Role roles[] = {Role::kEdgeStart, Role::kEdgeEnd, Role::kAttribOwner};
  for (const int span : {4, 40}) {
    WaysBack ways;
    std::set<Tag> expected[3];
    std::mt19937 random(11);
    for (int step = 0; step < 4000; ++step) {
      const int role = static_cast<int>(random() % (step % 1000 < 500 ? 2 : 3));
      const Tag source = static_cast<Tag>(1 + random() % span);
      if (random() % 2 && !expected[role].contains(source)) {
        ways.Add(roles[role], source);
        expected[role].insert(source);
      } else {
        ways.Remove(roles[role], source);
        expected[role].erase(source);
      }
      for (int each = 0; each < 3; ++each) {
        ASSERT_THAT(ways.Sources(roles[each]), testing::ElementsAreArray(expected[each]))
            << span << " " << step;
      }
    }
    WaysBack moved = std::move(ways);
    EXPECT_THAT(moved.Sources(roles[0]), testing::ElementsAreArray(expected[0]));
  }
}

}  // namespace
}  // namespace qk
