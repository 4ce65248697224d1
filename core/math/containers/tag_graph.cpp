/*
 * Stores each edge twice, under its start in one map and under its end in another, so that it can
 * be walked from both ends; weights sit in side maps, where a missing entry stands for 1. AddEdge
 * and RemoveEdge keep both maps and the edge count in step, and node removal and contraction go
 * through them. Contraction moves edges one by one to the surviving node, then removes the emptied
 * one. Subgraph and Merge build a separate graph and assign it last, so the output may be the
 * graph itself.
 */
#include "core/math/containers/tag_graph.h"

#include <algorithm>

namespace qmr {
namespace {

constexpr double kDefaultWeight = 1.0;

double Combine(double kept, double other, TagGraph::WeightRule rule) {
  switch (rule) {
    case TagGraph::WeightRule::kLarger:
      return std::max(kept, other);
    case TagGraph::WeightRule::kSmaller:
      return std::min(kept, other);
    case TagGraph::WeightRule::kSum:
      return kept + other;
    default:
      return kept;
  }
}

}  // namespace

// A missing entry and an empty set mean the same, as removing edges leaves empty sets behind. The
// shared empty set gives absent nodes something to refer to.
const TagGraph::TagSet& TagGraph::Neighbours(const Adjacency& adjacency, Tag node) {
  static const TagSet kNone;
  const auto entry = adjacency.find(node);
  return entry == adjacency.end() ? kNone : entry->second;
}

double TagGraph::WeightOf(Tag node) const {
  const auto entry = node_weights_.find(node);
  return entry == node_weights_.end() ? kDefaultWeight : entry->second;
}

double TagGraph::WeightOf(const Edge& edge) const {
  const auto entry = edge_weights_.find(edge);
  return entry == edge_weights_.end() ? kDefaultWeight : entry->second;
}

void TagGraph::Clear() { *this = TagGraph(edge_weighted_, node_weighted_); }

bool TagGraph::AddNode(Tag node) { return nodes_.insert(node).second; }

bool TagGraph::SetNodeWeight(Tag node, double weight) {
  if (!node_weighted_ || weight < 0 || !HasNode(node)) return false;
  node_weights_[node] = weight;
  return true;
}

bool TagGraph::RemoveNode(Tag node) {
  if (!RemoveInEdges(node)) return false;
  // The reference is to the live set, which shrinks with each RemoveEdge, so the first element is
  // read afresh each time.
  for (const TagSet& successors = SuccessorsOf(node); !successors.empty();)
    RemoveEdge(node, *successors.begin());
  successors_.erase(node);
  node_weights_.erase(node);
  nodes_.erase(node);
  return true;
}

bool TagGraph::AddEdge(Tag from, Tag to) {
  // The order matters: the node checks come before operator[], which would create an entry for an
  // absent node, and the insertion comes last, as it both detects a duplicate and stores the edge.
  if (from == to || !HasNode(from) || !HasNode(to) || !successors_[from].insert(to).second)
    return false;
  predecessors_[to].insert(from);
  ++edge_count_;
  return true;
}

bool TagGraph::AddWeightedEdge(Tag from, Tag to, double weight) {
  if (!edge_weighted_ || !AddEdge(from, to)) return false;
  edge_weights_[{from, to}] = weight;
  return true;
}

void TagGraph::AddEdgeWithAnyWeight(const Edge& edge, double weight) {
  if (AddEdge(edge.first, edge.second) && edge_weighted_) edge_weights_[edge] = weight;
}

bool TagGraph::AddEdgeAndNodes(Tag from, Tag to) {
  if (from == to) return false;
  AddNode(from);
  AddNode(to);
  AddEdge(from, to);
  return true;
}

bool TagGraph::EdgeWeight(Tag from, Tag to, double& weight) const {
  if (!edge_weighted_ || !HasEdge(from, to)) return false;
  weight = WeightOf({from, to});
  return true;
}

bool TagGraph::AddToEdgeWeight(Tag from, Tag to, double delta) {
  double weight = 0;
  if (!EdgeWeight(from, to, weight)) return false;
  // An edge without a stored weight starts from 1: a delta of 0.5 stores 1.5, and -3 stores 0.
  edge_weights_[{from, to}] = std::max(weight + delta, 0.0);
  return true;
}

bool TagGraph::RemoveEdge(Tag from, Tag to) {
  if (!HasEdge(from, to)) return false;
  successors_[from].erase(to);
  predecessors_[to].erase(from);
  edge_weights_.erase({from, to});
  --edge_count_;
  return true;
}

bool TagGraph::RemoveInEdges(Tag node) {
  for (const TagSet& predecessors = PredecessorsOf(node); !predecessors.empty();) {
    RemoveEdge(*predecessors.begin(), node);
  }
  predecessors_.erase(node);
  // An edge needs both its ends to be nodes, so for an absent node there was nothing to erase
  // above.
  return HasNode(node);
}

bool TagGraph::Successors(Tag node, TagSet& successors) const {
  if (!HasNode(node)) return false;
  successors = SuccessorsOf(node);
  return true;
}

bool TagGraph::Predecessors(Tag node, TagSet& predecessors) const {
  if (!HasNode(node)) return false;
  predecessors = PredecessorsOf(node);
  return true;
}

bool TagGraph::PredecessorList(Tag node, TagList& predecessors) const {
  if (!HasNode(node)) return false;
  const TagSet& found = PredecessorsOf(node);
  predecessors.assign(found.begin(), found.end());
  return true;
}

bool TagGraph::OutDegree(Tag node, int& count) const {
  if (!HasNode(node)) return false;
  count = static_cast<int>(SuccessorsOf(node).size());
  return true;
}

bool TagGraph::InDegree(Tag node, int& count) const {
  if (!HasNode(node)) return false;
  count = static_cast<int>(PredecessorsOf(node).size());
  return true;
}

bool TagGraph::NodeSet(TagSet& nodes) const {
  nodes = nodes_;
  return !nodes.empty();
}

bool TagGraph::NodeList(TagList& nodes) const {
  nodes.assign(nodes_.begin(), nodes_.end());
  return !nodes.empty();
}

bool TagGraph::SourceNodes(TagSet& nodes) const {
  nodes = nodes_;
  std::erase_if(nodes, [this](Tag node) { return !PredecessorsOf(node).empty(); });
  return !nodes.empty();
}

bool TagGraph::IsolatedNodeSet(TagSet& nodes) const {
  SourceNodes(nodes);
  std::erase_if(nodes, [this](Tag node) { return !SuccessorsOf(node).empty(); });
  return !nodes.empty();
}

bool TagGraph::IsolatedNodeList(TagList& nodes) const {
  TagSet isolated;
  IsolatedNodeSet(isolated);
  nodes.assign(isolated.begin(), isolated.end());
  return !nodes.empty();
}

void TagGraph::GroupByDegree(const Adjacency& adjacency, std::map<int, TagSet>& by_degree,
                             int& max_degree, bool edges_only) const {
  by_degree.clear();
  // Goes over the nodes rather than the adjacency map, so that nodes without an entry count as
  // degree 0. With edges 1 to 2 and 1 to 3, out-degree 0 lists 2 and 3, out-degree 2 lists 1, and
  // the maximum is 2.
  for (Tag node : nodes_) {
    const int degree = static_cast<int>(Neighbours(adjacency, node).size());
    if (degree > 0 || !edges_only) by_degree[degree].insert(node);
  }
  max_degree = by_degree.empty() ? -1 : by_degree.rbegin()->first;
}

bool TagGraph::NodesByDegree(std::map<int, TagSet>& by_degree, int& max_degree,
                             bool edges_only) const {
  GroupByDegree(successors_, by_degree, max_degree, edges_only);
  return true;
}

bool TagGraph::NodesByInDegree(std::map<int, TagSet>& by_degree, int& max_degree,
                               bool edges_only) const {
  GroupByDegree(predecessors_, by_degree, max_degree, edges_only);
  return true;
}

bool TagGraph::Subgraph(std::span<const Tag> tags, TagGraph& subgraph) const {
  TagGraph induced(edge_weighted_, node_weighted_);
  for (Tag tag : tags) {
    if (HasNode(tag) && induced.AddNode(tag)) induced.SetNodeWeight(tag, WeightOf(tag));
  }
  for (Tag from : induced.nodes_) {
    // AddEdge refuses an edge whose far end was not chosen, which is what limits the result to
    // edges among the listed nodes.
    for (Tag to : SuccessorsOf(from))
      induced.AddEdgeWithAnyWeight({from, to}, WeightOf({from, to}));
  }
  subgraph = std::move(induced);
  return true;
}

bool TagGraph::Merge(const TagGraph& other, TagGraph& result) const {
  TagGraph merged = *this;
  merged.nodes_.insert(other.nodes_.begin(), other.nodes_.end());
  for (const auto& [from, successors] : other.successors_) {
    for (Tag to : successors) {
      const double weight = other.WeightOf({from, to});
      // This succeeds only for a shared edge in an edge-weighted graph, where weights 2 and 3
      // become 5. Otherwise the edge is added if it is missing.
      if (!merged.AddToEdgeWeight(from, to, weight))
        merged.AddEdgeWithAnyWeight({from, to}, weight);
    }
  }
  result = std::move(merged);
  return true;
}

void TagGraph::MoveEdge(const Edge& old_edge, const Edge& new_edge, WeightRule rule) {
  // An edge between the two contracted nodes would become a self-loop here: AddEdge refuses it,
  // and the removal at the end drops the old edge.
  if (!HasEdge(new_edge.first, new_edge.second)) {
    AddEdgeWithAnyWeight(new_edge, WeightOf(old_edge));
  } else if (edge_weighted_) {
    // With 2 on the surviving edge and 5 on the moved one, kKeep and kSmaller give 2, kLarger
    // gives 5 and kSum gives 7.
    const double combined = Combine(WeightOf(new_edge), WeightOf(old_edge), rule);
    if (combined >= 0) edge_weights_[new_edge] = combined;
  }
  RemoveEdge(old_edge.first, old_edge.second);
}

bool TagGraph::ContractNode(Tag keep, Tag other, WeightRule rule) {
  if (!HasNode(keep) || !HasNode(other)) return false;
  // A node contracted into itself keeps its edges: moved onto itself and then cut from the node
  // it left, each would be lost, and the node with them. A list that names a node twice asks this.
  if (keep == other) return true;
  // The sets are copied because MoveEdge removes edges from the ones being walked.
  for (Tag to : TagSet(SuccessorsOf(other))) MoveEdge({other, to}, {keep, to}, rule);
  for (Tag from : TagSet(PredecessorsOf(other))) MoveEdge({from, other}, {from, keep}, rule);
  return RemoveNode(other);
}

bool TagGraph::MergeNodes(std::span<const Tag> tags, Tag& kept, WeightRule rule) {
  if (tags.size() < 2) return true;
  kept = tags.front();
  bool all = true;
  // The &= does not short-circuit, so a refusal does not stop the rest. Repeating the first tag
  // passes, but a later tag named twice is gone the second time and makes the result false.
  for (Tag other : tags.subspan(1)) all &= ContractNode(kept, other, rule);
  return all;
}

}  // namespace qmr
