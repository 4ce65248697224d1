#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "qdkernel/store/error.h"
#include "qdkernel/store/function_ref.h"
#include "qdkernel/store/paged.h"
#include "qdkernel/store/record.h"
#include "qdkernel/store/way_back.h"
#include "qk/classes.h"

namespace qk {

// The class and type of a pointer to a data member.
template <class>
struct MemberOf;
template <class C, class F>
struct MemberOf<F C::*> {
  using Owner = C;
  using Field = F;
};

// Every entity of the session, by tag, and the undo log of the running call.
//
// All change goes through Create, Set, Edit, Link and Destroy, inside an undo scope. Each logs what
// it is about to change before touching it, so a scope can be undone however it ends: Link and Set
// the old value of the one link or field, Edit the whole record, Destroy the record itself.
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

  // The record, to change anything but its links. The log keeps a copy of it; Set is cheaper where
  // one field changes.
  template <class T = Record>
  T& Edit(Tag tag) {
    return static_cast<T&>(Touch(tag));
  }

  // Changes one plain field of the record, such as `&EdgeRecord::precision`.
  template <auto kField>
  void Set(Tag tag, const typename MemberOf<decltype(kField)>::Field& value) {
    using Owner = typename MemberOf<decltype(kField)>::Owner;
    using Field = typename MemberOf<decltype(kField)>::Field;
    static_assert(std::is_trivially_copyable_v<Field> && sizeof(Field) <= kFieldBytes);
    Owner& record = static_cast<Owner&>(Changing(tag));
    FieldChange& change = LogField(tag, record);
    change.put = [](Record& into, const std::byte* old) {
      std::memcpy(&(static_cast<Owner&>(into).*kField), old, sizeof(Field));
    };
    std::memcpy(change.old, &(record.*kField), sizeof(Field));
    record.*kField = value;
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

  // Undo scopes nest; Transaction pairs these calls. Keeping the outermost scope tells `on_commit`
  // of each entity that changed in it, oldest first: the partition that held it before the scope (0
  // when it did not exist then) and a way to have its record as it was then, which costs a copy and
  // is worked out from the log only when asked for.
  void OpenScope();
  void KeepScope();
  void UndoScope();
  std::size_t open_scopes() const { return scopes_.size(); }
  bool has_uncommitted_changes() const { return !log_.empty(); }
  using Before = FunctionRef<std::unique_ptr<Record>()>;
  void (*on_commit)(Tag tag, QK_PARTITION_t was_in, Before before) = nullptr;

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
  // What an entry of the log puts back.
  enum class Undoes : std::uint8_t { kMaking, kRecord, kLink, kField };
  struct Saved {
    Tag tag;
    Undoes undoes;
    std::uint8_t link = 0;  // the link's index, for kLink
    bool first = false;     // the entity's first entry since the outermost scope opened
    Tag old = kNullTag;     // the link's old target, for kLink; the change's index, for kField
    QK_PARTITION_t partition = 0;    // the record's, for kLink and kField
    std::unique_ptr<Record> before;  // the whole record, for kRecord
  };
  static constexpr std::size_t kFieldBytes = 24;
  struct FieldChange {
    void (*put)(Record& record, const std::byte* old);
    alignas(8) std::byte old[kFieldBytes];
  };
  struct Scope {
    std::size_t first_saved;
  };

  template <class T>
  static Paged<T> WithNullTag() {
    Paged<T> paged;
    paged.push_back({});
    return paged;
  }

  [[noreturn]] static void RefuseDead(Tag tag);
  // The record, its revision moved on; logs nothing.
  Record& Changing(Tag tag);
  Record& Touch(Tag tag);
  Saved& Log(Tag tag, Undoes undoes);
  FieldChange& LogField(Tag tag, const Record& record);
  void Undo(Saved& saved);
  void Commit();
  // Tells `on_commit` of each entity in the log.
  void HandOn(std::vector<Saved>& log, const std::vector<FieldChange>& fields);
  // The record of the first entry's entity as it was before the log, made by taking back the later
  // entries of that entity; `by_entity` orders the log by entity, and is made on first use.
  std::unique_ptr<Record> RecordBefore(std::vector<Saved>& log,
                                       const std::vector<FieldChange>& fields, std::size_t first,
                                       std::vector<std::uint32_t>& by_entity) const;
  void Relink(Tag source, Role role, Tag from, Tag to);
  Revision NoteChange(Tag tag);

  // Slot 0 is the null tag's. The three grow in step.
  Paged<Slot> slots_ = WithNullTag<Slot>();
  Paged<QK_CLASS_t> kinds_ = WithNullTag<QK_CLASS_t>();
  // A bit for each feed that holds the tag, and one for a tag that the log holds.
  Paged<std::uint8_t> flags_ = WithNullTag<std::uint8_t>();
  Tag first_tag_ = 1;  // since the store was last cleared
  int last_identifier_ = 0;
  std::set<Tag> bodies_;
  std::vector<Saved> log_;
  std::vector<FieldChange> fields_;  // of the kField entries, in step
  // The entities that Edit has copied into the log, each with the place of its latest copy.
  std::unordered_map<Tag, std::size_t> copied_;
  std::vector<Scope> scopes_;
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
