/*
 * Keeps what is needed to move a partition between two states, as records plus runs of absent
 * tags. Offer fills the delta and the first entry for a tag wins, so the farthest state survives.
 * Absorb joins two adjacent deltas by the same rule. Cross swaps the records with the store's and
 * turns the delta round.
 */
#include "qdkernel/store/delta.h"

#include <algorithm>
#include <iterator>
#include <ranges>
#include <utility>

#include "qdkernel/store/store.h"

namespace qk {

const Record* RecordIn(QK_PARTITION_t partition, Tag tag) {
  const Record* record = store.Find(tag);
  return record && record->partition == partition ? record : nullptr;
}

bool Delta::Has(Tag tag) const {
  if (records_.contains(tag)) return true;
  // Finds the last run that starts at or before the tag: with runs 3-5 and 9-9, tag 5 lands on 3-5
  // and tag 7 fails its end.
  const auto run = std::ranges::upper_bound(absent_, tag, {}, &Run::first);
  return run != absent_.begin() && std::prev(run)->last >= tag;
}

const Record* Delta::Find(Tag tag) const {
  const auto found = records_.find(tag);
  return found == records_.end() ? nullptr : found->second.get();
}

std::vector<Tag> Delta::tags() const {
  std::vector<Tag> tags;
  tags.reserve(size());
  ForEachAbsent([&](Tag tag) { tags.push_back(tag); });
  for (const auto& [tag, record] : records_) tags.push_back(tag);
  std::ranges::sort(tags);
  // A tag can stand both in a run and in `records_`.
  tags.erase(std::ranges::unique(tags).begin(), tags.end());
  return tags;
}

void Delta::Offer(Tag tag, std::unique_ptr<Record> record) {
  if (Has(tag)) return;
  // Only a tag beyond the last run may extend the runs, which keeps them sorted for the search in
  // Has. Other absences become null records.
  if (!record && (absent_.empty() || absent_.back().last < tag)) {
    NoteAbsent(tag);
  } else {
    records_.emplace(tag, std::move(record));
  }
}

void Delta::NoteAbsent(Tag tag) {
  if (!absent_.empty() && absent_.back().last + 1 == tag) {
    absent_.back().last = tag;
  } else {
    absent_.push_back({tag, tag});
  }
  ++n_absent_;
}

void Delta::Absorb(Delta nearer) {
  if (nearer.size() <= size()) {
    // Records go before absences, because they override them and the first offer wins.
    for (auto& [tag, record] : nearer.records_) Offer(tag, std::move(record));
    nearer.ForEachAbsent([&](Tag tag) { Offer(tag, nullptr); });
    return;
  }
  // Here the farther state is written over the nearer one, again with records last so that they
  // override.
  ForEachAbsent([&](Tag tag) { nearer.records_[tag] = nullptr; });
  for (auto& [tag, record] : records_) nearer.records_[tag] = std::move(record);
  *this = std::move(nearer);
}

void Delta::Cross(QK_PARTITION_t partition) {
  // The store's lists are in tag order, so they shrink and grow cheapest at their ends.
  const std::vector<Tag> all = tags();
  Delta back;
  for (const Tag tag : std::views::reverse(all)) {
    // An entity that neither state has is left out of the way back.
    if (!Find(tag) && RecordIn(partition, tag)) back.Offer(tag, store.Exchange(tag, nullptr));
  }
  for (const Tag tag : all) {
    // Rising order lets entities that were not there before join the runs of `back`.
    if (Find(tag)) back.Offer(tag, store.Exchange(tag, std::move(records_[tag])));
  }
  *this = std::move(back);
}

}  // namespace qk
