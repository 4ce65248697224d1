// Grouping the values of one evaluator. A relation graph links the values that are near each other,
// an edge a -> b saying that b may take a's value; exactly equal values form classes. Anchors are
// values that must keep what they have, representatives stand for the members of their class that
// equal them, and each is contracted with its members into one weighted node from which the groups
// are drawn.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "core/math/containers/box_tree.h"
#include "core/math/containers/tag_graph.h"
#include "core/solver/evaluators/property_evaluators.h"

namespace qmr {

// What may become of a value; a value without a status is free.
enum ValueStatus {
  kFreeValue = 0,
  kFixedValue = 1,  // never takes another value
  kTightValue = 2,  // takes another value only when very near it
};
using ValueStatuses = std::map<Tag, int>;

// Classes of exactly equal values. A class emptied by a merge stays in the list, empty.
struct EqualValues {
  std::map<Tag, int> pair_counts;  // how many equal pairs each value is in
  std::vector<std::set<Tag>> classes;
};

using ValueMembers = std::map<Tag, std::set<Tag>>;

// Compares only the pairs that the index offers within twice `tolerance`, each pair once. With
// `equal`, equal pairs are classed and, with `prune`, classes with no node in the graph emptied.
// Always true.
bool BuildRelationGraph(int version, const std::vector<Tag>& ids, const ValueStatuses& statuses,
                        const PropertyEvaluator& evaluator, const BoxTree& index, double tolerance,
                        TagGraph& graph, EqualValues* equal, bool prune);

// Puts the two values in one class, merging the smaller of their classes into the larger. Always
// true.
bool JoinEqualValues(Tag a, Tag b, EqualValues& equal, std::map<Tag, int>& class_of,
                     std::set<int>& free_slots);

// In each component of the graph, the open value that most others may take and whose class is
// largest, when it scores above half the component. From 16.1 each value counts itself; from 28.1
// a value equal to most of its component is taken at once. Always true.
bool ChooseAnchors(int version, const TagGraph& graph, const EqualValues& equal,
                   const std::set<Tag>& open, std::set<Tag>& anchors);
// As ChooseAnchors; from 16.1 a tie between directions goes to the one perpendicular to the most
// anchors found.
bool ChooseAnchorDirections(int version, const TagGraph& graph, const EqualValues& equal,
                            const std::set<Tag>& open, const NormalEvaluator& evaluator,
                            std::set<Tag>& anchors);
// One value from each tie, the first of those exactly perpendicular to the most of `anchors`.
// Always true.
bool BreakAnchorTies(const NormalEvaluator& evaluator, const std::vector<std::vector<Tag>>& ties,
                     const std::set<Tag>& anchors, std::set<Tag>& chosen);

// Within each class, anchors first and then the values in most equal pairs, each claims the values
// equal to it that are not claimed yet. No representative stays a member of another. Always true.
bool ChooseRepresentatives(const std::set<Tag>& anchors, const EqualValues& equal,
                           const PropertyEvaluator& evaluator, ValueMembers& representatives);
// The values of `value_class` equal to `id` that are not claimed, in ascending order; remembered
// in `cache` for the next time. Always true.
bool CollectUnclaimedEqual(Tag id, const std::set<Tag>& value_class, const std::set<Tag>& claimed,
                           const PropertyEvaluator& evaluator, std::vector<Tag>& members,
                           std::map<Tag, std::vector<Tag>>& cache);

// Contracts each representative with its members in the graph, weighted by their number, and says
// which values take the representative's new value with it. A fixed representative takes all its
// members and is pulled by nothing. False at the first contraction that fails.
bool ContractRepresentatives(const ValueMembers& representatives, const ValueStatuses& statuses,
                             TagGraph& graph, ValueMembers& members_to_move);

}  // namespace qmr
