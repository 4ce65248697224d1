#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_set>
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
    if (!spill_->removed.empty()) spill_->Compact();
    return spill_->tags;
  }
  bool empty() const {
    return spilled_ ? spill_->tags.size() == spill_->removed.size() : size_ == 0;
  }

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

    std::vector<Tag> tags;
    // The sources that are still in `tags` but are to go; only a long list has them.
    std::unordered_set<Tag> removed;
  };

  union {
    Tag in_place_[kInPlace];
    Spill* spill_;
  };
  std::uint8_t size_ = 0;  // of the list in place
  bool spilled_ = false;
  Role role_;
};

}  // namespace qk
