#include "qdkernel/store/way_back.h"

#include <algorithm>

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
    auto* const spill = new Spill{.tags = {in_place_, in_place_ + size_}};
    spill_ = spill;
    spilled_ = true;
  }
  // One that was to go stays where it is.
  if (spill_->removed.erase(source) > 0) return;
  std::vector<Tag>& tags = spill_->tags;
  tags.insert(std::ranges::upper_bound(tags, source), source);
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
  if (spill_->removed.contains(source)) return;
  const auto place = std::ranges::lower_bound(tags, source);
  if (place == tags.end() || *place != source) return;
  if (tags.size() < Spill::kLongList) {
    tags.erase(place);
    return;
  }
  spill_->removed.insert(source);
  if (spill_->removed.size() * Spill::kWaitingShare >= tags.size()) spill_->Compact();
}

void WayBack::Spill::Compact() {
  std::erase_if(tags, [&](Tag source) { return removed.contains(source); });
  removed.clear();
}

}  // namespace qk
