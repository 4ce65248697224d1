#include "qdkernel/topol/pair_findings.h"

#include "qk/precision.h"
#include "tests/support/builders.h"
#include "tests/support/inquiries.h"

namespace support {
namespace {

void Loosen(Tag edge, double precision) {
  int count = 0;
  ASSERT_OK(QK_EDGE_set_precision_2(edge, precision, nullptr, &count, nullptr));
}

// An answer stands while both edges stay as they were, for its own key only.
TEST(PairFindings, AreFoundAgainUntilEitherEdgeChanges) {
  const Tag first = EdgesOf(MakeRectangle(1, 1))[0];
  const Tag second = EdgesOf(MakeRectangle(1, 1, {2, 0, 0}))[0];
  int asked = 0;
  const auto ask = [&](double key) {
    return qk::RememberedAnswer(qk::Edge(first), qk::Edge(second), key, [&] { return ++asked; });
  };
  EXPECT_EQ(ask(1e-5), 1);
  EXPECT_EQ(ask(1e-5), 1);
  EXPECT_EQ(ask(2e-5), 2);
  Loosen(second, 1e-5);
  EXPECT_EQ(ask(1e-5), 3);
  EXPECT_EQ(ask(2e-5), 4);
  Loosen(first, 1e-5);
  EXPECT_EQ(ask(1e-5), 5);
  EXPECT_EQ(ask(1e-5), 5);
}

}  // namespace
}  // namespace support
