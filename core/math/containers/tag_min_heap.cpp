/*
 * Keeps tags in a binary heap held in a vector, least key at the front; both operations restore
 * that order with the sift functions through the same comparison.
 */
#include "core/math/containers/tag_min_heap.h"

#include <span>

#include "core/math/sorting.h"

namespace qmr {
namespace {

constexpr auto kSmallerKey = [](const auto& a, const auto& b) { return a.key < b.key; };

}  // namespace

bool TagMinHeap::Push(Tag tag, double key) {
  entries_.push_back({key, tag});
  SiftUp(std::span(entries_), kSmallerKey);
  return true;
}

bool TagMinHeap::Pop(Tag& tag) {
  if (entries_.empty()) return false;
  tag = entries_.front().tag;
  // The last entry fills the gap at the front so that the vector stays contiguous, then sinks to
  // its place.
  entries_.front() = entries_.back();
  entries_.pop_back();
  SiftDown(std::span(entries_), kSmallerKey);
  return true;
}

std::vector<Tag> TagMinHeap::StoredTags() const {
  std::vector<Tag> tags;
  tags.reserve(entries_.size());
  for (const Entry& entry : entries_) tags.push_back(entry.tag);
  return tags;
}

}  // namespace qmr
