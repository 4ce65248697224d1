#pragma once

#include <map>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "core/math/tag.h"

namespace qmr {

// A directed graph over tags, without self-loops or parallel edges, and optionally with weights on
// its edges or its nodes. A weight that was never given is 1.
//
// Every walk and every answer is in ascending tag order, so results depend on the graph alone.
// Outputs are replaced, not appended to. An operation that returns false has changed nothing; one
// that takes a node returns false when the node is absent.
class TagGraph {
 public:
  using TagSet = std::set<Tag>;
  using TagList = std::vector<Tag>;
  using Groups = std::vector<TagList>;

  // What becomes of the weights of two edges that a contraction makes one.
  enum class WeightRule { kKeep = 0, kLarger = 1, kSmaller = 2, kSum = 3 };

  explicit TagGraph(bool edge_weighted, bool node_weighted)
      : edge_weighted_(edge_weighted), node_weighted_(node_weighted) {}
  TagGraph() = default;

  // Empties the graph; it stays weighted as it was.
  void Clear();

  // False when the node is there already.
  bool AddNode(Tag node);
  // False for a negative weight, or in a graph without node weights.
  bool SetNodeWeight(Tag node, double weight);
  // Takes the node's edges with it.
  bool RemoveNode(Tag node);

  // False for a self-loop or an edge that is there already.
  bool AddEdge(Tag from, Tag to);
  // Also false in a graph without edge weights.
  bool AddWeightedEdge(Tag from, Tag to, double weight);
  // Adds whatever is missing of the edge and its ends. False only for a self-loop.
  bool AddEdgeAndNodes(Tag from, Tag to);
  // The weight goes no lower than 0. False where EdgeWeight is.
  bool AddToEdgeWeight(Tag from, Tag to, double delta);
  bool RemoveEdge(Tag from, Tag to);
  bool RemoveInEdges(Tag node);

  int NodeCount() const { return static_cast<int>(nodes_.size()); }
  int EdgeCount() const { return edge_count_; }
  bool HasNode(Tag node) const { return nodes_.contains(node); }
  bool HasEdge(Tag from, Tag to) const { return SuccessorsOf(from).contains(to); }
  // False, with the weight untouched, without such an edge or in a graph without edge weights.
  bool EdgeWeight(Tag from, Tag to, double& weight) const;

  // Views that hold until the graph changes. An absent node has no neighbours.
  const TagSet& nodes() const { return nodes_; }
  const TagSet& SuccessorsOf(Tag node) const { return Neighbours(successors_, node); }
  const TagSet& PredecessorsOf(Tag node) const { return Neighbours(predecessors_, node); }

  // Copies, for a caller that changes the graph as it goes. An absent node leaves them as they were.
  bool Successors(Tag node, TagSet& successors) const;
  bool Predecessors(Tag node, TagSet& predecessors) const;
  bool PredecessorList(Tag node, TagList& predecessors) const;
  bool OutDegree(Tag node, int& count) const;
  bool InDegree(Tag node, int& count) const;

  // All nodes, those without predecessors, and those without any edge. True when there is one.
  bool NodeSet(TagSet& nodes) const;
  bool NodeList(TagList& nodes) const;
  bool SourceNodes(TagSet& nodes) const;
  bool IsolatedNodeSet(TagSet& nodes) const;
  bool IsolatedNodeList(TagList& nodes) const;

  // The nodes by out-degree, or by in-degree; `edges_only` leaves out degree 0. `max_degree` is -1
  // when none is listed. Both return true.
  bool NodesByDegree(std::map<int, TagSet>& by_degree, int& max_degree, bool edges_only) const;
  bool NodesByInDegree(std::map<int, TagSet>& by_degree, int& max_degree, bool edges_only) const;

  // Those of the listed tags that are nodes, the edges among them, and their weights. Returns true.
  bool Subgraph(std::span<const Tag> tags, TagGraph& subgraph) const;
  // The union, weighted as this graph is. The weights of a shared edge add up; the other graph's
  // node weights are dropped. Returns true.
  bool Merge(const TagGraph& other, TagGraph& result) const;
  // Moves the edges of `other` to `keep` and removes it. An edge between the two is dropped.
  bool ContractNode(Tag keep, Tag other, WeightRule rule = WeightRule::kKeep);
  // Contracts the listed nodes into the first, which becomes `kept`; fewer than two leave `kept`
  // alone. False when a contraction was refused, though all are tried.
  bool MergeNodes(std::span<const Tag> tags, Tag& kept, WeightRule rule = WeightRule::kKeep);

  // The groups that hang together whichever way the edges run, in the order of their least tags,
  // which come first in each. Returns true.
  bool ConnectedComponents(Groups& components, bool keep_singletons) const;
  // The groups whose nodes all reach each other. Each comes before those with an edge into it.
  void StronglyConnectedComponents(Groups& components, bool keep_singletons) const;
  // Every node after all its predecessors. Nodes on or behind a cycle are left out. Returns true.
  bool TopologicalOrder(TagList& order) const;
  // Every node in one group, with every edge between groups running forwards. A cycle is one
  // group, ordered so that its lighter edges are those that run backwards. Returns true.
  bool OrderedGroups(Groups& groups) const;
  // Covers the graph greedily with few roots, and maps each root to those of its successors that
  // are neither roots nor members of an earlier root. With `weighted` heavier nodes are chosen
  // first; that alone fails, in a graph without node weights.
  bool ExtractGroups(std::map<Tag, TagSet>& groups, bool drop_empty, bool weighted) const;
  // Whether a directed path leads from one node to the other. A node reaches itself.
  bool HasPath(Tag from, Tag to, bool& reached) const;

 private:
  using Adjacency = std::map<Tag, TagSet>;
  using Edge = std::pair<Tag, Tag>;

  static const TagSet& Neighbours(const Adjacency& adjacency, Tag node);
  double WeightOf(Tag node) const;
  double WeightOf(const Edge& edge) const;
  void AddEdgeWithAnyWeight(const Edge& edge, double weight);
  void MoveEdge(const Edge& old_edge, const Edge& new_edge, WeightRule rule);
  void GroupByDegree(const Adjacency& adjacency, std::map<int, TagSet>& by_degree, int& max_degree,
                     bool edges_only) const;

  // Takes the graph apart into an order with little weight running backwards.
  TagList FeedbackOrder();
  // How strongly the node leans to the front of such an order or, with `to_end`, to its end.
  double NodeBalance(Tag node, bool& to_end) const;
  // The roots of ExtractGroups in the order chosen, and a graph from each to what it covers.
  TagList CoverGroups(TagGraph& cover, bool weighted) const;
  // The candidates that would newly cover the most, and how much that is.
  TagSet BestCoverCandidates(const TagSet& candidates, double& score, const TagSet& covered,
                             bool weighted) const;

  bool edge_weighted_ = false;
  bool node_weighted_ = false;
  int edge_count_ = 0;
  TagSet nodes_;
  std::map<Tag, double> node_weights_;
  std::map<Edge, double> edge_weights_;
  Adjacency successors_;
  Adjacency predecessors_;
};

}  // namespace qmr
