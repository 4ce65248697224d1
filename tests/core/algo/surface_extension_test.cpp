// Extending surfaces beyond their faces, so that tolerant edges between them can become exact.
#include "core/algo/surface/edge_shapes.h"
#include "core/algo/surface/extension.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "qk/topology.h"
#include "tests/support/builders.h"
#include "tests/support/failing_calls.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"
#include "tests/support/operation.h"
#include "tests/support/surfaces.h"

namespace qmr {
namespace {

using namespace support;
using testing::Contains;
using testing::IsEmpty;

constexpr double kShortfall = 1e-4, kPrecision = 2e-4;

// A sheet folded along x = 1, z = 0: a flat face and an upright one, each on a B-surface that stops
// `kShortfall` short of the fold. The edges that meet the fold are tolerant. Returns the fold.
Tag MakeShortFold() {
  const double near = 1 - kShortfall;
  const Tag flat = MakeSplineSurface({{{0, 0, 0}, {0, 1, 0}}, {{near, 0, 0}, {near, 1, 0}}});
  const Tag upright =
      MakeSplineSurface({{{1, 0, kShortfall}, {1, 1, kShortfall}}, {{1, 0, 1}, {1, 1, 1}}});
  BodyBuilder builder;
  const int a0 = builder.AddVertex({0, 0, 0}), a1 = builder.AddVertex({0, 1, 0});
  const int e0 = builder.AddVertex({1, 0, 0}, kPrecision),
            e1 = builder.AddVertex({1, 1, 0}, kPrecision);
  const int b0 = builder.AddVertex({1, 0, 1}), b1 = builder.AddVertex({1, 1, 1});
  builder.AddFace(flat, true, {builder.Through({a0, e0, e1, a1})});
  builder.AddFace(upright, true, {builder.Through({e1, e0, b0, b1})});
  const Tag body = builder.Build(/*solid=*/false);
  // The kernel gives each fin of a tolerant edge a curve on its own surface.
  for (Tag edge : EdgesOf(body)) {
    const Tags ends = VerticesOf(edge);
    if (PrecisionOf(ends[0]) > 0 || PrecisionOf(ends[1]) > 0) {
      EXPECT_OK(ToQKApi::Edge::SetPrecision(edge, kPrecision, false));
    }
  }
  return EdgeNear(body, {1, 0.5, 0});
}

// The fold was 2e-4 wide; extended, the surfaces meet along it.
TEST(SurfaceExtension, MakesTheFoldOfSurfacesThatStopShortExact) {
  for (int version : {kLatestVersion, Release(29, 0)}) {
    ScopedOperation operation(version);
    const Tag fold = MakeShortFold();
    const Tag body = Ask(QK_EDGE_ask_body, fold);
    ASSERT_THAT(FaultsOf(body), IsEmpty());
    std::vector<Tag> edges = {fold};
    ASSERT_TRUE(ExtendSurfacesAtTolerantEdges(edges, version));
    ASSERT_TRUE(IsAlive(fold));
    EXPECT_LE(PrecisionOf(fold), 1e-8) << version;
    EXPECT_THAT(FaultsOf(body), IsEmpty());
    EXPECT_NEAR(AreaOf(body), 2, 1e-3);
  }
}

// Without a mark to go back to, the faces are not given the extended surfaces at all; the edges
// are still tightened as far as they go on the old ones.
TEST(SurfaceExtension, ReplacesNoSurfaceWithoutAMarkForIt) {
  ScopedOperation operation;
  const Tag fold = MakeShortFold();
  const auto surfaces = [&] {
    std::vector<Tag> surfs;
    for (Tag face : FacesOf(fold)) {
      Tag surf;
      EXPECT_OK(ToQKApi::Face::AskSurf(face, surf));
      surfs.push_back(surf);
    }
    return surfs;
  };
  const std::vector<Tag> before = surfaces();
  ASSERT_EQ(before.size(), 2u);
  std::vector<Tag> edges = {fold};
  FailCallsOnceCalled("QK_PARTITION_make_pmark", "QK_PARTITION_make_pmark");
  EXPECT_TRUE(ExtendSurfacesAtTolerantEdges(edges, kLatestVersion));
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_EQ(surfaces(), before);
}

TEST(SurfaceExtension, LeavesExactEdgesAsTheyAre) {
  ScopedOperation operation;
  const Tag block = MakeBlock(0.01);
  const std::string before = TextOf(block);
  std::vector<Tag> edges = EdgesOf(block);
  ASSERT_TRUE(ExtendSurfacesAtTolerantEdges(edges, kLatestVersion));
  EXPECT_EQ(edges.size(), 12u);
  EXPECT_EQ(TextOf(block), before);
}

TEST(SurfaceExtension, ExtendsACopyOnlyWhereTheBoxPassesTheSurface) {
  ScopedOperation operation;
  const Tag surf = MakeSplineSurface({{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}});
  Tag extended = 1;
  ASSERT_TRUE(ExtendSurfToUVBox(surf, true, UVBox(0.1, 0.1, 0.9, 0.9), extended));
  EXPECT_EQ(extended, kNullTag);
  ASSERT_TRUE(ExtendSurfToUVBox(surf, true, UVBox(0, 0, 1.2, 1), extended));
  ASSERT_NE(extended, kNullTag);
  EXPECT_NE(extended, surf);
  UVBox own, grown;
  ASSERT_OK(ToQKApi::Surf::AskUVBox(surf, own));
  ASSERT_OK(ToQKApi::Surf::AskUVBox(extended, grown));
  EXPECT_EQ(own, UVBox(0, 0, 1, 1));
  EXPECT_NEAR(grown.high.u, 1.21, 1e-9);
  EXPECT_EQ(grown.low, own.low);
  EXPECT_EQ(grown.high.v, own.high.v);

  // Round a cylinder nothing is extended.
  const Tag cylinder = FacesOf(MakeCylinder(1, 1))[0];
  Tag cylinder_surf;
  ASSERT_OK(ToQKApi::Face::AskSurf(cylinder, cylinder_surf));
  ASSERT_OK(ToQKApi::Surf::AskUVBox(cylinder_surf, own));
  ASSERT_TRUE(ExtendSurfToUVBox(
      cylinder_surf, true, UVBox(own.low.u - 1, own.low.v, own.high.u + 1, own.high.v), extended));
  EXPECT_EQ(extended, kNullTag);
}

// An edge counts as moved when it leaves its old polyline, changes its length much, or is deleted
// while long.
TEST(SurfaceExtension, FindsTheEdgesThatMoved) {
  ScopedOperation operation;
  const Tag block = MakeBlock(1);
  const std::vector<Tag> edges = {EdgeNear(block, {0.5, 0, 0}), EdgeNear(block, {0, 0.5, 0}),
                                  EdgeNear(block, {0, 0, 0.5})};
  std::vector<std::vector<Vector3>> points;
  std::vector<std::vector<double>> deviations;
  ASSERT_TRUE(SampleEdgesForComparison(edges, 1e-3, points, deviations, kLatestVersion));
  ASSERT_EQ(points.size(), 3u);
  std::vector<Tag> moved = {7};
  ASSERT_TRUE(FindMovedEdges(edges, points, deviations, 1e-3, moved, kLatestVersion));
  EXPECT_THAT(moved, IsEmpty());

  // The polyline along x shifted sideways by much more than the precision, the one along y halved.
  for (Vector3& point : points[0]) point = point + Vector3(0, 0, 0.01);
  points[1].back() = Lerp(points[1].front(), points[1].back(), 0.5);
  ASSERT_TRUE(FindMovedEdges(edges, points, deviations, 1e-3, moved, kLatestVersion));
  EXPECT_EQ(moved, (std::vector<Tag>{edges[0], edges[1]}));

  // Within the allowance of twice the precision it has not moved.
  for (Vector3& point : points[0]) point = point - Vector3(0, 0, 0.01 - 1.5e-3);
  ASSERT_TRUE(FindMovedEdges(edges, points, deviations, 1e-3, moved, kLatestVersion));
  EXPECT_EQ(moved, (std::vector<Tag>{edges[1]}));
}

// The tolerant edges of real parts: none gets less accurate, no fault is added, and the shape
// stays.
TEST(SurfaceExtension, TightensTheTolerantEdgesOfRealParts) {
  ScopedOperation operation;
  SKIP_UNLESS_MODELS_IN("solids");
  for (const char* model :
       {"solids/engine-block.qx", "solids/pump-cover.qx", "solids/crank-arm.qx", "solids/bottle.qx",
        "solids/sink.qx", "solids/diode.qx", "solids/frame.qx"}) {
    const Tag body = ReceiveModel(model);
    const std::vector<int> faults = FaultsOf(body);
    const double volume = VolumeOf(body);
    std::vector<Tag> edges;
    double before = 0;
    for (Tag edge : EdgesOf(body)) {
      if (PrecisionOf(edge) <= QK_EXACT_PRECISION) continue;
      edges.push_back(edge);
      before = std::max(before, PrecisionOf(edge));
    }
    ASSERT_TRUE(ExtendSurfacesAtTolerantEdges(edges, kLatestVersion)) << model;
    double after = 0;
    for (Tag edge : edges) {
      if (IsAlive(edge)) after = std::max(after, PrecisionOf(edge));
    }
    EXPECT_LE(after, before) << model;
    const std::vector<int> left = FaultsOf(body);
    EXPECT_LE(left.size(), faults.size()) << model;
    for (int state : left) EXPECT_THAT(faults, Contains(state)) << model;
    EXPECT_NEAR(VolumeOf(body), volume, 1e-4 * std::abs(volume)) << model;
  }
}

}  // namespace
}  // namespace qmr
