#include "qdkernel/store/way_back.h"

#include <algorithm>

namespace qk {

WayBack::~WayBack() {
  if (spilled()) delete[] heap_;
}

void WayBack::Add(Tag source) {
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
  Tag* const end = data() + size_;
  Tag* const place = std::lower_bound(data(), end, source);
  if (place == end || *place != source) return;
  std::copy(place + 1, end, place);
  --size_;
}

}  // namespace qk
