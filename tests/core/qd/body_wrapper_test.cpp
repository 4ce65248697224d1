// The checks of the body wrapper, and its merging of the vertices of short edges.
#include "core/frame/version.h"
#include "core/qd/qd_body.h"
#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/damage.h"
#include "tests/support/inquiries.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

constexpr double kShort = 2e-6;

// A block whose first edge has a short piece cut off its start; twelve edges then thirteen.
struct BlockWithShortEdge {
  Tag block = support::MakeBlock(0.01);
  Tag short_edge = support::CutShortEdge(support::EdgesOf(block)[0], kShort);
};

TEST(BodyWrapper, TheCheckEmptiesItsVectorAndTheListFormsAppend) {
  const Tag block = support::MakeBlock(0.01);
  QD_Body body(block, kLatestVersion);
  EXPECT_EQ(body.kind(), QD_Body::Kind::kSolid);
  std::vector<CheckRecord> found(2);
  body.Check(found);
  EXPECT_TRUE(found.empty());
  std::list<CheckRecord> listed(1);
  body.CheckToList(listed);
  body.CheckAltToList(listed);
  EXPECT_EQ(listed.size(), 1u);
}

struct ShortEdgeCase {
  const char* name;
  double bound;  // beyond the length of the short edge
  bool merged;
};

void PrintTo(const ShortEdgeCase& c, std::ostream* out) { *out << c.name; }

class RepairShortEdgeVertices : public testing::TestWithParam<ShortEdgeCase> {};

TEST_P(RepairShortEdgeVertices, MergesOnlyAnEdgeShorterThanTheBoundByMoreThanTheResolution) {
  const support::ScopedOperation operation;
  BlockWithShortEdge model;
  const size_t edges = support::EdgesOf(model.block).size();
  QD_Body body(model.block, kLatestVersion);
  EXPECT_TRUE(body.RepairShortEdgeVertices(kShort + GetParam().bound, 1e-5));
  EXPECT_EQ(support::EdgesOf(model.block).size(), GetParam().merged ? edges - 1 : edges);
  EXPECT_EQ(support::FaultsOf(model.block), std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(, RepairShortEdgeVertices,
                         testing::Values(ShortEdgeCase{"as_long_as_the_bound", 0, false},
                                         ShortEdgeCase{"within_the_resolution", 0.5e-8, false},
                                         ShortEdgeCase{"shorter", 1e-6, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qmr
