/*
 * Keeps tagged boxes in a balanced tree for overlap queries, with a map beside it from each tag to
 * its box. Insertion descends to the cheapest subtree, splits full nodes on the way back up, and
 * adds a new root when the old one splits. Removal uses the mapped box to find the leaf entry,
 * detaches nodes left too small and puts their entries back at their former level. Map and tree
 * must change together, since removal and the queries by tag start from the map.
 */
#include "core/math/containers/box_tree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>

#include "core/math/sorting.h"

namespace qmr {
namespace {

constexpr int kCapacity = 5;
// An overflow shares out six entries, so two for each side can always be had. Interior nodes below
// the root keep at least this many; a leaf may come out of a split with one.
constexpr int kMinimumFill = 2;
constexpr double kEqualMeasure = 1e-30;

// The tag of an entry that holds a subtree.
constexpr Tag kBoxTreeNoTag = static_cast<Tag>(0x8203107b);

using NodePtr = std::unique_ptr<BoxTreeNode>;

}  // namespace

// An entry holds either a tag or a subtree, and the code tells them apart by whether child is set,
// not by the tag. It owns the child, so it can be moved but not copied.
struct BoxTreeEntry {
  Tag tag = kBoxTreeNoTag;
  Box3 box;
  NodePtr child;
};

// Slots from count onwards are spare and may hold stale values after a split, so readers must stop
// at count. The level counts up from the leaves and stays fixed for the node's life.
struct BoxTreeNode {
  explicit BoxTreeNode(int level) : level(level) {}

  bool IsLeaf() const { return level == 0; }
  std::span<BoxTreeEntry> entries() { return std::span(slots).first(count); }
  std::span<const BoxTreeEntry> entries() const { return std::span(slots).first(count); }
  void Append(BoxTreeEntry entry) { slots[count++] = std::move(entry); }

