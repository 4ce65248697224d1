#include "core/features/narrow/closing/short_edges.h"

#include "core/features/narrow/gash_manager.h"
#include "tests/support/flat_sheets.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;
using testing::IsEmpty;

constexpr double kShort = 5e-5;

// A unit square sheet whose bottom has an edge `kShort` long in its middle.
struct ShortEdgeSheet {
  ShortEdgeSheet()
      : sheet(MakeFlatSheet({{{0, 0}, {0.5, 0}, {0.5 + kShort, 0}, {1, 0}, {1, 1}, {0, 1}}})),
        edge(EdgeNear(sheet, {0.5 + kShort / 2, 0, 0})),
        ends(VerticesOf(edge)) {}

  Tag sheet, edge;
  Tags ends;
};

// The vertices are exact, so their balls overlap only when the floor makes them wider.
TEST(ShortEdges, AreThoseWhoseVertexBallsOverlapWithTheFloor) {
  const ShortEdgeSheet model;
  const ScopedOperation operation;
  NarrowFeature feature(kLatestVersion);
  GashManager manager(1e-3, {}, kLatestVersion);
  const Closing closing{feature, manager, kNullTag, 1e-3};
  for (const auto& [floor, is_short] :
       {std::pair{0.0, false}, {kShort / 4, false}, {kShort, true}}) {
    SCOPED_TRACE(floor);
    EXPECT_EQ(IsEdgeShort(closing, model.edge, floor), is_short);
  }
  EXPECT_EQ(IsEdgeShort(closing, kNullTag, kShort), std::nullopt);
}

// The end vertex stays, at the centre of the ends of the edges at both vertices, which here is the
// middle of the edge; unless the ball about them would be wider than the tolerance.
TEST(ShortEdges, CollapseIntoTheirEndVertexWithinTheTolerance) {
  for (const auto& [tolerance, collapses] : {std::pair{1e-3, true}, {kShort / 4, false}}) {
    SCOPED_TRACE(tolerance);
    const ShortEdgeSheet model;
    const ScopedOperation operation;
    EXPECT_EQ(CollapseShortEdge(model.edge, /*use_sphere=*/true, tolerance, kLatestVersion),
              collapses);
    if (!collapses) continue;
    EXPECT_FALSE(IsAlive(model.edge));
    EXPECT_FALSE(IsAlive(model.ends[0]));
    ASSERT_TRUE(IsAlive(model.ends[1]));
    const QK_VECTOR_t position = PositionOf(model.ends[1]);
    EXPECT_NEAR(position.x, 0.5 + kShort / 2, 1e-9);
    EXPECT_NEAR(position.y, 0, 1e-9);
    EXPECT_LE(PrecisionOf(model.ends[1]), tolerance);
    EXPECT_THAT(FaultsOf(model.sheet), IsEmpty());
  }
}

}  // namespace
}  // namespace qmr
