/*
 * Holds the records by tag and can take back what was done to them. Changes are made inside nested
 * scopes, and each leaves an entry in one log that says how to undo it. Undoing a scope runs its
 * entries backwards; keeping the outermost one commits, which hands each changed entity once to
 * `on_commit` with its state before the scope. Exchange and Relink keep the ways back in step with
 * the links, and NoteChange raises the revision and tells the feeds.
 */
#include "qdkernel/store/store.h"

#include <algorithm>
#include <utility>

#include "qk/classes.h"
#include "qk/errors.h"

namespace qk {

Store store;

namespace {

// A face that gains or loses a loop, or an edge a fin, has changed although its record has not.
bool ChangesTarget(Role role) { return role == Role::kLoopFace || role == Role::kFinEdge; }

constexpr std::size_t kMaxFeeds = 7;    // the bits of a tag's flags, but one
constexpr std::uint8_t kLogged = 0x80;  // the last

// A log of up to this many entries keeps its room from one call to the next; a longer one gives
// it back, which would otherwise stay with the session.
constexpr std::size_t kKeptLog = 1 << 8;

// Room is given back only to an empty `into`, since the move would drop entries that had come in
// meanwhile.
template <class T>
void Recycle(std::vector<T>& used, std::vector<T>& into) {
  used.clear();
  if (used.capacity() <= kKeptLog && into.empty()) into = std::move(used);
}

}  // namespace

void Store::RefuseDead(Tag tag) { Refuse(QK_ERROR_not_an_entity, tag); }

std::span<const Tag> Store::Referrers(Tag target, Role role) const {
  return slots_[target].ways_back.Sources(role);
}

// The three arrays grow in step, as a tag is an index into each. Partitions and marks take their
// tags here too, so no tag stands for two things.
Tag Store::ReserveTag() {
  kinds_.push_back(QK_CLASS_null);
  flags_.push_back(0);
  slots_.push_back({});
  return next_tag() - 1;
}

Tag Store::Create(std::unique_ptr<Record> record) {
  Require(!scopes_.empty(), QK_ERROR_internal);
  const Tag tag = ReserveTag();
  // A partition or identifier that the record brings along, as a clone does, is kept.
  if (!record->partition) record->partition = current_partition;
  if (!record->identifier) record->identifier = NewIdentifier();
  kinds_[tag] = record->kind;
  Log(tag, Undoes::kMaking);
  Exchange(tag, std::move(record));
  return tag;
}

Record& Store::Changing(Tag tag) {
  Require(!scopes_.empty(), QK_ERROR_internal);
  Record& record = const_cast<Record&>(Get(tag));
  record.revision = NoteChange(tag);
  return record;
}

// Marks the entity's first entry in the log, by which HandOn meets each entity once. The reference
// lasts only until the next entry, which may move the log.
Store::Saved& Store::Log(Tag tag, Undoes undoes) {
  std::uint8_t& flags = flags_[tag];
  const bool first = !(flags & kLogged);
  flags |= kLogged;
  return log_.emplace_back(Saved{.tag = tag, .undoes = undoes, .first = first});
}

Record& Store::Touch(Tag tag) {
  Record& record = Changing(tag);
  // A copy made since the innermost scope opened already leads back to before it.
  const auto copied = copied_.find(tag);
  // A copy from before the innermost scope is not enough: with a copy at entry 3 and a scope
  // opened at entry 5, undoing that scope stops at 5, so it needs a copy of its own.
  if (copied == copied_.end() || copied->second < scopes_.back().first_saved) {
    copied_[tag] = log_.size();
    Log(tag, Undoes::kRecord).before = record.Clone();
  }
  return record;
}

Store::FieldChange& Store::LogField(Tag tag, const Record& record) {
  Saved& saved = Log(tag, Undoes::kField);
  // For a field, `old` is an index into `fields_` and not a tag.
  saved.old = static_cast<Tag>(fields_.size());
  saved.partition = record.partition;
  return fields_.emplace_back();
}

void Store::Link(Tag source, Role role, Tag target) {
  const Record& record = Get(source);
  const std::span<const Role> roles = record.roles();
  const std::size_t index = std::ranges::find(roles, role) - roles.begin();
  Require(index < roles.size(), QK_ERROR_internal, source);
  const Tag old = record.links()[index];
  // Setting the same target again leaves no log entry and no new revision.
  if (old == target) return;
  Record& changing = Changing(source);
  Saved& saved = Log(source, Undoes::kLink);
  saved.link = static_cast<std::uint8_t>(index);
  saved.old = old;
  saved.partition = changing.partition;
  changing.links()[index] = target;
  Relink(source, role, old, target);
}

void Store::Destroy(Tag tag) {
  Require(!scopes_.empty(), QK_ERROR_internal);
  Get(tag);
  // Each nested Destroy takes its own link out of the list, so the list is asked for anew every
  // time. Links of other roles to this entity are left as they are.
  for (const Role role : {Role::kAttribOwner, Role::kMembershipEntity, Role::kMembershipGroup}) {
    while (!Referrers(tag, role).empty()) Destroy(Referrers(tag, role).back());
  }
  const std::size_t index = log_.size();
  Log(tag, Undoes::kRecord);
  // The record moves into the log whole, so undoing brings back the same object with its links.
  log_[index].before = Exchange(tag, nullptr);
}

QK_CLASS_t Store::LastKind(Tag tag) const {
  return static_cast<std::size_t>(tag) < kinds_.size() ? kinds_[tag] : QK_CLASS_null;
}

void Store::ForEach(FunctionRef<void(Tag, const Record&)> visit) const {
  // Tags below `first_tag_` belong to what Clear dropped. The end is read anew each time, so
  // entities made by `visit` are visited as well.
  for (Tag tag = first_tag_; tag < next_tag(); ++tag) {
    if (const Record* record = Find(tag)) visit(tag, *record);
  }
}

std::unique_ptr<Record> Store::Exchange(Tag tag, std::unique_ptr<Record> record) {
  std::swap(record, slots_[tag].record);
  Record* const old = record.get();
  Record* const now = slots_[tag].record.get();
  if (!old && !now) return nullptr;

  NoteChange(tag);
  if (old) old->derived.reset();
  if (now) now->revision = revision_;

  // When one record replaces another, both must have the same roles, since one list of roles
  // serves to index the links of both.
  const Record& either = old ? *old : *now;
  const std::span<const Role> roles = either.roles();
  for (std::size_t i = 0; i < roles.size(); ++i) {
    Relink(tag, roles[i], old ? old->links()[i] : kNullTag, now ? now->links()[i] : kNullTag);
  }
  if (either.kind == QK_CLASS_body) {
    if (now) {
      bodies_.insert(tag);
    } else {
      bodies_.erase(tag);
    }
  }
  return record;
}

void Store::Relink(Tag source, Role role, Tag from, Tag to) {
  if (from == to || !HasWayBack(role)) return;
  if (from) slots_[from].ways_back.Remove(role, source);
  // The ways back sit in the slot and not in the record, so a link may be entered while its target
  // has no record.
  if (to) slots_[to].ways_back.Add(role, source);
  if (!ChangesTarget(role)) return;
  // A loop that moves from one face to another changes both faces.
  for (const Tag target : {from, to}) {
    if (Record* record = slots_[target].record.get()) record->revision = NoteChange(target);
  }
}

// The bit for a feed says that the tag is already in its list, so a tag is listed once however
// often it changes; feed 2 uses the bit 4. The revision rises each time regardless.
Revision Store::NoteChange(Tag tag) {
  std::uint8_t& in_feeds = flags_[tag];
  for (std::size_t feed = 0; feed < feeds_.size(); ++feed) {
    const auto bit = static_cast<std::uint8_t>(1U << feed);
    if (in_feeds & bit) continue;
    in_feeds |= bit;
    feeds_[feed].changed.push_back(tag);
  }
  return ++revision_;
}

int Store::OpenFeed() {
  Require(feeds_.size() < kMaxFeeds, QK_ERROR_internal);
  // What came before is not known to the new feed, so it begins as if the store had been cleared.
  feeds_.push_back({.cleared = true});
  return static_cast<int>(feeds_.size()) - 1;
}

std::optional<std::vector<Tag>> Store::TakeChanged(int feed) {
  Feed& taken = feeds_.at(feed);
  // With the bit cleared, the next change lists the tag again.
  for (const Tag tag : taken.changed) flags_[tag] &= static_cast<std::uint8_t>(~(1U << feed));
  std::vector<Tag> changed = std::exchange(taken.changed, {});
  // No list means that the reader must start afresh, as on its first call and after Clear.
  if (std::exchange(taken.cleared, false)) return std::nullopt;
  return changed;
}

void Store::OpenScope() { scopes_.push_back({log_.size()}); }

void Store::KeepScope() {
  scopes_.pop_back();
  // Entries of an inner scope stay in the log, so that the outer one can still undo them.
  if (scopes_.empty() && !log_.empty()) Commit();
}

void Store::UndoScope() {
  // The entry is removed only after Undo, which expects it to be the last in the log.
  for (; log_.size() > scopes_.back().first_saved; log_.pop_back()) Undo(log_.back());
  scopes_.pop_back();
}

void Store::Undo(Saved& saved) {
  if (saved.first) flags_[saved.tag] &= static_cast<std::uint8_t>(~kLogged);
  if (saved.undoes == Undoes::kMaking || saved.undoes == Undoes::kRecord) {
    const auto copied = copied_.find(saved.tag);
    // The copy being taken back can no longer serve Touch. An older copy is forgotten with it,
    // which costs at most one more copy later.
    if (copied != copied_.end() && copied->second + 1 == log_.size()) copied_.erase(copied);
    Exchange(saved.tag, std::move(saved.before));
    return;
  }
  // Every later change has been taken back, so the entity lives as this entry left it.
  Record& record = *slots_[saved.tag].record;
  if (saved.undoes == Undoes::kLink) {
    const Tag now = std::exchange(record.links()[saved.link], saved.old);
    Relink(saved.tag, record.roles()[saved.link], now, saved.old);
  } else {
    fields_.back().put(record, fields_.back().old);
    fields_.pop_back();
  }
  // Taking back is a change too, so readers that compare revisions notice it.
  record.revision = NoteChange(saved.tag);
}

void Store::Commit() {
  // The log is taken out first, so that `on_commit` finds the store with an empty one.
  std::vector<Saved> log = std::exchange(log_, {});
  std::vector<FieldChange> fields = std::exchange(fields_, {});
  copied_.clear();
  for (const Saved& saved : log) {
    if (saved.first) flags_[saved.tag] &= static_cast<std::uint8_t>(~kLogged);
  }
  if (on_commit) HandOn(log, fields);
  Recycle(log, log_);
  Recycle(fields, fields_);
}

void Store::HandOn(std::vector<Saved>& log, const std::vector<FieldChange>& fields) {
  std::vector<std::uint32_t> by_entity;
  for (std::size_t i = 0; i < log.size(); ++i) {
    Saved& saved = log[i];
    // Only the first entry tells the state before the scope. An entity made and destroyed in it is
    // handed on as made, from no partition.
    if (!saved.first) continue;
    switch (saved.undoes) {
      case Undoes::kMaking:
        on_commit(saved.tag, kNullTag, [] { return std::unique_ptr<Record>(); });
        break;
      case Undoes::kRecord:
        on_commit(saved.tag, saved.before->partition, [&] { return std::move(saved.before); });
        break;
      case Undoes::kLink:
      case Undoes::kField:
        on_commit(saved.tag, saved.partition,
                  [&] { return RecordBefore(log, fields, i, by_entity); });
        break;
    }
  }
}

// Rebuilds the entity as it was before its entry `first` by taking back its links and fields. If
// its entries are link 3, field 8 and record 12, it starts from the copy in 12 and takes back 8,
// then 3.
std::unique_ptr<Record> Store::RecordBefore(std::vector<Saved>& log,
                                            const std::vector<FieldChange>& fields,
                                            std::size_t first,
                                            std::vector<std::uint32_t>& by_entity) const {
  const auto entity_then_place = [&](std::uint32_t a, std::uint32_t b) {
    return std::pair(log[a].tag, a) < std::pair(log[b].tag, b);
  };
  // Sorted when first needed and then shared by all entities of this commit.
  if (by_entity.empty()) {
    by_entity.resize(log.size());
    for (std::uint32_t i = 0; i < log.size(); ++i) by_entity[i] = i;
    std::ranges::sort(by_entity, entity_then_place);
  }
  // The entity's entries, oldest first, from the first on.
  const auto begin =
      std::ranges::lower_bound(by_entity, static_cast<std::uint32_t>(first), entity_then_place);
  const Tag tag = log[first].tag;
  auto end = begin;
  while (end != by_entity.end() && log[*end].tag == tag) ++end;

  // A whole record in the log is the entity as it was there; else it is as it is now.
  const auto copy = std::ranges::find(begin, end, Undoes::kRecord,
                                      [&](std::uint32_t i) { return log[i].undoes; });
  // Without a whole record in the log the entity was not destroyed, as Destroy logs one, so its
  // slot has a record to clone.
  std::unique_ptr<Record> record =
      copy != end ? std::move(log[*copy].before) : slots_[tag].record->Clone();
  for (auto entry = copy; entry != begin;) {
    const Saved& saved = log[*--entry];
    if (saved.undoes == Undoes::kLink) {
      record->links()[saved.link] = saved.old;
    } else {
      fields[saved.old].put(*record, fields[saved.old].old);
    }
  }
  return record;
}

// Drops everything without undoing or committing it.
void Store::Clear() {
  for (const Saved& saved : log_) flags_[saved.tag] &= static_cast<std::uint8_t>(~kLogged);
  log_.clear();
  fields_.clear();
  copied_.clear();
  scopes_.clear();
  bodies_.clear();
  for (Feed& feed : feeds_) {
    for (const Tag tag : feed.changed) flags_[tag] = 0;
    feed = {.cleared = true};
  }
  // The slots are emptied but their tags are not used again: if 90 was the last, the next is 91,
  // and an old tag finds nothing.
  for (; first_tag_ < next_tag(); ++first_tag_) slots_[first_tag_] = {};
  last_identifier_ = 0;
  ++revision_;
}

}  // namespace qk