  int level;
  int count = 0;
  std::array<BoxTreeEntry, kCapacity> slots;
};

namespace {

double Volume(const Box3& box) {
  const Vector3 size = box.max - box.min;
  return size.x * size.y * size.z;
}

// The length of all twelve edges.
double Margin(const Box3& box) {
  const Vector3 size = box.max - box.min;
  return 4 * (size.x + size.y + size.z);
}

// How far the boxes overlap along an axis; negative when they are apart.
double SharedExtent(const Box3& a, const Box3& b, int axis) {
  return std::min(a.max[axis], b.max[axis]) - std::max(a.min[axis], b.min[axis]);
}

double SharedVolume(const Box3& a, const Box3& b) {
  double volume = 1;
  // Without the clamp, two negative extents would multiply to a positive volume: -1, -1 and 2
  // would give 2 for boxes that are apart.
  for (int axis = 0; axis < 3; ++axis) volume *= std::max(SharedExtent(a, b, axis), 0.0);
  return volume;
}

bool Overlap(const Box3& a, const Box3& b) {
  return std::ranges::all_of(std::array{0, 1, 2},
                             [&](int axis) { return SharedExtent(a, b, axis) > -kZeroLength; });
}

bool Holds(const Box3& outer, const Box3& inner) {
  return std::ranges::all_of(std::array{0, 1, 2}, [&](int axis) {
    return outer.min[axis] - inner.min[axis] < kZeroLength &&
           inner.max[axis] - outer.max[axis] < kZeroLength;
  });
}

Box3 United(Box3 a, const Box3& b) { return BoxUnion(a, b); }

// Costs are compared by their first measure, ties by the next, and so on.
template <size_t N>
bool IsCheaper(const std::array<double, N>& cost, const std::array<double, N>& best) {
  for (size_t i = 0; i + 1 < N; ++i) {
    if (std::abs(cost[i] - best[i]) >= kEqualMeasure) return cost[i] < best[i];
  }
  return cost.back() < best.back();
}

Box3 NodeBox(const BoxTreeNode& node) {
  // Starting from the first entry's box keeps the default box out of the union; only an empty node
  // gets the default.
  Box3 box = node.count > 0 ? node.slots[0].box : Box3{};
  for (const BoxTreeEntry& entry : node.entries()) BoxUnion(box, entry.box);
  return box;
}

BoxTreeEntry EntryFor(NodePtr node) {
  const Box3 box = NodeBox(*node);
  return {kBoxTreeNoTag, box, std::move(node)};
}

// The entries of a node that overflows, and the ways to share them between two.
using Overflow = std::array<BoxTreeEntry, kCapacity + 1>;
using Order = std::array<int, kCapacity + 1>;

struct Distribution {
  Order order;
  int first_size;  // So many entries of the order stay; the others go to the new node.
  Box3 first_box, second_box;
};

Order SortIndices(const Overflow& entries, Vector3 Box3::*corner, int axis) {
  Order order;
  std::iota(order.begin(), order.end(), 0);
  HeapSort(std::span<int>(order), [&](int a, int b) {
    return (entries[a].box.*corner)[axis] > (entries[b].box.*corner)[axis];
  });
  return order;
}

// With six entries and a minimum of 2, the first group takes 2, 3 or 4 of them, which in two
// orders makes six distributions. A minimum of 1 allows sizes 1 to 5 and makes ten.
std::vector<Distribution> DistributionsAlong(int axis, const Overflow& entries, int minimum) {
  const auto box_of = [&](std::span<const int> group) {
    Box3 box = entries[group.front()].box;
    for (int i : group) BoxUnion(box, entries[i].box);
    return box;
  };
  const std::array orders = {SortIndices(entries, &Box3::min, axis),
                             SortIndices(entries, &Box3::max, axis)};
  std::vector<Distribution> distributions;
  for (int size = minimum; size <= kCapacity - minimum + 1; ++size) {
    for (const Order& order : orders) {
      distributions.push_back({order, size, box_of(std::span(order).first(size)),
                               box_of(std::span(order).subspan(size))});
    }
  }
  return distributions;
}

// The distributions along the axis where they give the most compact boxes.
std::vector<Distribution> ChooseSplitAxis(const Overflow& entries, int minimum) {
  std::vector<Distribution> best;
  double least_margin = kHugeValue;
  for (int axis = 0; axis < 3; ++axis) {
    std::vector<Distribution> distributions = DistributionsAlong(axis, entries, minimum);
    double margin = 0;
    for (const Distribution& each : distributions)
      margin += Margin(each.first_box) + Margin(each.second_box);
    // The first axis is taken whatever its margin, so the result is never empty; a tie keeps the
    // earlier axis.
    if (best.empty() || margin < least_margin) {
      least_margin = margin;
      best = std::move(distributions);
    }
  }
  return best;
}

// The distribution whose boxes overlap least, and then hold the least empty space.
Distribution ChooseSplitIndex(const Overflow& entries,
                              std::span<const Distribution> distributions) {
  double filled = 0;
  for (const BoxTreeEntry& entry : entries) filled += Volume(entry.box);
  return std::ranges::min(distributions, IsCheaper<2>, [filled](const Distribution& each) {
    return std::array{SharedVolume(each.first_box, each.second_box),
                      Volume(each.first_box) + Volume(each.second_box) - filled};
  });
}

Distribution SplitEntries(const Overflow& entries, int minimum) {
  return ChooseSplitIndex(entries, ChooseSplitAxis(entries, minimum));
}

// Shares the entries of a full node, and one more, between it and the sibling that is returned.
NodePtr SplitNode(BoxTreeNode& node, BoxTreeEntry extra) {
  Overflow entries;
  std::ranges::move(node.slots, entries.begin());
  entries.back() = std::move(extra);
  // The slots are all moved from, so Append can refill the node from slot 0. Each side gets at
  // least one of the six entries, so neither exceeds five. The callers measure both boxes again.
  node.count = 0;

  const Distribution split = SplitEntries(entries, node.IsLeaf() ? 1 : kMinimumFill);
  auto sibling = std::make_unique<BoxTreeNode>(node.level);
  for (int i = 0; i <= kCapacity; ++i) {
    (i < split.first_size ? node : *sibling).Append(std::move(entries[split.order[i]]));
  }
  return sibling;
}

// Returns the node's new sibling if it had to be split.
NodePtr PlaceEntry(BoxTreeNode& node, BoxTreeEntry entry) {
  if (node.count == kCapacity) return SplitNode(node, std::move(entry));
  node.Append(std::move(entry));
  return nullptr;
}

// The entry that grows least by taking the box in. Just above the leaves, where overlap costs the
// queries most, its added overlap with its siblings counts before its added volume.
BoxTreeEntry& ChooseSubtree(BoxTreeNode& node, const Box3& box) {
  const auto overlap_with_others = [&](const BoxTreeEntry& entry, const Box3& its_box) {
    double overlap = 0;
    for (const BoxTreeEntry& other : node.entries()) {
      if (&other != &entry) overlap += SharedVolume(its_box, other.box);
    }
    return overlap;
  };
  // The node must have an entry to choose. At equal overlap, a unit cube that must stretch to 1.5
  // along x grows by 0.5 and beats one that grows by 1; if growth ties too, the smaller entry
  // wins.
  return *std::ranges::min_element(node.entries(), IsCheaper<3>, [&](const BoxTreeEntry& entry) {
    const Box3 enlarged = United(entry.box, box);
    const double volume = Volume(entry.box);
    const double growth = Volume(enlarged) - volume;
    // An entry that already encloses the box does not grow, so it adds no overlap and the sums
    // over its siblings can be skipped.
    const bool weigh_overlap = node.level == 1 && std::abs(growth) >= kEqualMeasure;
    const double overlap =
        weigh_overlap ? overlap_with_others(entry, enlarged) - overlap_with_others(entry, entry.box)
                      : 0;
    return std::array{overlap, growth, volume};
  });
}

// Returns the node's new sibling if it had to be split.
NodePtr InsertAt(BoxTreeNode& node, BoxTreeEntry entry) {
  // A subtree whose top node is at level 1 belongs in a node at level 2, and a plain tag in a
  // leaf. This keeps all leaves at the same depth.
  const int target_level = entry.child ? entry.child->level + 1 : 0;
  if (node.level == target_level) return PlaceEntry(node, std::move(entry));

  BoxTreeEntry& chosen = ChooseSubtree(node, entry.box);
  BoxUnion(chosen.box, entry.box);
  NodePtr sibling = InsertAt(*chosen.child, std::move(entry));
  if (!sibling) return nullptr;
  // The split moved entries out to the sibling, so the widened box may be too large. It is
  // measured again before PlaceEntry, which may split this node too and move the chosen entry
  // elsewhere.
  chosen.box = NodeBox(*chosen.child);
  return PlaceEntry(node, EntryFor(std::move(sibling)));
}

void DeleteEntryAt(BoxTreeNode& node, int slot) {
  std::ranges::move(node.entries().subspan(slot + 1), node.slots.begin() + slot);
  node.slots[--node.count] = {};
}

// Deletes the tag's entry, and detaches the nodes that this leaves too empty, deepest first.
bool FindAndDelete(BoxTreeNode& node, Tag tag, const Box3& box, std::vector<NodePtr>& orphans) {
  for (int slot = 0; slot < node.count; ++slot) {
    BoxTreeEntry& entry = node.slots[slot];
    // Sibling boxes may overlap, so several subtrees can hold the box; a miss in one goes on to
    // the next.
    const bool found =
        node.IsLeaf() ? entry.tag == tag
                      : Holds(entry.box, box) && FindAndDelete(*entry.child, tag, box, orphans);
    if (!found) continue;
    // On the way back up, a child with two or more entries stays and its box shrinks to fit. With
    // fewer it is detached, which may leave this node too small for its own parent. A leaf's entry
    // has no child and is just deleted.
    if (entry.child && entry.child->count >= kMinimumFill) {
      entry.box = NodeBox(*entry.child);
    } else {
      if (entry.child) orphans.push_back(std::move(entry.child));
      DeleteEntryAt(node, slot);
    }
    return true;
  }
  return false;
}

void Search(const BoxTreeNode& node, const Box3& box, std::vector<Tag>& tags) {
  for (const BoxTreeEntry& entry : node.entries()) {
    if (!Overlap(entry.box, box)) continue;
    if (entry.child) {
      Search(*entry.child, box, tags);
    } else {
      tags.push_back(entry.tag);
    }
  }
}

void CollectTags(const BoxTreeNode& node, std::vector<Tag>& tags) {
  for (const BoxTreeEntry& entry : node.entries()) {
    if (entry.child) {
      CollectTags(*entry.child, tags);
    } else {
      tags.push_back(entry.tag);
    }
  }
}

// Levels 0 and 1 give the same groups: at 0 the walk goes down to the leaves, at 1 their parents
// hand out each leaf. At 2, each child of a level 2 node is a group of at most 25 tags. A level
// above the root's gives one group for each child of the root.
void CollectGroups(int level, const BoxTreeNode& node, std::vector<std::vector<Tag>>& groups) {
  if (node.IsLeaf()) return CollectTags(node, groups.emplace_back());
  for (const BoxTreeEntry& entry : node.entries()) {
    if (node.level > level) {
      CollectGroups(level, *entry.child, groups);
    } else {
      CollectTags(*entry.child, groups.emplace_back());
    }
  }
}

}  // namespace

BoxTree::BoxTree() { Clear(); }
// Defined here because unique_ptr needs the complete BoxTreeNode to delete it.
BoxTree::~BoxTree() = default;

void BoxTree::Clear() {
  root_ = std::make_unique<BoxTreeNode>(0);
  boxes_.clear();
}

bool BoxTree::Insert(Tag tag, const Box3& box) {
  if (!boxes_.emplace(tag, box).second) return false;
  InsertLeaf(tag, box);
  return true;
}

void BoxTree::InsertLeaf(Tag tag, const Box3& box) { InsertSubtree({tag, box, nullptr}); }

// When five tags fill a root leaf, a sixth splits it, and a new root at level 1 takes both leaves.
// This is the only place where the tree gets taller.
void BoxTree::InsertSubtree(BoxTreeEntry entry) {
  NodePtr sibling = InsertAt(*root_, std::move(entry));
  if (!sibling) return;
  NodePtr old_root = std::exchange(root_, std::make_unique<BoxTreeNode>(sibling->level + 1));
  root_->Append(EntryFor(std::move(old_root)));
  root_->Append(EntryFor(std::move(sibling)));
}

bool BoxTree::Remove(Tag tag) {
  const auto stored = boxes_.find(tag);
  std::vector<NodePtr> orphans;
  if (stored == boxes_.end() || !FindAndDelete(*root_, tag, stored->second, orphans)) return false;
  boxes_.erase(stored);
  for (const NodePtr& orphan : orphans) {
    // Orphans come from below the root, and an interior root still has at least one child here, so
    // each entry finds a node at its old level.
    for (BoxTreeEntry& entry : orphan->entries()) InsertSubtree(std::move(entry));
  }
  // One step is enough, because a child that is itself interior has at least two entries. The
  // assignment releases the child before it destroys the old root.
  if (root_->count == 1 && !root_->IsLeaf()) root_ = std::move(root_->slots[0].child);
  return true;
}

bool BoxTree::Overlaps(Tag tag, const Box3& box, double tolerance) const {
  const auto stored = boxes_.find(tag);
  return stored != boxes_.end() &&
         Overlap(stored->second, tolerance > 0 ? BoxGrown(box, tolerance) : box);
}

bool BoxTree::BoxOf(Tag tag, Box3& box) const {
  const auto stored = boxes_.find(tag);
  if (stored == boxes_.end()) return false;
  box = stored->second;
  return true;
}

bool BoxTree::FindInBox(const Box3& box, std::vector<Tag>& tags, double tolerance) const {
  tags.clear();
  Search(*root_, tolerance > 0 ? BoxGrown(box, tolerance) : box, tags);
  return true;
}

bool BoxTree::FindOverlapping(Tag tag, std::vector<Tag>& tags, double tolerance) const {
  tags.clear();
  const auto stored = boxes_.find(tag);
  if (stored == boxes_.end()) return false;
  FindInBox(stored->second, tags, tolerance);
  std::erase(tags, tag);
  return true;
}

bool BoxTree::FindOverlappingSet(Tag tag, std::set<Tag>& tags, double tolerance) const {
  std::vector<Tag> found;
  const bool known = FindOverlapping(tag, found, tolerance);
  tags = std::set<Tag>(found.begin(), found.end());
  return known;
}

int BoxTree::RootLevel() const { return root_->level; }

bool BoxTree::GroupsAtLevel(int level, std::vector<std::vector<Tag>>& groups) const {
  groups.clear();
  if (level < 0) return false;
  // An empty root leaf would otherwise yield one empty group.
  if (root_->count > 0) CollectGroups(level, *root_, groups);
  return true;
}

}  // namespace qmr
