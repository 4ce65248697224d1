#pragma once

#include <cstdint>
#include <memory>
#include <span>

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
  std::span<const Tag> sources() const { return {spilled() ? heap_ : in_place_, size_}; }

  void Add(Tag source);
  void Remove(Tag source);

  // The list of the entity's next role.
  std::unique_ptr<WayBack> next;

 private:
  bool spilled() const { return log_capacity_ > 1; }
  Tag* data() { return spilled() ? heap_ : in_place_; }

  union {
    Tag in_place_[2];
    Tag* heap_;
  };
  std::uint32_t size_ = 0;
  std::uint8_t log_capacity_ = 1;
  Role role_;
};

}  // namespace qk
