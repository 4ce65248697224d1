#include "qdkernel/store/way_back.h"

#include <algorithm>

namespace qk {

WayBack::~WayBack() {
  if (spilled()) delete[] heap_;
}

void WayBack::Add(Tag source) {
  // One that was to go stays where it is.
  if (removed_ && removed_->erase(source) > 0) return;
  if (size_ == 1U << log_capacity_) {
    Tag* const larger = new Tag[2 * size_];
    std::copy_n(data(), size_, larger);
    if (spilled()) delete[] heap_;
    heap_ = larger;
    ++log_capacity_;
  }
  Tag* const end = data() + size_;
  Tag* const place = std::upper_bound(data(), end, source);
  std::copy_backward(place, end, end + 1);
  *place = source;
  ++size_;
}

void WayBack::Remove(Tag source) {
  if (removed_ && removed_->contains(source)) return;
  Tag* const end = data() + size_;
  Tag* const place = std::lower_bound(data(), end, source);
  if (place == end || *place != source) return;
  if (size_ < kLongList) {
    std::copy(place + 1, end, place);
    --size_;
    return;
  }
  if (!removed_) removed_ = std::make_unique<std::unordered_set<Tag>>();
  removed_->insert(source);
  if (removed_->size() * kWaitingShare >= size_) Compact();
}

void WayBack::Compact() const {
  // Only a long list, which is always spilled, has removals waiting.
  Tag* const kept =
      std::remove_if(heap_, heap_ + size_, [&](Tag source) { return removed_->contains(source); });
  size_ = static_cast<std::uint32_t>(kept - heap_);
  removed_.reset();
}

}  // namespace qk
