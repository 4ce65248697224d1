#include "core/features/chains/small_edge_chain_finder.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "tests/core/features/small_models.h"
#include "tests/support/failing_calls.h"
#include "tests/support/operation.h"

namespace qmr {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

constexpr double kTolerance = 1e-3, kSmall = 1e-4, kFitting = 1e-5;

// The edge of the unit cube along x at y = 0, z = 0.
Tag BottomFrontEdge(Tag cube) { return EdgeNear(cube, {0.5, 0, 0}); }

struct Planting {
  const char* name;
  Tag (*make)();
  std::vector<size_t> chain_sizes;  // Longest chain first.
  double edge_length = kSmall;
};

const Planting kPlantings[] = {
    {"Clean", [] { return MakeBlock(1); }, {}},
    {"SplitNearEnd",
     [] {
       const Tag cube = MakeBlock(1);
       SplitEdgeAt(BottomFrontEdge(cube), {1 - kSmall});
       return cube;
     },
     {1}},
    {"ThreeInARow",
     [] {
       const Tag cube = MakeBlock(1);
       SplitEdgeAt(BottomFrontEdge(cube), {0.5, 0.5 + kSmall, 0.5 + 2 * kSmall, 0.5 + 3 * kSmall});
       return cube;
     },
     {3}},
    {"CutCorner", [] { return MakeCubeWithCutCorner(kSmall); }, {1, 1, 1}, kSmall* M_SQRT2},
};

class FindChainsTest : public testing::TestWithParam<Planting> {
 protected:
  ScopedOperation operation_;
};

TEST_P(FindChainsTest, FindsEachRunOfSmallEdgesOnce) {
  const Tag body = GetParam().make();
  SmallEdgeChainFinder finder(body, kTolerance, kTolerance, kTolerance, kLatestVersion);
  ASSERT_TRUE(finder.FindChains());
  std::vector<double> lengths;
  const auto chains = finder.GetChains(&lengths);
  std::vector<size_t> sizes;
  for (const auto& chain : chains) sizes.push_back(chain.size());
  EXPECT_EQ(sizes, GetParam().chain_sizes);
  for (size_t i = 0; i < chains.size(); ++i)
    EXPECT_NEAR(lengths[i], chains[i].size() * GetParam().edge_length, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cubes, FindChainsTest, testing::ValuesIn(kPlantings),
                         [](const auto& info) { return info.param.name; });

TEST(FindChains, KeepsTheEdgesOfAChainInLoopOrder) {
  ScopedOperation operation;
  const Tag cube = MakeBlock(1);
  SplitEdgeAt(BottomFrontEdge(cube), {0.5, 0.5 + kSmall, 0.5 + 2 * kSmall, 0.5 + 3 * kSmall});
  SmallEdgeChainFinder finder(cube, kTolerance, kTolerance, kTolerance, kLatestVersion);
  ASSERT_TRUE(finder.FindChains());
  ASSERT_THAT(finder.chains, SizeIs(1));
  const SmallEdgeChain& chain = finder.chains[0];
  // Each edge meets the next, and the chain is carried on by the long edges at both ends.
  for (size_t i = 0; i + 1 < chain.edges.size(); ++i) {
    Tag first, second;
    ASSERT_OK(
        ToQKApi::Edge::AskCommonVertexPair(chain.edges[i], chain.edges[i + 1], first, second));
    EXPECT_NE(first, kNullTag);
  }
  const double middle = MiddleOf(chain.edges[1]).x;
  EXPECT_NEAR(middle, 0.5 + 1.5 * kSmall, 1e-9);
  EXPECT_NE(chain.neighbour_edge[0], kNullTag);
  EXPECT_NE(chain.neighbour_edge[1], kNullTag);
}

TEST(FindChains, StopsAtACornerAndAtAThirdEdge) {
  ScopedOperation operation;
  // Two small edges that meet at a right angle are two chains.
  const Tag square = MakePolygon(
      {{0, 0, 0}, {1, 0, 0}, {1, 1 - kSmall, 0}, {1, 1, 0}, {1 - kSmall, 1, 0}, {0, 1, 0}});
  SmallEdgeChainFinder finder(square, kTolerance, kTolerance, kTolerance, kLatestVersion);
  ASSERT_TRUE(finder.FindChains());
  EXPECT_THAT(finder.GetChains(), ElementsAre(SizeIs(1), SizeIs(1)));
}

TEST(FindChains, CanStopWhereALineTurnsIntoAnArc) {
  ScopedOperation operation;
  // A line, a quarter circle and a line, each running smoothly into the next.
  BodyBuilder builder;
  const int a = builder.AddVertex({0, 0, 0}), b = builder.AddVertex({1, 0, 0}),
            c = builder.AddVertex({2, 1, 0}), d = builder.AddVertex({2, 2, 0}),
            e = builder.AddVertex({0, 2, 0});
  builder.AddEdge(b, c, MakeCircle({{1, 1, 0}, {0, 0, 1}, {0, -1, 0}}, 1));
  builder.AddFace(MakePlane(FrameAt({0, 0, 0})), true, {builder.Through({a, b, c, d, e})});
  const Tag sheet = builder.Build(false);
  // Where every edge counts as small, as when faces are tidied, the run is one chain...
  SmallEdgeChainFinder smooth(sheet, 1000, 1e-8, kFitting, kLatestVersion);
  ASSERT_TRUE(smooth.FindChains());
  EXPECT_THAT(smooth.GetChains(), testing::Contains(SizeIs(3)));
  // ...unless a change of shape ends a chain, when no edge carries on into another.
  SmallEdgeChainFinder shaped(sheet, 1000, 1e-8, kFitting, kLatestVersion);
  shaped.check_shape_change = true;
  shaped.drop_lone_edges = true;
  ASSERT_TRUE(shaped.FindChains());
  EXPECT_THAT(shaped.GetChains(), IsEmpty());
}

TEST(SetChains, TakesOnlyRunsOfSmallEdgesInOrder) {
  ScopedOperation operation;
  const Tag cube = MakeBlock(1);
  SplitEdgeAt(BottomFrontEdge(cube), {0.5, 0.5 + kSmall, 0.5 + 2 * kSmall});
  SmallEdgeChainFinder found(cube, kTolerance, kTolerance, kTolerance, kLatestVersion);
  ASSERT_TRUE(found.FindChains());
  ASSERT_THAT(found.chains, SizeIs(1));
  std::vector<Tag> in_order = found.chains[0].edges;
  std::vector<Tag> long_one = {EdgeNear(cube, {0.25, 0, 0})};
  std::vector<Tag> reversed(in_order.rbegin(), in_order.rend());
  const QMR_BODY_edge_chain_r_t given[] = {{2, in_order.data(), nullptr},
                                           {1, long_one.data(), nullptr},
                                           {0, nullptr, nullptr},
                                           {2, reversed.data(), nullptr}};
  SmallEdgeChainFinder finder(cube, kTolerance, kTolerance, kTolerance, kLatestVersion);
  const std::map<int, int> index = finder.SetChains(given);
  EXPECT_EQ(index, (std::map<int, int>{{0, 0}, {3, 1}}));
  ASSERT_THAT(finder.chains, SizeIs(2));
  EXPECT_NE(finder.chains[0].neighbour_edge[0], kNullTag);
}

class RemoveChainsTest : public testing::TestWithParam<int> {
 protected:
  ScopedOperation operation_{GetParam()};
};

TEST_P(RemoveChainsTest, AbsorbsCollinearSmallEdgesIntoANeighbourThatKeepsItsLine) {
  const Tag cube = MakeBlock(1);
  SplitEdgeAt(BottomFrontEdge(cube), {0.5, 0.5 + kSmall, 0.5 + 2 * kSmall, 0.5 + 3 * kSmall});
  ASSERT_EQ(CountsOf(cube), (Counts{6, 16, 12}));
  SmallEdgeChainFinder finder(FacesOf(cube), kTolerance, kTolerance, kFitting, GetParam());
  ASSERT_TRUE(finder.FindChains());
  ASSERT_TRUE(finder.RemoveChains());
  EXPECT_THAT(finder.GetChainValidity(), ElementsAre(true));
  EXPECT_EQ(CountsOf(cube), (Counts{6, 13, 9}));
  EXPECT_THAT(FaultsOf(cube), IsEmpty());
  EXPECT_NEAR(VolumeOf(cube), 1, 1e-9);
  for (Tag edge : finder.GetResultEdges()) {
    Tag curve;
    ASSERT_OK(ToQKApi::Edge::AskCurve(edge, curve));
    EXPECT_EQ(ClassOf(curve), QK_CLASS_line);
  }
}

TEST_P(RemoveChainsTest, CollapsesASplitEndIntoItsNeighbour) {
  const Tag cube = MakeBlock(1);
  SplitEdgeAt(BottomFrontEdge(cube), {1 - kSmall});
  SmallEdgeChainFinder finder(FacesOf(cube), kTolerance, kTolerance, kFitting, GetParam());
  ASSERT_TRUE(finder.FindChains());
  ASSERT_TRUE(finder.RemoveChains());
  EXPECT_THAT(finder.GetChainValidity(), ElementsAre(true));
  EXPECT_EQ(CountsOf(cube), (Counts{6, 12, 8}));
  EXPECT_THAT(FaultsOf(cube), IsEmpty());
}

TEST(RemoveChains, RemovesManyChainsThroughTheBoxTree) {
  ScopedOperation operation;
  // Each edge of the grid loses a small piece at its start: more chains than are compared
  // pairwise, some meeting at the grid's vertices and the others alone.
  const Tag grid = MakeGridSheet(6, 6, 1);
  const Counts before = CountsOf(grid);
  for (Tag edge : EdgesOf(grid)) SplitEdgeAt(edge, {kSmall});
  SmallEdgeChainFinder finder(FacesOf(grid), kTolerance, kTolerance, kFitting, kLatestVersion);
  ASSERT_TRUE(finder.FindChains());
  ASSERT_GT(finder.chains.size(), 50u);
  ASSERT_TRUE(finder.RemoveChains());
  EXPECT_THAT(finder.GetChainValidity(), testing::Each(true));
  EXPECT_EQ(CountsOf(grid), before);
  EXPECT_THAT(FaultsOf(grid), IsEmpty());
}

// The three sides of the cut are three chains that meet: together they go, with the triangle.
// Before 33.0 the triangle goes as the one face that they bound; since, as a face they enclose.
TEST_P(RemoveChainsTest, TakesAwayTheFaceThatATouchingGroupEncloses) {
  const Tag cube = MakeCubeWithCutCorner(kSmall);
  SmallEdgeChainFinder finder(FacesOf(cube), kTolerance, kTolerance, kFitting, GetParam());
  ASSERT_TRUE(finder.FindChains());
  ASSERT_THAT(finder.chains, SizeIs(3));
  ASSERT_TRUE(finder.RemoveChains());
  EXPECT_THAT(finder.GetChainValidity(), ElementsAre(true, true, true));
  EXPECT_EQ(CountsOf(cube), (Counts{6, 12, 8}));
  EXPECT_THAT(FaultsOf(cube), IsEmpty());
  EXPECT_NEAR(VolumeOf(cube), 1, 1e-8);
}

INSTANTIATE_TEST_SUITE_P(Versions, RemoveChainsTest,
                         testing::Values(kLatestVersion, 320000, 270000));

// A unit cube whose bottom front edge loses a small piece at its end, and whose top back edge a
// piece twice as long: two chains, far apart.
class TwoLoneChains : public testing::Test {
 protected:
  void SetUp() override {
    SplitEdgeAt(BottomFrontEdge(cube_), {1 - kSmall});
    SplitEdgeAt(EdgeNear(cube_, {0.5, 1, 1}), {1 - 2 * kSmall});
    ASSERT_TRUE(finder_.FindChains());
    ASSERT_THAT(finder_.chains, SizeIs(2));
  }

  ScopedOperation operation_;
  const Tag cube_ = MakeBlock(1);
  SmallEdgeChainFinder finder_{FacesOf(cube_), kTolerance, kTolerance, kFitting, kLatestVersion};
};

TEST_F(TwoLoneChains, UndoOnlyTheOneWhoseMergeFails) {
  // The longer chain comes first, but the shorter is merged first, and its curves cannot go on.
  const Tag kept = finder_.chains[1].edges[0];
  FailNextCall("QK_FIN_attach_curves");
  ASSERT_TRUE(finder_.RemoveChains());
  EXPECT_THAT(finder_.GetChainValidity(), ElementsAre(true, false));
  EXPECT_EQ(CountsOf(cube_), (Counts{6, 13, 9}));
  EXPECT_THAT(FaultsOf(cube_), IsEmpty());
  EXPECT_EQ(EdgeNear(cube_, {1 - kSmall / 2, 0, 0}), kept);
  EXPECT_NEAR(LengthOf(kept), kSmall, 1e-12);
}

// Which chains touch decides how they go, so when the kernel cannot tell, none goes.
TEST_F(TwoLoneChains, AreLeftAloneWhenTheKernelCannotTellWhetherTheyTouch) {
  const Counts before = CountsOf(cube_);
  FailCalls("QK_EDGE_ask_vertices");
  const bool removed = finder_.RemoveChains();
  QK_DEBUG_inject_fault(nullptr);
  EXPECT_FALSE(removed);
  EXPECT_EQ(CountsOf(cube_), before);
}

// A corner of the square is cut off by a small edge that carries on into neither of its
// neighbours. A cut well within the collapse tolerance becomes a vertex as it stands; a longer one is
// first merged into an edge of its own, which is then too short to keep.
struct CutCorner {
  const char* name;
  double cut;  // In collapse tolerances.
  bool collapsed_whole;
};

class RemoveLoneChainTest : public testing::TestWithParam<CutCorner> {
 protected:
  ScopedOperation operation_;
};

TEST_P(RemoveLoneChainTest, MakesTheCutOneVertex) {
  const double cut = GetParam().cut * kTolerance / M_SQRT2;
  const Tag square =
      MakePolygon({{0, 0, 0}, {1, 0, 0}, {1, 1 - cut, 0}, {1 - cut, 1, 0}, {0, 1, 0}});
  SmallEdgeChainFinder finder(square, kTolerance, kTolerance, kFitting, kLatestVersion);
  ASSERT_TRUE(finder.FindChains());
  ASSERT_THAT(finder.chains, SizeIs(1));
  ASSERT_FALSE(finder.chains[0].HasNeighbour());
  ASSERT_TRUE(finder.RemoveChains());
  EXPECT_THAT(finder.GetChainValidity(), ElementsAre(true));
  EXPECT_EQ(finder.chains[0].result_edges.empty(), GetParam().collapsed_whole);
  EXPECT_EQ(CountsOf(square), (Counts{1, 4, 4}));
  EXPECT_THAT(FaultsOf(square), IsEmpty());
  const QK_VECTOR_t corner = PositionOf(VertexNear(square, {1, 1, 0}));
  EXPECT_NEAR(std::hypot(corner.x - 1, corner.y - 1, corner.z), 0, 1e-6);
  EXPECT_NEAR(AreaOf(square), 1, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Squares, RemoveLoneChainTest,
                         testing::Values(CutCorner{"WellWithinTolerance", 0.5, true},
                                         CutCorner{"NearlyTolerance", 0.9, false}),
                         [](const auto& info) { return info.param.name; });

TEST(RemoveChains, NothingToDoIsDone) {
  ScopedOperation operation;
  const Tag cube = MakeBlock(1);
  SmallEdgeChainFinder finder(cube, kTolerance, kTolerance, kFitting, kLatestVersion);
  ASSERT_TRUE(finder.FindChains());
  EXPECT_TRUE(finder.RemoveChains());
  EXPECT_EQ(CountsOf(cube), (Counts{6, 12, 8}));
}

TEST(HeapSortInts, SortsEitherWay) {
  std::vector<int> values{3, 1, 2};
  HeapSortInts(values, true);
  EXPECT_THAT(values, ElementsAre(1, 2, 3));
  HeapSortInts(values, false);
  EXPECT_THAT(values, ElementsAre(3, 2, 1));
}

}  // namespace
}  // namespace qmr
