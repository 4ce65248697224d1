#pragma once

#include <map>
#include <memory>
#include <vector>

#include "qdkernel/store/delta.h"
#include "qdkernel/store/store.h"
#include "qk/partition.h"

namespace qk {

// A partition and its history.
//
// The marks form a tree, since work may go on after going back. Each mark holds the delta to its
// parent, and the partition the delta to its current mark. All deltas lead away from the present
// state, so going to a mark crosses those on the way and thereby turns them round.
//
// Nothing here is undone with a failing call, so each function checks before it changes anything.
class Partition {
 public:
  static Partition& Create();
  // Both refuse an unknown tag.
  static Partition& Get(QK_PARTITION_t tag);
  static Partition& OfMark(QK_PMARK_t mark);
  static Partition* FindByMark(QK_PMARK_t mark);
  static const std::map<QK_PARTITION_t, Partition>& All();

  // Forgets the partition with its marks. What it holds is the caller's to remove.
  static void Drop(QK_PARTITION_t tag);
  static void DropAll();

  // Enters a committed change in the history of each partition that it concerns. `was_in` held the
  // entity before the change (0 when none did); the record as it was then is asked for only when
  // that partition's history lacks it.
  static void NoteChange(Tag tag, QK_PARTITION_t was_in, Store::Before before);

  QK_PARTITION_t tag() const { return tag_; }
  int type = QK_PARTITION_type_standard;

  QK_PMARK_t initial_mark() const { return marks_.begin()->first; }
  QK_PMARK_t current_mark() const { return current_; }
  bool at_current_mark() const { return pending_.empty(); }
  std::vector<QK_PMARK_t> marks() const;
  const std::vector<QK_PMARK_t>& Following(QK_PMARK_t mark) const;

  QK_PMARK_t MakeMark();
  void AdvanceMark();
  // Refuses a mark at which the partition held an entity that now lives in another one.
  void GoTo(QK_PMARK_t mark);
  // Any but the initial mark.
  void DeleteMark(QK_PMARK_t mark);

  struct Changes {
    std::vector<Tag> gone, changed, made;
  };
  // Refuses a mark that does not lie behind the present state.
  Changes ChangesSince(QK_PMARK_t mark) const;

 private:
  struct Mark {
    QK_PMARK_t parent = kNullTag;
    std::vector<QK_PMARK_t> children;
    Delta delta;
  };
  // The marks whose deltas are crossed from the current mark to another, in that order.
  using Route = std::vector<QK_PMARK_t>;

  Route RouteTo(QK_PMARK_t mark) const;
  // The entity's record at the end of the route; null when it does not exist there.
  const Record* RecordAtEndOf(const Route& route, Tag tag) const;
  // The child through which the current mark descends from `mark`; null if it does not.
  QK_PMARK_t ChildTowardsPresent(QK_PMARK_t mark) const;
  // Makes the delta of a mark that lies ahead span `bypassed` too, which is about to be folded
  // away.
  void Bridge(QK_PMARK_t ahead, QK_PMARK_t fork, const Delta& bypassed);

  QK_PARTITION_t tag_ = kNullTag;
  std::map<QK_PMARK_t, Mark> marks_;  // a parent is older than its children
  QK_PMARK_t current_ = kNullTag;
  Delta pending_;
};

}  // namespace qk
