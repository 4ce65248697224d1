/*
 * Keeps the sorted tags of the entities that link to one entity, role by role, in storage that
 * grows by steps. WaysBack holds up to three tags of two roles in itself, then moves them to a
 * chain of WayBack nodes; each node holds two tags in place, then moves to a vector. A node stays
 * with its vector once it has one, but WaysBack returns to its own storage when its last node
 * empties.
 */
#include "qdkernel/store/way_back.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qk {

WayBack::~WayBack() {
  if (spilled_) delete spill_;
}

void WayBack::Add(Tag source) {
  if (!spilled_ && size_ < kInPlace) {
    Tag* const end = in_place_ + size_;
    Tag* const place = std::upper_bound(in_place_, end, source);
    std::copy_backward(place, end, end + 1);
    *place = source;
    ++size_;
    return;
  }
  if (!spilled_) {
    // The tags are copied out before `spill_` is written, because the two share the same bytes.
    auto* const spill = new Spill{.tags = {in_place_, in_place_ + size_}};
    spill_ = spill;
    spilled_ = true;
  }
  std::vector<Tag>& tags = spill_->tags;
  const auto place = spill_->Find(source);
  // One that was to go stays where it is.
  if (place != tags.end() && *place == -source) {
    *place = source;
    --spill_->removed;
    return;
  }
  // Marks are compared by magnitude, so they keep their rank: adding 6 between -5 and 9 gives -5,
  // 6, 9.
  tags.insert(std::upper_bound(place, tags.end(), source,
                               [](Tag value, Tag element) { return value < std::abs(element); }),
              source);
}

void WayBack::Remove(Tag source) {
  if (!spilled_) {
    Tag* const end = in_place_ + size_;
    Tag* const place = std::lower_bound(in_place_, end, source);
    if (place == end || *place != source) return;
    std::copy(place + 1, end, place);
    --size_;
    return;
  }
  std::vector<Tag>& tags = spill_->tags;
  const auto place = spill_->Find(source);
  if (place == tags.end() || *place != source) return;
  // The size counts the marks too, so a list that has marks stays at kLongList or above until
  // Compact clears them, and this branch meets none.
  if (tags.size() < Spill::kLongList) {
    tags.erase(place);
    return;
  }
  *place = -source;
  ++spill_->removed;
  // In a list of 64 the sixteenth waiting removal brings this about, as 16 * 4 reaches 64, and
  // leaves 48 tags.
  if (spill_->removed * Spill::kWaitingShare >= tags.size()) spill_->Compact();
}

std::vector<Tag>::iterator WayBack::Spill::Find(Tag source) {
  return std::lower_bound(tags.begin(), tags.end(), source,
                          [](Tag element, Tag value) { return std::abs(element) < value; });
}

void WayBack::Spill::Compact() {
  std::erase_if(tags, [](Tag source) { return source < 0; });
  removed = 0;
}

WaysBack& WaysBack::operator=(WaysBack&& other) noexcept {
  if (this == &other) return *this;
  DropChain();
  std::memcpy(static_cast<void*>(this), &other, sizeof *this);
  // With zero counts the other no longer passes for spilled, so its destructor leaves alone the
  // chain that this one now owns.
  other.counts_[0] = other.counts_[1] = 0;
  return *this;
}

WayBack* WaysBack::chain() const {
  WayBack* chain = nullptr;
  std::memcpy(&chain, &in_place_[1], sizeof chain);
  return chain;
}

void WaysBack::set_chain(WayBack* chain) { std::memcpy(&in_place_[1], &chain, sizeof chain); }

void WaysBack::DropChain() {
  if (!spilled()) return;
  delete chain();  // each list owns the next
  counts_[0] = counts_[1] = 0;
}

int WaysBack::GroupOf(Role role) const {
  for (int group = 0; group < 2; ++group) {
    // An emptied group keeps its old role, so the count has to be checked as well.
    if (counts_[group] > 0 && roles_[group] == role) return group;
  }
  return -1;
}

std::span<const Tag> WaysBack::Sources(Role role) const {
  if (spilled()) {
    for (const WayBack* way = chain(); way; way = way->next.get()) {
      if (way->role() == role) return way->sources();
    }
    return {};
  }
  const int group = GroupOf(role);
  if (group < 0) return {};
  return {in_place_ + FirstOf(group), counts_[group]};
}

void WaysBack::Add(Role role, Tag source) {
  if (!spilled()) {
    int group = GroupOf(role);
    const int total = counts_[0] + counts_[1];
    // A third role spills even when there is room for its tag, since only two roles can be named
    // in place.
    if (group < 0 && counts_[0] > 0 && counts_[1] > 0) {
      Spill();
    } else if (total < kInPlace) {
      if (group < 0) {
        group = counts_[0] == 0 ? 0 : 1;
        roles_[group] = role;
      }
      Tag* const first = in_place_ + FirstOf(group);
      Tag* const place = std::upper_bound(first, first + counts_[group], source);
      // Shifts group 1 along with the tail of group 0: with {4} and {2}, adding 6 to group 0 gives
      // 4, 6, 2 and counts of 2 and 1.
      std::copy_backward(place, in_place_ + total, in_place_ + total + 1);
      *place = source;
      ++counts_[group];
      return;
    } else {
      Spill();
    }
  }
  std::unique_ptr<WayBack> head(chain());
  std::unique_ptr<WayBack>* way = &head;
  while (*way && (*way)->role() != role) way = &(*way)->next;
  if (!*way) *way = std::make_unique<WayBack>(role);
  (*way)->Add(source);
  set_chain(head.release());
}

void WaysBack::Remove(Role role, Tag source) {
  if (spilled()) {
    std::unique_ptr<WayBack> head(chain());
    std::unique_ptr<WayBack>* way = &head;
    while (*way && (*way)->role() != role) way = &(*way)->next;
    if (*way) {
      (*way)->Remove(source);
      // The assignment frees the emptied node but first takes over its `next`, so the rest of the
      // chain lives on.
      if ((*way)->empty()) *way = std::move((*way)->next);
    }
    if (head) {
      set_chain(head.release());
    } else {
      counts_[0] = counts_[1] = 0;
    }
    return;
  }
  const int group = GroupOf(role);
  if (group < 0) return;
  const int total = counts_[0] + counts_[1];
  Tag* const first = in_place_ + FirstOf(group);
  Tag* const place = std::lower_bound(first, first + counts_[group], source);
  if (place == first + counts_[group] || *place != source) return;
  // Closes the gap across both groups, as group 1 must start right where group 0 ends.
  std::copy(place + 1, in_place_ + total, place);
  --counts_[group];
}

void WaysBack::Spill() {
  std::unique_ptr<WayBack> head;
  // Going backwards puts group 0 at the head. The chain is finished before the counts and the
  // pointer are written, since both overwrite what the loop reads.
  for (const int group : {1, 0}) {
    if (counts_[group] == 0) continue;
    auto way = std::make_unique<WayBack>(roles_[group]);
    for (const Tag source : std::span(in_place_ + FirstOf(group), counts_[group])) way->Add(source);
    way->next = std::move(head);
    head = std::move(way);
  }
  counts_[0] = kSpilled;
  counts_[1] = 0;
  set_chain(head.release());
}

}  // namespace qk
