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

constexpr std::size_t kMaxFeeds = 8;  // the bits of a tag's mark

}  // namespace

void Store::RefuseDead(Tag tag) { Refuse(QK_ERROR_not_an_entity, tag); }

std::span<const Tag> Store::Referrers(Tag target, Role role) const {
  return slots_[target].ways_back.Sources(role);
}

Tag Store::ReserveTag() {
  kinds_.push_back(QK_CLASS_null);
  in_feeds_.push_back(0);
  slots_.push_back({});
  return next_tag() - 1;
}

Tag Store::Create(std::unique_ptr<Record> record) {
  Require(!scopes_.empty(), QK_ERROR_internal);
  const Tag tag = ReserveTag();
  if (!record->partition) record->partition = current_partition;
  if (!record->identifier) record->identifier = NewIdentifier();
  kinds_[tag] = record->kind;
  record->saved_in_ = scopes_.back().id;
  log_.push_back({tag, nullptr});
  Exchange(tag, std::move(record));
  return tag;
}

Record& Store::Touch(Tag tag) {
  Require(!scopes_.empty(), QK_ERROR_internal);
  Record& record = const_cast<Record&>(Get(tag));
  if (record.saved_in_ < scopes_.back().id) {
    log_.push_back({tag, record.Clone()});
    record.saved_in_ = scopes_.back().id;
  }
  record.revision = NoteChange(tag);
  return record;
}

void Store::Link(Tag source, Role role, Tag target) {
  const Record& record = Get(source);
  const std::span<const Role> roles = record.roles();
  const std::size_t index = std::ranges::find(roles, role) - roles.begin();
  Require(index < roles.size(), QK_ERROR_internal, source);
  if (record.links()[index] == target) return;
  Relink(source, role, std::exchange(Touch(source).links()[index], target), target);
}

void Store::Destroy(Tag tag) {
  Require(!scopes_.empty(), QK_ERROR_internal);
  const bool saved = Get(tag).saved_in_ >= scopes_.back().id;
  for (const Role role : {Role::kAttribOwner, Role::kMembershipEntity, Role::kMembershipGroup}) {
    while (!Referrers(tag, role).empty()) Destroy(Referrers(tag, role).back());
  }
  if (saved) {
    Exchange(tag, nullptr);
    return;
  }
  log_.push_back({tag, nullptr});
  log_.back().before = Exchange(tag, nullptr);
}

QK_CLASS_t Store::LastKind(Tag tag) const {
  return static_cast<std::size_t>(tag) < kinds_.size() ? kinds_[tag] : QK_CLASS_null;
}

void Store::ForEach(FunctionRef<void(Tag, const Record&)> visit) const {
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
  if (to) slots_[to].ways_back.Add(role, source);
  if (!ChangesTarget(role)) return;
  for (const Tag target : {from, to}) {
    if (Record* record = slots_[target].record.get()) record->revision = NoteChange(target);
  }
}

Revision Store::NoteChange(Tag tag) {
  std::uint8_t& in_feeds = in_feeds_[tag];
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
  for (const Tag tag : taken.changed) in_feeds_[tag] &= static_cast<std::uint8_t>(~(1U << feed));
  std::vector<Tag> changed = std::exchange(taken.changed, {});
  if (std::exchange(taken.cleared, false)) return std::nullopt;
  return changed;
}

void Store::OpenScope() { scopes_.push_back({++last_scope_id_, log_.size()}); }

void Store::KeepScope() {
  const std::uint64_t id = scopes_.back().id;
  scopes_.pop_back();
  if (!scopes_.empty() || log_.empty()) return;
  for (Saved& saved : std::exchange(log_, {})) {
    // Inner scopes save a record again; only its first image is from before the whole scope.
    const bool first = !saved.before || saved.before->saved_in_ < id;
    if (first && on_commit) on_commit(saved.tag, std::move(saved.before));
  }
}

void Store::UndoScope() {
  for (; log_.size() > scopes_.back().first_saved; log_.pop_back()) {
    Exchange(log_.back().tag, std::move(log_.back().before));
  }
  scopes_.pop_back();
}

void Store::Clear() {
  log_.clear();
  scopes_.clear();
  bodies_.clear();
  for (Feed& feed : feeds_) {
    for (const Tag tag : feed.changed) in_feeds_[tag] = 0;
    feed = {.cleared = true};
  }
  for (; first_tag_ < next_tag(); ++first_tag_) slots_[first_tag_] = {};
  last_identifier_ = 0;
  ++revision_;
}

}  // namespace qk
