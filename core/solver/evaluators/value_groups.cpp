/*
 * Turns pairwise comparisons of values into a directed graph and classes of equals, then picks the
 * values that hold still and those that speak for others. BuildRelationGraph fills the graph and
 * the EqualValues that the later steps read. Both anchor functions share one scoring pass over the
 * connected components, and ChooseRepresentatives serves anchors before other values.
 * ContractRepresentatives belongs last because it rewrites the graph, after which out-degrees no
 * longer count single values.
 */
#include "core/solver/evaluators/value_groups.h"

#include <cmath>
#include <cstdlib>
#include <functional>

#include "core/frame/version.h"
#include "core/math/resolution.h"

namespace qmr {
namespace {

// Within this share of the tolerance a tight value may take another's, or give its own.
constexpr double kTightShare = 0.15;
// A component's best value becomes its anchor when it scores above this share of the nodes.
constexpr double kAnchorShare = 0.5;
// A value equal to more than this share of its component is taken at once.
constexpr double kEarlyTakeShare = 0.75;

int StatusOf(const ValueStatuses& statuses, Tag id) {
  const auto found = statuses.find(id);
  return found == statuses.end() ? kFreeValue : found->second;
}

// Links a near pair in each direction in which one may take the other's value.
void LinkNearValues(Tag i, Tag c, int status_i, int status_c, const PropertyEvaluator& evaluator,
                    TagGraph& graph) {
  if (status_i == kFixedValue && status_c == kFixedValue) return;
  // A tight value gives its value at the full tolerance but takes one only within the tight share.
  // Free i and tight c, near at 1 but not at 0.15, get the single edge c -> i; two tight values at
  // that distance get none.
  bool c_takes = status_c != kTightValue;
  bool i_takes = status_i != kTightValue;
  if ((status_i == kTightValue || status_c == kTightValue) &&
      evaluator.CompareValuesWithin(i, c, kTightShare) == ValueComparison::kNear) {
    c_takes = i_takes = true;
  }
  if (status_c != kFixedValue && c_takes) graph.AddEdgeAndNodes(i, c);
  if (status_i != kFixedValue && i_takes) graph.AddEdgeAndNodes(c, i);
}

// Each open value's class: the first that holds it, or a number of its own past the classes.
std::map<Tag, int> ClassNumbers(const EqualValues& equal, const std::set<Tag>& open) {
  std::map<Tag, int> numbers;
  int next = static_cast<int>(equal.classes.size());
  for (const Tag value : open) {
    const auto in = std::ranges::find_if(equal.classes,
                                         [&](const std::set<Tag>& c) { return c.contains(value); });
    numbers[value] =
        in == equal.classes.end() ? next++ : static_cast<int>(in - equal.classes.begin());
  }
  return numbers;
}

// The best candidates of each component that scores above half its size: one value, or from
// 16.1, with `keep_ties`, all of those that tie.
std::vector<std::vector<Tag>> BestOfComponents(int version, const TagGraph& graph,
                                               const EqualValues& equal, const std::set<Tag>& open,
                                               bool keep_ties) {
  const int offset = VersionAtLeast(version, Release(16, 1)) ? 1 : 0;
  const bool early_take = VersionAtLeast(version, Release(28, 1));
  TagGraph::Groups components;
  graph.ConnectedComponents(components, /*keep_singletons=*/false);
  const std::map<Tag, int> numbers = ClassNumbers(equal, open);
  const int class_count = static_cast<int>(equal.classes.size());

  std::vector<std::vector<Tag>> best_of_components;
  for (const TagGraph::TagList& component : components) {
    const int n = static_cast<int>(component.size());
    if (n < 2) continue;
    // The product is cut to a whole number: for five nodes 3.75 becomes 3, so a count of 4 is
    // taken early. The count covers the whole class, including members outside this component.
    const int threshold = static_cast<int>(n * kEarlyTakeShare);
    std::vector<Tag> best;
    int best_score = 0, best_count = 0;
    std::set<int> seen;
    for (const Tag x : component) {
      int out_degree = 0;
      if (!open.contains(x) || !graph.OutDegree(x, out_degree)) continue;
      const int number = numbers.at(x);
      if (seen.contains(number)) continue;
      const int count =
          offset + (number < class_count ? static_cast<int>(equal.classes[number].size()) - 1 : 0);
      // In a component of four, a value in no class with two out-edges scores 2 + 1 = 3 from 16.1,
      // and 3/4 exceeds the anchor share. Before that it scores 2, and 2/4 is not enough.
      const int score = out_degree + count;
      const auto take = [&] {
        best = {x};
        seen = {number};
        best_score = score;
        best_count = count;
      };
      if (early_take && count > threshold) {
        take();
        break;
      }
      if (score < best_score) continue;
      // An equal score goes to the larger class; a value level in both joins the ties in component
      // order, so front() is the first one met.
      if (score > best_score || count > best_count) {
        take();
      } else if (count == best_count) {
        best.push_back(x);
        seen.insert(number);
      }
    }
    if (static_cast<double>(best_score) / n <= kAnchorShare || best.empty()) continue;
    if (keep_ties && best.size() > 1 && VersionAtLeast(version, Release(16, 1))) {
      best_of_components.push_back(best);
    } else {
      best_of_components.push_back({best.front()});
    }
  }
  return best_of_components;
}

}  // namespace

bool BuildRelationGraph(int version, const std::vector<Tag>& ids, const ValueStatuses& statuses,
                        const PropertyEvaluator& evaluator, const BoxTree& index, double tolerance,
                        TagGraph& graph, EqualValues* equal, bool prune) {
  (void)version;
  // Working state of JoinEqualValues, kept for the whole run. It starts empty, so `equal` must
  // too: a value with a pair count left from before would be looked up as a member of class 0.
  std::map<Tag, int> class_of;
  std::set<int> free_slots;
  std::set<Tag> handled;
  for (const Tag i : ids) {
    const int status_i = StatusOf(statuses, i);
    std::vector<Tag> found;
    index.FindOverlapping(i, found, 2 * tolerance);
    std::set<Tag> candidates;
    // A direction is indexed in both senses, so the absolute value folds a hit on the reverse back
    // onto its id, and the set drops the duplicate.
    for (const Tag tag : found) candidates.insert(std::abs(tag));
    for (const Tag c : candidates) {
      if (c == i || handled.contains(c)) continue;
      const int status_c = StatusOf(statuses, c);
      if (!equal && status_i == kFixedValue && status_c == kFixedValue) continue;
      switch (evaluator.CompareValues(i, c)) {
        case ValueComparison::kEqual:
          if (equal) JoinEqualValues(i, c, *equal, class_of, free_slots);
          break;
        case ValueComparison::kNear:
          LinkNearValues(i, c, status_i, status_c, evaluator, graph);
          break;
        default:
          break;
      }
    }
    handled.insert(i);
  }
  if (equal && prune) {
    for (std::set<Tag>& value_class : equal->classes) {
      if (std::ranges::none_of(value_class, [&](Tag v) { return graph.HasNode(v); }))
        value_class.clear();
    }
  }
  return true;
}

bool JoinEqualValues(Tag a, Tag b, EqualValues& equal, std::map<Tag, int>& class_of,
                     std::set<int>& free_slots) {
  // A pair count above zero is the sign that a value has a class already, so counts and classes
  // must change together. Pairs (1,2), (3,4), (2,3) give {1,2} in slot 0, {3,4} in slot 1, then
  // {1,2,3,4} in slot 0, with slot 1 free for the next new class.
  const bool a_counted = equal.pair_counts[a]++ > 0;
  const bool b_counted = equal.pair_counts[b]++ > 0;
  auto& classes = equal.classes;
  if (!a_counted && !b_counted) {
    int slot;
    if (free_slots.empty()) {
      slot = static_cast<int>(classes.size());
      classes.emplace_back();
    } else {
      slot = *free_slots.begin();
      free_slots.erase(free_slots.begin());
    }
    classes[slot] = {a, b};
    class_of[a] = class_of[b] = slot;
  } else if (!a_counted) {
    classes[class_of[a] = class_of[b]].insert(a);
  } else if (!b_counted) {
    classes[class_of[b] = class_of[a]].insert(b);
  } else if (class_of[a] != class_of[b]) {
    int into = class_of[a], from = class_of[b];
    if (classes[from].size() > classes[into].size()) std::swap(into, from);
    // Members are renumbered before the merge moves them out of classes[from]. Classes grow
    // through shared members, so two values of one class need not compare equal themselves, and
    // ChooseRepresentatives has to compare them again.
    for (const Tag moved : classes[from]) class_of[moved] = into;
    classes[into].merge(classes[from]);
    classes[from].clear();
    free_slots.insert(from);
  }
  return true;
}

bool ChooseAnchors(int version, const TagGraph& graph, const EqualValues& equal,
                   const std::set<Tag>& open, std::set<Tag>& anchors) {
  for (const auto& best : BestOfComponents(version, graph, equal, open, /*keep_ties=*/false))
    anchors.insert(best.front());
  return true;
}

bool ChooseAnchorDirections(int version, const TagGraph& graph, const EqualValues& equal,
                            const std::set<Tag>& open, const NormalEvaluator& evaluator,
                            std::set<Tag>& anchors) {
  std::vector<std::vector<Tag>> ties;
  for (auto& best : BestOfComponents(version, graph, equal, open, /*keep_ties=*/true)) {
    if (best.size() == 1) {
      anchors.insert(best.front());
    } else {
      ties.push_back(std::move(best));
    }
  }
  // Ties are broken after all clear winners are in, and into a separate set, so the outcome of one
  // tie has no influence on the next.
  std::set<Tag> chosen;
  BreakAnchorTies(evaluator, ties, anchors, chosen);
  anchors.merge(chosen);
  return true;
}

bool BreakAnchorTies(const NormalEvaluator& evaluator, const std::vector<std::vector<Tag>>& ties,
                     const std::set<Tag>& anchors, std::set<Tag>& chosen) {
  for (const std::vector<Tag>& tie : ties) {
    Tag best = kNullTag;
    // Starting below zero lets the first value win even when no anchor is perpendicular to it; at
    // equal counts the earlier one stays.
    int best_count = -1;
    for (const Tag x : tie) {
      const Vector3 direction = evaluator.AskDirection(x);
      const auto count = std::ranges::count_if(anchors, [&](Tag y) {
        return std::abs(VectorDot(direction, evaluator.AskDirection(y))) < kAngularResolution;
      });
      if (count > best_count) {
        best = x;
        best_count = static_cast<int>(count);
      }
    }
    if (best != kNullTag) chosen.insert(best);
  }
  return true;
}

bool ChooseRepresentatives(const std::set<Tag>& anchors, const EqualValues& equal,
                           const PropertyEvaluator& evaluator, ValueMembers& representatives) {
  representatives.clear();
  for (const std::set<Tag>& value_class : equal.classes) {
    if (value_class.empty()) continue;
    std::set<Tag> claimed;
    // Values wait under the number they could still cover, themselves included, highest first.
    // Claims only grow, so that number can only fall, and an outdated entry is an upper bound to
    // be checked when it reaches the top.
    std::map<int, std::set<Tag>, std::greater<>> queue;
    std::map<Tag, std::vector<Tag>> cache;
    std::vector<Tag> members;
    const auto represent = [&](Tag m) {
      representatives[m] = std::set<Tag>(members.begin(), members.end());
      claimed.insert(m);
      claimed.insert(members.begin(), members.end());
    };
    for (const Tag m : value_class) {
      if (!anchors.contains(m)) {
        const auto count = equal.pair_counts.find(m);
        queue[(count == equal.pair_counts.end() ? 0 : count->second) + 1].insert(m);
        continue;
      }
      CollectUnclaimedEqual(m, value_class, claimed, evaluator, members, cache);
      if (!members.empty()) represent(m);
    }
    while (!queue.empty()) {
      const auto top = queue.begin();
      const int priority = top->first;
      std::set<Tag>& waiting = top->second;
      for (const Tag m : std::set<Tag>(waiting)) {
        CollectUnclaimedEqual(m, value_class, claimed, evaluator, members, cache);
        // Take a chain where only 1=2, 2=3 and 3=4 hold: the priorities are 2, 3, 3, 2. Value 2
        // claims 1 and 3. Value 3 now gains just 1, through 4, and is queued again; value 1 gains
        // 0 and is dropped. Later 3 claims 4, and the final pass removes 3 from the members of 2,
        // leaving 2:{1} and 3:{4}.
        const int gain = static_cast<int>(members.size()) + (claimed.contains(m) ? 0 : 1);
        waiting.erase(m);
        if (gain == priority) {
          represent(m);
          break;
        }
        if (gain >= 1) queue[gain].insert(m);
      }
      if (waiting.empty()) queue.erase(priority);
    }
  }
  for (auto& [representative, members] : representatives) {
    for (const auto& [other, unused] : representatives) members.erase(other);
  }
  return true;
}

bool CollectUnclaimedEqual(Tag id, const std::set<Tag>& value_class, const std::set<Tag>& claimed,
                           const PropertyEvaluator& evaluator, std::vector<Tag>& members,
                           std::map<Tag, std::vector<Tag>>& cache) {
  members.clear();
  const auto cached = cache.find(id);
  // Claims grow within a class, so the last answer less the newly claimed values is complete
  // without new comparisons. The cache holds only for the class it was filled from.
  if (cached != cache.end()) {
    std::ranges::copy_if(cached->second, std::back_inserter(members),
                         [&](Tag x) { return !claimed.contains(x); });
  } else {
    for (const Tag x : value_class) {
      if (x != id && !claimed.contains(x) &&
          evaluator.CompareValues(id, x) == ValueComparison::kEqual)
        members.push_back(x);
    }
  }
  cache[id] = members;
  return true;
}

bool ContractRepresentatives(const ValueMembers& representatives, const ValueStatuses& statuses,
                             TagGraph& graph, ValueMembers& members_to_move) {
  members_to_move.clear();
  for (const auto& [k, members] : representatives) {
    const int status = StatusOf(statuses, k);
    std::vector<Tag> contracted{k};
    for (const Tag m : members) {
      if (graph.HasNode(m)) contracted.push_back(m);
    }
    // With neither k nor a member in the graph nothing is near the group, and it gets no entry in
    // `members_to_move`.
    if (contracted.size() == 1 && !graph.HasNode(k)) continue;

    std::set<Tag>& moving = members_to_move[k];
    if (status == kFixedValue) {
      moving = members;
    } else {
      for (const Tag m : members) {
        const int member_status = StatusOf(statuses, m);
        // Under a tight representative the edges into a free member are cut before the merge.
        // Otherwise they would become edges into k, and k could take a value that was near enough
        // only for the member.
        if (member_status == kFreeValue && status == kTightValue) graph.RemoveInEdges(m);
        if (member_status == kFreeValue || (status == kTightValue && member_status == kTightValue))
          moving.insert(m);
      }
    }
    moving.insert(k);

    if (contracted.size() < 2) continue;
    // k may have no node of its own when only its members are near something.
    graph.AddNode(k);
    Tag kept = k;
    if (!graph.MergeNodes(contracted, kept)) return false;
    graph.SetNodeWeight(k, static_cast<double>(members.size() + 1));
    // Cut after the merge, so that edges inherited from the members go as well.
    if (status == kFixedValue) graph.RemoveInEdges(k);
  }
  return true;
}

}  // namespace qmr
