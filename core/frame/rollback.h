// Rollback marks, and the partition that an operation works in.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <vector>

#include "core/math/tag.h"
#include "qk/partition.h"
#include "qk/session.h"

namespace qmr {

class QIM_API;

inline constexpr QK_PMARK_t kNoMark = 0;

// Hands out the marks of one operation, and keeps their number bounded however many are asked for.
// When it ends it deletes them, brings the bodies of its work partition home, and restores the
// session's current partition and bulletin board.
class QIM_RollbackHandler {
 public:
  explicit QIM_RollbackHandler(const QIM_RollbackHandler* enclosing) : enclosing_(enclosing) {}
  QIM_RollbackHandler(const QIM_RollbackHandler&) = delete;
  QIM_RollbackHandler& operator=(const QIM_RollbackHandler&) = delete;
  ~QIM_RollbackHandler();

  // Chooses the partition to work in: that of the operation's target, or, when one is asked for and
  // the target's has a history, a fresh one. Throws a mild error on failure.
  void Start(QIM_API& owner, bool use_partition_rollback, QK_PMARK_t caller_mark);

  // Marks the present state. A mark made without `keep` may be moved on by the next one made.
  bool MakeRollbackMark(QK_PMARK_t& mark, bool keep);

  // Returns whether the model is back at the mark. The marks made since are gone.
  bool RollbackToMark(QK_PMARK_t mark);

  // Says that the mark is no longer needed; false only for kNoMark. `clear_exclusion` also lifts a
  // thread exclusion that has arisen since the mark.
  bool ReleaseRollbackMarks(QK_PMARK_t mark, bool clear_exclusion);

  // Takes the model back to where Start left it, and returns whether it did. A nested operation has
  // no such mark: its caller's guard does that.
  bool UndoOperation() noexcept;

  // Whether the work since Start left a body with a kernel-check fault that it did not have
  // (core/frame/new_faults.h). Always false for a nested operation: its caller's work includes it.
  bool WorkLeftNewFaults() const;

  // When a body cannot be moved, the work partition is given up for the target's own.
  bool MoveBodiesToWorkPartition(std::span<const Tag> bodies);
  bool MoveBodiesToWorkPartition(Tag body) { return MoveBodiesToWorkPartition({&body, 1}); }

  bool WorksInOwnWorkPartition() const {
    return work_partition_ != 0 && partition_ == work_partition_;
  }
  // Whether the partition in use is a scratch one without history.
  bool InWorkPartition() const;
  bool WorkPartitionAbandoned() const { return abandoned_; }
  // The same for this operation or any that encloses it.
  bool AnyWorkPartitionAbandoned() const;

 private:
  bool IsFreshPartition(QK_PARTITION_t partition) const;
  bool OpenWorkPartition();
  void UseTargetPartition();
  bool AbandonWorkPartition();
  void AdoptCallerMark(QK_PMARK_t mark);

  QK_PMARK_t AdvanceNewestMark();
  QK_PMARK_t PushNewMark();
  void Compact();
  void PurgeDeadMarks();
  void DeleteMarks(size_t first, size_t last);
  size_t FirstOwnMark() const { return caller_mark_adopted_ ? 1 : 0; }

  void RecordMarkExclusion(QK_PMARK_t mark);
  std::optional<int> NewExclusionSince(QK_PMARK_t mark) const;
  void ClearExclusionSince(QK_PMARK_t mark);
  static void ResetBulletinBoard();

  void Finish() noexcept;
  void DeleteOwnMarks() noexcept;
  void LeaveTargetPartition() noexcept;
  void LeaveWorkPartition() noexcept;
  void AdvanceCallerMark() const;

  const QIM_RollbackHandler* enclosing_;
  int saved_board_status_ = QK_BB_status_off;

  QK_PARTITION_t starting_partition_ = 0;
  QK_PARTITION_t target_partition_ = 0;
  int target_partition_type_ = QK_PARTITION_type_standard;
  QK_PARTITION_t work_partition_ = 0;
  QK_PARTITION_t partition_ = 0;  // The one in use; 0 until started.
  bool abandoned_ = false;

  QK_PMARK_t entry_mark_ = kNoMark;    // For UndoOperation.
  QK_PMARK_t initial_mark_ = kNoMark;  // Parts the application's history from the operation's.
  QK_PMARK_t caller_mark_ = kNoMark;
  bool caller_mark_adopted_ = false;  // As the first of marks_.

  std::vector<QK_PMARK_t> marks_;          // Oldest first.
  std::map<QK_PMARK_t, bool> live_marks_;  // Not yet released, and whether made to be kept.
  bool keep_last_mark_ = true;
  int marks_made_ = 0;                         // Since the last compaction.
  std::map<QK_PMARK_t, int> mark_exclusions_;  // Of the marks made while one was in force.
};

// The handler of the innermost running operation. Throws when none is running.
QIM_RollbackHandler& CurrentRollbackHandler();

// A mark round a risky step. Unless Keep is called, the step is undone when the scope ends, by an
// exception too:
//
//   ScopedMark mark;
//   if (!ReplaceCurve(edge, curve) || HasFaults(edge)) return false;
//   mark.Keep();
class ScopedMark {
 public:
  struct Options {
    bool keep = true;              // Off: the next mark made may move this one on.
    bool clear_exclusion = false;  // On release.
    bool wanted = true;            // Off: no mark is made, and the guard does nothing.
  };

  ScopedMark() : ScopedMark(Options{}) {}
  explicit ScopedMark(Options options);
  ScopedMark(const ScopedMark&) = delete;
  ScopedMark& operator=(const ScopedMark&) = delete;
  ~ScopedMark();

  bool made() const { return mark_ != kNoMark; }
  QK_PMARK_t tag() const { return mark_; }

  // What stands when the scope ends will stay. RollBack still works.
  void Keep() { kept_ = true; }
  // Keep, when `succeeded`; returns it.
  bool KeepIf(bool succeeded) {
    if (succeeded) Keep();
    return succeeded;
  }

  // Undoes the step now, for instance to try another way. Returns whether that worked.
  bool RollBack();

  // Keeps what stands and gives the mark up before the scope ends.
  void Release();

  // Leaves a thread exclusion that has arisen since the mark as it is when the mark is released.
  void KeepExclusion() { clear_exclusion_ = false; }

 private:
  QIM_RollbackHandler* handler_ = nullptr;
  QK_PMARK_t mark_ = kNoMark;
  bool clear_exclusion_;
  bool kept_ = false;
};

}  // namespace qmr
