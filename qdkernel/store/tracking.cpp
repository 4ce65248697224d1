/*
 * Notes what an edit did to entities and reports it on request. Each noting call appends a raw
 * record, and records() filters copies of them by which entities are alive at that moment, so the
 * answer can change as entities die.
 */
#include "qdkernel/store/tracking.h"

#include <algorithm>
#include <functional>
#include <iterator>

namespace qk {
namespace {

// Puts `first` at the head and drops its other mentions, so a list of one means that nothing else
// took part.
Entities LedBy(Entity first, const Entities& others) {
  Entities all = first;
  std::ranges::remove_copy(others, std::back_inserter(all), first);
  return all;
}

}  // namespace

void Tracking::Deleted(const Entities& originals) {
  records_.push_back({QK_track_deleted, originals, {}});
}

void Tracking::Created(const Entities& products) {
  records_.push_back({QK_track_created, {}, products});
}

void Tracking::Merged(Entity survivor, const Entities& absorbed) {
  const Entities originals = LedBy(survivor, absorbed);
  if (originals.size() > 1) records_.push_back({QK_track_merged, originals, survivor});
}

void Tracking::Split(Entity original, const Entities& pieces) {
  const Entities products = LedBy(original, pieces);
  if (products.size() > 1) records_.push_back({QK_track_split, original, products});
}

void Tracking::Derived(const Entities& originals, const Entities& products) {
  records_.push_back({QK_track_derived, originals, products});
}

void Tracking::Append(const Tracking& later) {
  records_.insert(records_.end(), later.records_.begin(), later.records_.end());
}

std::vector<TrackRecord> Tracking::records() const {
  std::vector<TrackRecord> records;
  for (TrackRecord record : records_) {
    std::erase_if(record.products, std::not_fn(&Entity::alive));
    // A record from Deleted has no products to begin with, so it comes this way too and loses
    // originals that are alive.
    if (record.products.empty()) {
      record.type = QK_track_deleted;
      std::erase_if(record.originals, std::mem_fn(&Entity::alive));
      if (record.originals.empty()) continue;
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace qk
