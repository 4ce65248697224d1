#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_set>

#include "qdkernel/store/record.h"

namespace qk {

// The entities that link to one entity in one role, in tag order. Nearly every entity has such a
// list, and nearly every list is of one or two, so those are held in place.
class WayBack {
 public:
  explicit WayBack(Role role) : role_(role) {}
  WayBack(const WayBack&) = delete;
  WayBack& operator=(const WayBack&) = delete;
  ~WayBack();

  Role role() const { return role_; }
  std::span<const Tag> sources() const {
    if (removed_) Compact();
    return {spilled() ? heap_ : in_place_, size_};
  }
  bool empty() const { return size_ == (removed_ ? removed_->size() : 0); }

  void Add(Tag source);
  void Remove(Tag source);

  // The list of the entity's next role.
  std::unique_ptr<WayBack> next;

 private:
  // A long list puts its removals off, to make them all in one pass when it is next read or when
  // many are waiting: one at a time, taking many entities away would cost the square of them.
  static constexpr std::uint32_t kLongList = 64;
  static constexpr std::uint32_t kWaitingShare = 4;  // of the list, at most

  bool spilled() const { return log_capacity_ > 1; }
  Tag* data() { return spilled() ? heap_ : in_place_; }
  void Compact() const;

  // The sources that are still in the list but are to go; only a long list has them.
  mutable std::unique_ptr<std::unordered_set<Tag>> removed_;

  union {
    Tag in_place_[2];
    Tag* heap_;
  };
  mutable std::uint32_t size_ = 0;
  std::uint8_t log_capacity_ = 1;
  Role role_;
};

}  // namespace qk
