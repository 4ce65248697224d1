#include "core/math/containers/box_tree.h"
#include "core/math/containers/tag_graph.h"
#include "core/math/containers/tag_min_heap.h"
#include "tests/support/vector_matchers.h"

namespace qmr {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using testing::UnorderedElementsAreArray;
using Tags = std::vector<Tag>;

TagGraph Weighted(std::initializer_list<std::tuple<Tag, Tag, double>> edges) {
  TagGraph graph(true, true);
  for (const auto& [from, to, weight] : edges) {
    graph.AddNode(from);
    graph.AddNode(to);
    graph.AddWeightedEdge(from, to, weight);
  }
  return graph;
}

std::optional<double> WeightOf(const TagGraph& graph, Tag from, Tag to) {
  double weight = 0;
  return graph.EdgeWeight(from, to, weight) ? std::optional(weight) : std::nullopt;
}

TEST(TagGraph, RefusesWhatWouldBreakItAndForgetsRemovedWeights) {
  TagGraph graph = Weighted({{1, 2, 2}, {2, 3, 4}, {3, 1, 6}});
  EXPECT_FALSE(graph.AddEdge(1, 1) || graph.AddEdge(1, 2) || graph.AddEdge(1, 9) ||
               graph.AddEdgeAndNodes(9, 9));
  EXPECT_FALSE(graph.SetNodeWeight(1, -1) || graph.SetNodeWeight(9, 1) || graph.RemoveNode(9));
  EXPECT_TRUE(graph.AddToEdgeWeight(1, 2, -5));
  EXPECT_EQ(WeightOf(graph, 1, 2), 0);

  ASSERT_TRUE(graph.RemoveNode(3));
  EXPECT_EQ(graph.EdgeCount(), 1);
  std::map<int, std::set<Tag>> by_degree;
  int max_degree = 0;
  graph.NodesByDegree(by_degree, max_degree, true);
  EXPECT_THAT(by_degree, ElementsAre(Pair(1, ElementsAre(1))));
  graph.AddEdgeAndNodes(2, 3);
  EXPECT_EQ(WeightOf(graph, 2, 3), 1);
}

TEST(TagGraph, QueriesOfAnAbsentNodeLeaveTheirOutputs) {
  const TagGraph graph = Weighted({{1, 2, 1}});
  TagGraph::TagSet set{7};
  Tags list{7};
  int count = 7;
  EXPECT_FALSE(graph.Successors(9, set) || graph.Predecessors(9, set) ||
               graph.PredecessorList(9, list) || graph.OutDegree(9, count) ||
               graph.InDegree(9, count));
  EXPECT_THAT(set, ElementsAre(7));
  EXPECT_THAT(list, ElementsAre(7));
  EXPECT_EQ(count, 7);
  EXPECT_TRUE(graph.Successors(2, set) && graph.PredecessorList(1, list) &&
              graph.OutDegree(2, count));
  EXPECT_THAT(set, IsEmpty());
  EXPECT_THAT(list, IsEmpty());
  EXPECT_EQ(count, 0);
}

TEST(TagGraph, SubgraphKeepsTheListedNodesTheirEdgesAndWeights) {
  TagGraph graph = Weighted({{1, 2, 2}, {2, 3, 4}, {3, 1, 6}, {1, 4, 8}});
  TagGraph subgraph(false, false);
  ASSERT_TRUE(graph.Subgraph(Tags{3, 1, 9, 1, 4}, subgraph));
  EXPECT_THAT(subgraph.nodes(), ElementsAre(1, 3, 4));
  EXPECT_EQ(subgraph.EdgeCount(), 2);
  EXPECT_EQ(WeightOf(subgraph, 3, 1), 6);
  EXPECT_EQ(WeightOf(subgraph, 1, 4), 8);
  EXPECT_TRUE(subgraph.SetNodeWeight(3, 0));

  // Taking a node's in-edges leaves the node, and a node without any is left as it was.
  EXPECT_TRUE(graph.RemoveInEdges(1) && graph.RemoveInEdges(1));
  EXPECT_EQ(graph.EdgeCount(), 3);
  EXPECT_TRUE(graph.HasNode(1) && graph.HasEdge(1, 4));
  EXPECT_FALSE(graph.RemoveInEdges(9));
}

TEST(TagGraph, MergeAndContractionCombineWeights) {
  TagGraph merged;
  Weighted({{1, 2, 2}}).Merge(Weighted({{1, 2, 3}, {2, 3, 7}}), merged);
  EXPECT_EQ(WeightOf(merged, 1, 2), 5);
  EXPECT_EQ(WeightOf(merged, 2, 3), 7);
  TagGraph plain;
  plain.AddEdgeAndNodes(1, 2);
  Weighted({{1, 2, 2}}).Merge(plain, merged);
  EXPECT_EQ(WeightOf(merged, 1, 2), 3);

  using enum TagGraph::WeightRule;
  for (const auto& [rule, weight] : {std::pair{kKeep, 3}, {kLarger, 5}, {kSmaller, 3}, {kSum, 8}}) {
    TagGraph graph = Weighted({{1, 2, 1}, {2, 1, 1}, {1, 3, 3}, {2, 3, 5}, {4, 2, 9}});
    ASSERT_TRUE(graph.ContractNode(1, 2, rule));
    EXPECT_EQ(graph.EdgeCount(), 2);
    EXPECT_EQ(WeightOf(graph, 1, 3), weight);
    EXPECT_EQ(WeightOf(graph, 4, 1), 9);
  }

  // A node listed twice is not contracted into itself.
  TagGraph graph = Weighted({{1, 3, 3}, {2, 3, 5}, {4, 1, 9}});
  Tag kept = 0;
  ASSERT_TRUE(graph.MergeNodes(Tags{1, 2, 1}, kept));
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(graph.NodeCount(), 3);
  EXPECT_EQ(WeightOf(graph, 1, 3), 3);
  EXPECT_EQ(WeightOf(graph, 4, 1), 9);
}

TEST(TagGraph, OrdersAreFixedByTheGraph) {
  TagGraph::Groups groups;
  Weighted({{1, 2, 1}, {2, 1, 1}, {3, 1, 1}}).StronglyConnectedComponents(groups, true);
  EXPECT_THAT(groups, ElementsAre(Tags{2, 1}, Tags{3}));
  Weighted({{1, 2, 5}, {2, 3, 1}, {3, 1, 5}, {9, 2, 1}, {3, 0, 1}}).OrderedGroups(groups);
  EXPECT_THAT(groups, ElementsAre(Tags{9}, Tags{3, 1, 2}, Tags{0}));
}

TEST(TagGraph, CoverPrefersWideAndHeavyRoots) {
  std::map<Tag, std::set<Tag>> groups;
  TagGraph graph = Weighted({{1, 2, 1}, {2, 1, 1}, {2, 3, 1}, {5, 6, 1}, {6, 5, 1}});
  graph.AddNode(9);
  graph.SetNodeWeight(6, 2);
  ASSERT_TRUE(graph.ExtractGroups(groups, true, true));
  EXPECT_THAT(groups, ElementsAre(Pair(2, ElementsAre(1, 3)), Pair(6, ElementsAre(5))));
  ASSERT_TRUE(graph.ExtractGroups(groups, false, false));
  EXPECT_THAT(groups,
              ElementsAre(Pair(2, ElementsAre(1, 3)), Pair(5, ElementsAre(6)), Pair(9, IsEmpty())));
  EXPECT_FALSE(TagGraph().ExtractGroups(groups, true, true));
}

// Random graphs, sparse to dense, with the transitive closure to check answers against.
class RandomGraph : public testing::Test {
 protected:
  static constexpr int kNodes = 14;
  using Relation = std::array<std::array<bool, kNodes>, kNodes>;

