/*
 * Keeps the history of each partition as a tree of marks joined by deltas. The store hands
 * committed changes to NoteChange, which gathers them in the pending delta; making a mark seals
 * that delta, and going to a mark crosses the deltas on the route. Advancing or deleting a mark
 * folds two deltas into one, after mending the branches that fork there. The walks through the
 * tree rely on tags that rise with age.
 */
#include "qdkernel/store/partition.h"

#include <algorithm>
#include <ranges>
#include <utility>

#include "qdkernel/store/session.h"
#include "qdkernel/store/store.h"
#include "qk/errors.h"

namespace qk {
namespace {

// A map does not move its elements, so a reference to a partition lasts until that partition is
// dropped.
std::map<QK_PARTITION_t, Partition> partitions;

Partition* FindPartition(QK_PARTITION_t tag) {
  const auto found = partitions.find(tag);
  return found == partitions.end() ? nullptr : &found->second;
}

[[noreturn]] void RefuseUnknown(Tag tag) {
  const bool known = store.Find(tag) || FindPartition(tag) || Partition::FindByMark(tag);
  Refuse(known ? QK_ERROR_wrong_class : QK_ERROR_not_an_entity, tag);
}

// A callback must not mark or unwind the half-done work of the call that runs it.
void RequireSettledHistory() {
  Require(session.rollback, QK_ERROR_rollback_off);
  Require(!store.has_uncommitted_changes(), QK_ERROR_unsuitable_mark);
}

}  // namespace

Partition& Partition::Create() {
  const Tag tag = store.ReserveTag();
  Partition& partition = partitions[tag];
  partition.tag_ = tag;
  // Reserved before any other mark of the partition, so it is the least key of `marks_`, where
  // initial_mark() looks for it.
  partition.current_ = store.ReserveTag();
  partition.marks_[partition.current_];
  return partition;
}

Partition& Partition::Get(QK_PARTITION_t tag) {
  Partition* partition = FindPartition(tag);
  if (!partition) RefuseUnknown(tag);
  return *partition;
}

Partition* Partition::FindByMark(QK_PMARK_t mark) {
  for (auto& [tag, partition] : partitions) {
    if (partition.marks_.contains(mark)) return &partition;
  }
  return nullptr;
}

Partition& Partition::OfMark(QK_PMARK_t mark) {
  Partition* partition = FindByMark(mark);
  if (!partition) RefuseUnknown(mark);
  return *partition;
}

const std::map<QK_PARTITION_t, Partition>& Partition::All() { return partitions; }
void Partition::Drop(QK_PARTITION_t tag) { partitions.erase(tag); }
void Partition::DropAll() { partitions.clear(); }

void Partition::NoteChange(Tag tag, QK_PARTITION_t was_in, Store::Before before) {
  const Record* now = store.Find(tag);
  Partition* const from = FindPartition(was_in);
  Partition* const to = now ? FindPartition(now->partition) : nullptr;
  // The delta must lead back to the mark, so the oldest record since then stands and later changes
  // ask for no copy.
  if (from && !from->pending_.Has(tag)) from->pending_.Offer(tag, before());
  // An entity that is new here was absent before, which a null record says.
  if (to && to != from) to->pending_.Offer(tag, nullptr);
}

std::vector<QK_PMARK_t> Partition::marks() const {
  const auto tags = std::views::keys(marks_);
  return {tags.begin(), tags.end()};
}

const std::vector<QK_PMARK_t>& Partition::Following(QK_PMARK_t mark) const {
  return marks_.at(mark).children;
}

QK_PMARK_t Partition::MakeMark() {
  RequireSettledHistory();
  const QK_PMARK_t mark = store.ReserveTag();
  marks_[mark] = {.parent = current_, .delta = std::exchange(pending_, {})};
  marks_[current_].children.push_back(mark);
  current_ = mark;
  return mark;
}

void Partition::AdvanceMark() {
  RequireSettledHistory();
  Require(current_ != initial_mark(), QK_ERROR_unsuitable_mark, current_);
  Mark& mark = marks_[current_];
  // The deltas of these branches start from the mark's old state. They must take in the way there
  // from the new state before `pending_` is emptied.
  for (const QK_PMARK_t child : mark.children) Bridge(child, current_, pending_);
  mark.delta.Absorb(std::exchange(pending_, {}));
}

Partition::Route Partition::RouteTo(QK_PMARK_t mark) const {
  Route up, down;
  // Climbs from whichever end is younger until both meet. Say 5 and 9 are children of 2, and 7 is
  // a child of 5: from 7 to 9, the climb takes 9, then 7, then 5, and the route is 7, 5, 9.
  for (QK_PMARK_t from = current_; from != mark;) {
    QK_PMARK_t& younger = from > mark ? from : mark;
    (from > mark ? up : down).push_back(younger);
    younger = marks_.at(younger).parent;
  }
  up.insert(up.end(), down.rbegin(), down.rend());
  return up;
}

const Record* Partition::RecordAtEndOf(const Route& route, Tag tag) const {
  // The last delta crossed that has the entity decides, hence the reverse order. With none, the
  // entity is there as it is now.
  for (const QK_PMARK_t step : std::views::reverse(route)) {
    const Delta& delta = marks_.at(step).delta;
    if (delta.Has(tag)) return delta.Find(tag);
  }
  return pending_.Has(tag) ? pending_.Find(tag) : RecordIn(tag_, tag);
}

void Partition::GoTo(QK_PMARK_t mark) {
  RequireSettledHistory();
  std::vector<Delta*> deltas{&pending_};
  for (const QK_PMARK_t step : RouteTo(mark)) deltas.push_back(&marks_[step].delta);

  for (const Delta* delta : deltas) {
    for (const Tag tag : delta->tags()) {
      // An entity that now lives in another partition is in the way only if a delta would put it
      // back here.
      const bool elsewhere = store.Find(tag) && !RecordIn(tag_, tag);
      Require(!elsewhere || !delta->Find(tag), QK_ERROR_wrong_partition, tag);
    }
  }
  for (Delta* delta : deltas) delta->Cross(tag_);
  // Once crossed, this delta leads back to the state just left, which no mark holds.
  pending_ = {};
  current_ = mark;
}

QK_PMARK_t Partition::ChildTowardsPresent(QK_PMARK_t mark) const {
  QK_PMARK_t child = current_;
  while (child > mark && marks_.at(child).parent != mark) child = marks_.at(child).parent;
  return child > mark ? child : kNullTag;
}

// An entity in `bypassed` that the branch did not change itself is at `ahead` as it was at the
// fork, so the record from there fills the gap.
void Partition::Bridge(QK_PMARK_t ahead, QK_PMARK_t fork, const Delta& bypassed) {
  const Route route = RouteTo(fork);
  for (const Tag tag : bypassed.tags()) {
    const Record* record = RecordAtEndOf(route, tag);
    marks_[ahead].delta.Offer(tag, record ? record->Clone() : nullptr);
  }
}

void Partition::DeleteMark(QK_PMARK_t mark) {
  Mark& doomed = marks_.at(mark);
  const QK_PMARK_t onward = ChildTowardsPresent(mark);
  // Done before the folding below, which empties or replaces the deltas that the bridges read.
  for (const QK_PMARK_t child : doomed.children) {
    if (child != onward) Bridge(child, mark, doomed.delta);
  }
  // If the present lies at or below the mark, the next delta on the way must now reach the parent:
  // with 2, 5 and 7 in a line and 7 current, deleting 5 makes the delta of 7 lead to 2.
  if (onward || mark == current_) {
    Delta& nearer = onward ? marks_[onward].delta : pending_;
    doomed.delta.Absorb(std::move(nearer));
    nearer = std::move(doomed.delta);
  }

  std::vector<QK_PMARK_t>& siblings = marks_[doomed.parent].children;
  std::erase(siblings, mark);
  for (const QK_PMARK_t child : doomed.children) {
    marks_[child].parent = doomed.parent;
    siblings.push_back(child);
  }
  if (mark == current_) current_ = doomed.parent;
  marks_.erase(mark);
}

Partition::Changes Partition::ChangesSince(QK_PMARK_t mark) const {
  Require(mark == current_ || ChildTowardsPresent(mark), QK_ERROR_unsuitable_mark, mark);
  std::map<Tag, bool> existed;
  const auto note = [&](const Delta& delta) {
    // Deltas are noted from the present outwards, so the farthest has the last word on whether the
    // entity existed at the mark.
    for (const Tag tag : delta.tags()) existed[tag] = delta.Find(tag) != nullptr;
  };
  note(pending_);
  for (const QK_PMARK_t step : RouteTo(mark)) note(marks_.at(step).delta);

  Changes changes;
  for (const auto& [tag, before] : existed) {
    const bool now = RecordIn(tag_, tag) != nullptr;
    // An entity both made and lost since the mark goes in no list.
    if (before) (now ? changes.changed : changes.gone).push_back(tag);
    if (now && !before) changes.made.push_back(tag);
  }
  return changes;
}

}  // namespace qk
