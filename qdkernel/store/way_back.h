#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "qdkernel/store/record.h"

namespace qk {

// The entities that link to one entity in one role, in tag order. Nearly every entity has such a
// list, and nearly every list is of one or two, so those are held in place and the list is kept
// as small as an allocation can be; longer ones move out to a spill.
class WayBack {
 public:
  explicit WayBack(Role role) : role_(role) {}
  WayBack(const WayBack&) = delete;
  WayBack& operator=(const WayBack&) = delete;
  ~WayBack();

  Role role() const { return role_; }
  std::span<const Tag> sources() const {
    if (!spilled_) return {in_place_, size_};
    if (spill_->removed > 0) spill_->Compact();
    return spill_->tags;
  }
  bool empty() const { return spilled_ ? spill_->tags.size() == spill_->removed : size_ == 0; }

  void Add(Tag source);
  void Remove(Tag source);

  // The list of the entity's next role.
  std::unique_ptr<WayBack> next;

 private:
  static constexpr std::uint8_t kInPlace = 2;

  struct Spill {
    // A long list puts its removals off, to make them all in one pass when it is next read or
    // when many are waiting: one at a time, taking many entities away would cost the square of
    // them.
    static constexpr std::size_t kLongList = 64;
    static constexpr std::size_t kWaitingShare = 4;  // of the list, at most

    void Compact();
    // The place of `source` or of its mark, else where it would go.
    std::vector<Tag>::iterator Find(Tag source);

    // A source that is to go stays in its place, negated, until the next compaction; only a long
    // list has them.
    std::vector<Tag> tags;
    std::size_t removed = 0;
  };

  union {
    Tag in_place_[kInPlace];
    Spill* spill_;
  };
  std::uint8_t size_ = 0;  // of the list in place
  bool spilled_ = false;
  Role role_;
};

// All the lists of one entity. Most entities are used in one or two roles by three others at most,
// so those are held in place, in the entity's slot of the store, at sixteen bytes; an entity that
// has more moves all its lists out to a chain of WayBack, one for each role.
class WaysBack {
 public:
  WaysBack() = default;
  WaysBack(const WaysBack&) = delete;
  WaysBack& operator=(const WaysBack&) = delete;
  WaysBack(WaysBack&& other) noexcept { *this = std::move(other); }
  WaysBack& operator=(WaysBack&& other) noexcept;
  ~WaysBack() { DropChain(); }

  // In tag order. Good until the next change.
  std::span<const Tag> Sources(Role role) const;

  void Add(Role role, Tag source);
  void Remove(Role role, Tag source);

 private:
  static constexpr int kInPlace = 3;
  static constexpr std::uint8_t kSpilled = 0xff;  // in the first count

  bool spilled() const { return counts_[0] == kSpilled; }
  // The group of `role` in place; -1 when it has none.
  int GroupOf(Role role) const;
  int FirstOf(int group) const { return group == 0 ? 0 : counts_[0]; }

  WayBack* chain() const;
  void set_chain(WayBack* chain);
  void DropChain();
  void Spill();

  Role roles_[2] = {};
  std::uint8_t counts_[2] = {};
  // Group 0's sources, then group 1's; a spilled entity keeps the chain in the last eight bytes.
  Tag in_place_[kInPlace] = {};
};

}  // namespace qk
