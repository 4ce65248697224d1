// Before the surfaces of a body are simplified, a face between two edges that lie within the
// tolerance of each other goes.
#include <cmath>

#include "tests/ops/simplify/simplify_calls.h"
#include "tests/support/builders.h"

namespace support {
namespace {

using testing::IsEmpty;

constexpr double kSize = 0.01;

// A triangle, and along its side on the x axis a sliver under an arc that rises 2.5e-6 above it.
Tag MakeSheetWithSliver() {
  BodyBuilder builder;
  const int start = builder.AddVertex({0, 0, 0}), end = builder.AddVertex({kSize, 0, 0});
  const BodyBuilder::Loop triangle =
      builder.Through({start, end, builder.AddVertex({0, kSize, 0})});
  const QK_VECTOR_t centre{kSize / 2, 5, 0};
  const double radius = std::hypot(centre.x, centre.y);
  const int arc = builder.AddEdge(start, end, MakeCircle(FrameAt(centre), radius));
  builder.AddFace(MakePlane(FrameAt({})), true, {triangle});
  builder.AddFace(MakePlane(FrameAt({})), true,
                  {{BodyBuilder::Use(arc, true), BodyBuilder::Use(triangle[0].edge, false)}});
  return builder.Build(false);
}

TEST(BodySimplifyGeom, DeletesASliverFromASheetOnlyWithinTheTolerance) {
  const struct {
    double tolerance;
    Counts counts;
  } kCases[] = {{1e-6, {2, 4, 3}}, {1e-5, {1, 3, 3}}};
  for (const auto& [tolerance, counts] : kCases) {
    SCOPED_TRACE(tolerance);
    const Tag sheet = MakeSheetWithSliver();
    ASSERT_EQ(CountsOf(sheet), (Counts{2, 4, 3}));
    QMR_BODY_simplify_geom_o_t options = LibraryPassesOnly();
    options.tolerance = tolerance;
    SimplifyBody(sheet, options);
    EXPECT_EQ(CountsOf(sheet), counts);
    EXPECT_THAT(FaultsOf(sheet), IsEmpty());
  }
}

}  // namespace
}  // namespace support
