#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "qdkernel/store/error.h"
#include "qdkernel/store/function_ref.h"
#include "qdkernel/store/paged.h"
#include "qdkernel/store/record.h"
#include "qdkernel/store/way_back.h"
#include "qk/classes.h"

namespace qk {

// Every entity of the session, by tag, and the undo log of the running call.
//
// All change goes through Create, Edit, Link and Destroy, inside an undo scope. Each saves the
// record before touching it, so a scope can be undone however it ends.
class Store {
 public:
  // Null for a null, unknown or dead tag.
  const Record* Find(Tag tag) const {
    return static_cast<std::size_t>(tag) < slots_.size() ? slots_[tag].record.get() : nullptr;
  }

  // Refuses a null or dead tag. The class is taken on trust. The reference is good until the
  // entity dies or a scope is undone.
  template <class T = Record>
  const T& Get(Tag tag) const {
    const Record* record = Find(tag);
    if (!record) RefuseDead(tag);
    return static_cast<const T&>(*record);
  }

  // The entities that link to `target` in `role`, in tag order. Good until the next change.
  std::span<const Tag> Referrers(Tag target, Role role) const;

  // Stores a record under a new tag. It goes to the current partition unless it names one.
  Tag Create(std::unique_ptr<Record> record);

  // The record, to change anything but its links.
  template <class T = Record>
  T& Edit(Tag tag) {
    return static_cast<T&>(Touch(tag));
  }

  void Link(Tag source, Role role, Tag target);

  // Removes the record with its attributes and its places in groups. Whatever else links to it is
  // the caller's to mend.
  void Destroy(Tag tag);

  // The class that the tag has or had; QK_CLASS_null if it never named an entity.
  QK_CLASS_t LastKind(Tag tag) const;

  // An identifier above all that have been handed out or reserved.
  int NewIdentifier() { return ++last_identifier_; }
  void ReserveIdentifier(int identifier) {
    last_identifier_ = std::max(last_identifier_, identifier);
  }

  // A tag for something that is not an entity, such as a partition or a mark.
  Tag ReserveTag();
  Tag next_tag() const { return static_cast<Tag>(slots_.size()); }

  Revision revision() const { return revision_; }

  // The bodies of all partitions.
  const std::set<Tag>& bodies() const { return bodies_; }

  QK_PARTITION_t current_partition = 0;

  // Undo scopes nest; Transaction pairs these calls. Keeping the outermost scope hands `on_commit`
  // each changed record as it was before that scope (null for a new one), oldest first.
  void OpenScope();
  void KeepScope();
  void UndoScope();
  std::size_t open_scopes() const { return scopes_.size(); }
  bool has_uncommitted_changes() const { return !log_.empty(); }
  void (*on_commit)(Tag tag, std::unique_ptr<Record> before) = nullptr;

  // Puts `record` (or none) under the tag and gives back what was there. Not logged: this is how
  // marks are returned to.
  std::unique_ptr<Record> Exchange(Tag tag, std::unique_ptr<Record> record);

  // Visits every live entity of the session, in tag order.
  void ForEach(FunctionRef<void(Tag, const Record&)> visit) const;

  // A feed of change for one user that keeps derived data about many entities at once, such as an
  // index of faces: `TakeChanged(feed)` gives the tags whose records were made, changed, relinked
  // or dropped since that feed was last taken, each once, in no order; none when the store has
  // been cleared since, as then all is new.
  int OpenFeed();
  std::optional<std::vector<Tag>> TakeChanged(int feed);

  // Drops every entity and scope. Tags and revisions go on from where they were.
  void Clear();

 private:
  struct Slot {
    std::unique_ptr<Record> record;
    WaysBack ways_back;
  };
  struct Feed {
    std::vector<Tag> changed;
    bool cleared = false;  // since it was last taken
  };
  struct Saved {
    Tag tag;
    std::unique_ptr<Record> before;
  };
  struct Scope {
    std::uint64_t id;
    std::size_t first_saved;
  };

  template <class T>
  static Paged<T> WithNullTag() {
    Paged<T> paged;
    paged.push_back({});
    return paged;
  }

  [[noreturn]] static void RefuseDead(Tag tag);
  Record& Touch(Tag tag);
  void Relink(Tag source, Role role, Tag from, Tag to);
  Revision NoteChange(Tag tag);

  // Slot 0 is the null tag's. The three grow in step.
  Paged<Slot> slots_ = WithNullTag<Slot>();
  Paged<QK_CLASS_t> kinds_ = WithNullTag<QK_CLASS_t>();
  Paged<std::uint8_t> in_feeds_ = WithNullTag<std::uint8_t>();  // a bit for each feed that holds it
  Tag first_tag_ = 1;                                // since the store was last cleared
  int last_identifier_ = 0;
  std::set<Tag> bodies_;
  std::vector<Saved> log_;
  std::vector<Scope> scopes_;
  std::uint64_t last_scope_id_ = 0;
  Revision revision_ = 0;
  std::vector<Feed> feeds_;
};

// The session's store.
extern Store store;

// An attempt: all changes made during its life are undone at its end, unless it is kept.
class Transaction {
 public:
  Transaction() : depth_(store.open_scopes()) { store.OpenScope(); }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    while (store.open_scopes() > depth_) store.UndoScope();
  }

  void Keep() {
    while (store.open_scopes() > depth_) store.KeepScope();
  }

 private:
  std::size_t depth_;
};

}  // namespace qk
