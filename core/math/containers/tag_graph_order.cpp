// Components, orders and paths of a TagGraph.
#include <algorithm>
#include <cmath>

#include "core/math/containers/tag_graph.h"
#include "core/math/resolution.h"

namespace qmr {
namespace {

using TagSet = TagGraph::TagSet;
using TagList = TagGraph::TagList;

constexpr double kNegligibleWeight = 1e-10;

Tag PopBack(TagList& stack) {
  const Tag top = stack.back();
  stack.pop_back();
  return top;
}

// Tarjan's search. It keeps a stack of its own, since a chain of faces can be longer than the call
// stack is deep.
class StrongComponentSearch {
 public:
  explicit StrongComponentSearch(const TagGraph& graph) : graph_(graph) {}

  TagGraph::Groups Run() && {
    for (Tag root : graph_.nodes()) {
      work_ = {root};
      while (!work_.empty()) {
        if (visits_.contains(work_.back())) {
          Leave(PopBack(work_));
        } else {
          Enter(work_.back());
        }
      }
    }
    return std::move(components_);
  }

 private:
  struct Visit {
    int index;
    int low;
    bool open;  // Not yet in a component.
  };

  void Enter(Tag node) {
    const int index = static_cast<int>(visits_.size());
    visits_[node] = {index, index, true};
    open_.push_back(node);
    for (Tag next : graph_.SuccessorsOf(node)) {
      if (!visits_.contains(next)) work_.push_back(next);
    }
  }

  void Leave(Tag node) {
    Visit& visit = visits_.at(node);
    if (!visit.open) return;
    for (Tag next : graph_.SuccessorsOf(node)) {
      if (const Visit& other = visits_.at(next); other.open)
        visit.low = std::min(visit.low, other.low);
    }
    if (visit.low != visit.index) return;
    TagList& component = components_.emplace_back();
    while (visit.open) {
      component.push_back(PopBack(open_));
      visits_.at(component.back()).open = false;
    }
  }

  const TagGraph& graph_;
  std::map<Tag, Visit> visits_;
  TagList work_;
  TagList open_;
  TagGraph::Groups components_;
};

void DropSingletons(TagGraph::Groups& groups) {
  std::erase_if(groups, [](const TagList& group) { return group.size() < 2; });
}

// One end of a search that spreads from both ends of a path.
struct SearchFront {
  explicit SearchFront(Tag start) : seen{start}, stack{start} {}

  // Takes in the neighbours of a node; true when one belongs to the other end's search.
  bool Meets(const TagSet& neighbours, const SearchFront& other) {
    for (Tag node : neighbours) {
      if (other.seen.contains(node)) return true;
      if (seen.insert(node).second) stack.push_back(node);
    }
    return false;
  }

  TagSet seen;
  TagList stack;
};

}  // namespace

bool TagGraph::ConnectedComponents(Groups& components, bool keep_singletons) const {
  components.clear();
  TagSet visited;
  for (Tag seed : nodes_) {
    if (visited.size() == nodes_.size()) break;
    if (!visited.insert(seed).second) continue;
    TagList& component = components.emplace_back();
    for (TagList stack = {seed}; !stack.empty();) {
      const Tag node = component.emplace_back(PopBack(stack));
      for (const TagSet* neighbours : {&SuccessorsOf(node), &PredecessorsOf(node)}) {
        for (Tag neighbour : *neighbours) {
          if (visited.insert(neighbour).second) stack.push_back(neighbour);
        }
      }
    }
  }
  if (!keep_singletons) DropSingletons(components);
  return true;
}

void TagGraph::StronglyConnectedComponents(Groups& components, bool keep_singletons) const {
  components = StrongComponentSearch(*this).Run();
  if (!keep_singletons) DropSingletons(components);
}

bool TagGraph::TopologicalOrder(TagList& order) const {
  order.clear();
  TagSet emitted;
  const auto is_emitted = [&](Tag node) { return emitted.contains(node); };
  TagSet frontier;
  SourceNodes(frontier);
  while (!frontier.empty()) {
    for (Tag node : std::exchange(frontier, {})) {
      if (is_emitted(node) || !std::ranges::all_of(PredecessorsOf(node), is_emitted)) continue;
      order.push_back(node);
      emitted.insert(node);
      frontier.insert(SuccessorsOf(node).begin(), SuccessorsOf(node).end());
    }
  }
  return true;
}

double TagGraph::NodeBalance(Tag node, bool& to_end) const {
  double out = 0, in = 0;
  for (Tag to : SuccessorsOf(node)) out += WeightOf({node, to});
  for (Tag from : PredecessorsOf(node)) in += WeightOf({from, node});
  to_end = std::abs(out) < kNegligibleWeight;
  if (to_end || std::abs(in) < kNegligibleWeight) return kHugeValue;
  to_end = out <= in;
  return to_end ? in / out : out / in;
}

TagList TagGraph::FeedbackOrder() {
  // Moves nodes that have no neighbours on one side into a list, for as long as there are any.
  const auto peel = [this](const Adjacency& side, TagList& list) {
    size_t peeled = 0;
    do {
      peeled = list.size();
      std::ranges::copy_if(nodes_, std::back_inserter(list),
                           [&](Tag node) { return Neighbours(side, node).empty(); });
      for (size_t i = peeled; i < list.size(); ++i) RemoveNode(list[i]);
    } while (list.size() > peeled);
  };

  TagList front, end;
  while (true) {
    peel(predecessors_, front);
    peel(successors_, end);
    if (nodes_.empty()) break;
    // The node that leans most goes, however little that is: an edge may weigh less than nothing,
    // and a node that no balance favoured would otherwise be missing from the order and its group.
    bool to_end = false;
    const Tag node =
        *std::ranges::max_element(nodes_, {}, [&](Tag tag) { return NodeBalance(tag, to_end); });
    NodeBalance(node, to_end);
    (to_end ? end : front).push_back(node);
    RemoveNode(node);
  }
  front.insert(front.end(), end.rbegin(), end.rend());
  return front;
}

bool TagGraph::OrderedGroups(Groups& groups) const {
  Groups cycles;
  StronglyConnectedComponents(cycles, false);
  TagGraph condensed = *this;
  std::map<Tag, TagList> cycle_of;
  for (const TagList& cycle : cycles) {
    Tag representative = kNullTag;
    condensed.MergeNodes(cycle, representative);
    TagGraph subgraph;
    Subgraph(cycle, subgraph);
    cycle_of[representative] = subgraph.FeedbackOrder();
  }

  TagList order;
  condensed.TopologicalOrder(order);
  groups.clear();
  for (Tag node : order) groups.push_back(cycle_of.contains(node) ? cycle_of[node] : TagList{node});
  return true;
}

bool TagGraph::HasPath(Tag from, Tag to, bool& reached) const {
  reached = false;
  if (!HasNode(from) || !HasNode(to)) return false;
  reached = from == to;
  SearchFront forward(from), backward(to);
  while (!reached && !forward.stack.empty() && !backward.stack.empty()) {
    reached = forward.Meets(SuccessorsOf(PopBack(forward.stack)), backward) ||
              backward.Meets(PredecessorsOf(PopBack(backward.stack)), forward);
  }
  return true;
}

}  // namespace qmr