  void ForEachGraph(auto check) {
    RandomInput random;
    for (int trial = 0; trial < 300 && !HasFailure(); ++trial) {
      SCOPED_TRACE(trial);
      graph_.Clear();
      for (Tag node = 0; node < kNodes; ++node) graph_.AddNode(node);
      for (int edge = 0; edge < trial % 40; ++edge)
        graph_.AddEdge(random.Below(kNodes), random.Below(kNodes));
      reaches_ = Closure(false);
      check();
    }
  }

  Relation Closure(bool either_way) const {
    Relation closure;
    ForEachPair([&](Tag a, Tag b) {
      closure[a][b] = a == b || graph_.HasEdge(a, b) || (either_way && graph_.HasEdge(b, a));
    });
    for (Tag via = 0; via < kNodes; ++via)
      ForEachPair([&](Tag a, Tag b) { closure[a][b] |= closure[a][via] && closure[via][b]; });
    return closure;
  }

  static void ForEachPair(auto visit) {
    for (int pair = 0; pair < kNodes * kNodes; ++pair) visit(pair / kNodes, pair % kNodes);
  }

  // The group of each node, which must be in exactly one.
  static std::map<Tag, int> GroupOfNode(const TagGraph::Groups& groups) {
    std::map<Tag, int> group_of;
    for (int group = 0; group < std::ssize(groups); ++group) {
      for (Tag node : groups[group]) EXPECT_TRUE(group_of.emplace(node, group).second);
    }
    EXPECT_EQ(std::ssize(group_of), kNodes);
    return group_of;
  }

  TagGraph graph_;
  Relation reaches_;
};

TEST_F(RandomGraph, PathsComponentsAndOrdersAgreeWithTheClosure) {
  ForEachGraph([&] {
    TagGraph::Groups weak, strong, ordered;
    graph_.ConnectedComponents(weak, true);
    graph_.StronglyConnectedComponents(strong, true);
    graph_.OrderedGroups(ordered);
    auto weak_of = GroupOfNode(weak), strong_of = GroupOfNode(strong),
         ordered_of = GroupOfNode(ordered);
    Tags order;
    graph_.TopologicalOrder(order);
    std::set<Tag> orderable = graph_.nodes();
    const Relation linked = Closure(true);

    ForEachPair([&](Tag a, Tag b) {
      bool reached = false;
      EXPECT_TRUE(graph_.HasPath(a, b, reached) && reached == reaches_[a][b]);
      EXPECT_EQ(weak_of[a] == weak_of[b], linked[a][b]);
      const bool mutual = reaches_[a][b] && reaches_[b][a];
      EXPECT_EQ(strong_of[a] == strong_of[b], mutual);
      EXPECT_EQ(ordered_of[a] == ordered_of[b], mutual);
      if (!reaches_[a][b]) return;
      EXPECT_GE(strong_of[a], strong_of[b]);
      EXPECT_LE(ordered_of[a], ordered_of[b]);
      EXPECT_TRUE(std::ranges::find(order, a) <= std::ranges::find(order, b));
      if (strong[strong_of[a]].size() > 1) orderable.erase(b);
    });
    EXPECT_THAT(order, UnorderedElementsAreArray(orderable));
  });
}

TEST_F(RandomGraph, CoverGroupsShareOutTheNodesAlongEdges) {
  ForEachGraph([&] {
    std::map<Tag, std::set<Tag>> cover;
    ASSERT_TRUE(graph_.ExtractGroups(cover, false, false));
    TagGraph::Groups groups;
    for (const auto& [root, members] : cover) {
      EXPECT_THAT(members, testing::IsSubsetOf(graph_.SuccessorsOf(root)));
      groups.emplace_back(members.begin(), members.end()).push_back(root);
    }
    GroupOfNode(groups);
  });
}

TEST(TagMinHeap, BreaksTiesInItsOwnFixedOrder) {
  TagMinHeap heap;
  for (Tag tag = 10; double key : {3, 1, 2, 1, 1}) heap.Push(tag++, key);
  Tags popped;
  for (Tag tag; heap.Pop(tag);) popped.push_back(tag);
  EXPECT_THAT(popped, ElementsAre(11, 14, 13, 12, 10));
}

TEST(BoxTree, AgreesWithBruteForceAsItGrowsAndEmpties) {
  RandomInput random;
  BoxTree tree;
  std::map<Tag, Box3> boxes;
  const auto expect_neighbours = [&](Tag tag, double tolerance) {
    const Box3 query = BoxGrown(boxes[tag], tolerance);
    std::set<Tag> expected, found;
    for (const auto& [other, box] : boxes) {
      const auto apart = [&](int axis) {
        return box.min[axis] > query.max[axis] || query.min[axis] > box.max[axis];
      };
      if (other != tag && !apart(0) && !apart(1) && !apart(2)) expected.insert(other);
    }
    ASSERT_TRUE(tree.FindOverlappingSet(tag, found, tolerance));
    ASSERT_EQ(found, expected);
    for (const auto& [other, box] : boxes) {
      if (other == tag) continue;
      ASSERT_EQ(tree.Overlaps(other, boxes[tag], tolerance), found.contains(other));
    }
    Box3 stored;
    ASSERT_TRUE(tree.BoxOf(tag, stored) && stored == boxes[tag]);
  };

  for (int step = 0; step < 6000; ++step) {
    const Tag tag = random.Below(600) - 300;
    if (random.Below(6000) > step) {
      // Every third box is flat, as the box of a planar face is, and ties with its like on volume.
      Box3 box = BoxGrown({}, random.Between(0, 0.2));
      const Vector3 centre = random.Within(1);
      box = {box.min + centre, box.max + centre};
      if (step % 3 == 0) box.min.z = box.max.z = 0;
      ASSERT_EQ(tree.Insert(tag, box), boxes.emplace(tag, box).second);
      ASSERT_NO_FATAL_FAILURE(expect_neighbours(tag, step % 2 * 0.1));
    } else {
      ASSERT_EQ(tree.Remove(tag), boxes.erase(tag) == 1);
    }
  }
  for (const auto& [tag, box] : boxes) ASSERT_TRUE(tree.Remove(tag));
  TagGraph::Groups groups;
  EXPECT_TRUE(tree.GroupsAtLevel(0, groups) && groups.empty());
}

TEST(BoxTree, GroupsFollowTheClusters) {
  BoxTree tree;
  for (Tag tag = 0; tag < 6; ++tag) {
    const Vector3 corner{tag % 2 * 100.0 + tag, 0, 0};
    tree.Insert(tag, {corner, corner + Vector3{2, 1, 1}});
  }
  TagGraph::Groups groups;
  for (int level : {0, 1, 7}) {
    ASSERT_TRUE(tree.GroupsAtLevel(level, groups));
    EXPECT_THAT(groups, ElementsAre(Tags{0, 2, 4}, Tags{1, 3, 5}));
  }
  EXPECT_FALSE(tree.GroupsAtLevel(-1, groups));
  EXPECT_THAT(groups, IsEmpty());
  Tags touching;
  EXPECT_TRUE(tree.FindOverlapping(2, touching, -1));
  EXPECT_THAT(touching, ElementsAre(0, 4));
  std::set<Tag> near{2};
  EXPECT_FALSE(tree.FindOverlapping(9, touching, 0) || tree.FindOverlappingSet(9, near, 0));
  EXPECT_THAT(touching, IsEmpty());
  EXPECT_THAT(near, IsEmpty());
}

TEST(BoxTree, BoxesOverlapAcrossGapsBelowTheLengthResolution) {
  for (const auto& [gap, tolerance, overlap] :
       {std::tuple{0.0, 0.0, true}, {5e-16, 0.0, true}, {1e-14, 0.0, false}, {0.5, 0.5, true},
        {0.5, 0.4, false}, {5e-16, -1.0, true}, {1e-14, -1.0, false}}) {
    BoxTree tree;
    tree.Insert(1, {{0, 0, 0}, {1, 1, 1}});
    tree.Insert(2, {{1 + gap, 0, 0}, {2 + gap, 1, 1}});
    Tags found;
    ASSERT_TRUE(tree.FindOverlapping(1, found, tolerance));
    EXPECT_EQ(found == Tags{2}, overlap) << gap << " " << tolerance;
  }
}

}  // namespace
}  // namespace qmr
