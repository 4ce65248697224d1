/*
 * Lets an operation undo single steps, or the whole of its work, by means of kernel partition
 * marks. Start picks the partition to work in and sets the entry mark; steps then take marks, go
 * back to them and release them, directly or through ScopedMark; the destructor deletes the marks,
 * moves bodies home and restores the session. The stack marks_ and the table live_marks_ are
 * changed together, and together decide whether the newest mark can be moved on or a new one is
 * needed. While partition_ is 0 there is nothing to finish.
 */
#include "core/frame/rollback.h"

#include <algorithm>
#include <utility>

#include "core/frame/errors.h"
#include "core/frame/new_faults.h"
#include "core/frame/operation.h"
#include "core/frame/protected_frame.h"
#include "core/kernel/conventions.h"
#include "qk/entity.h"

namespace qmr {
namespace {

constexpr int kMarksBeforeCompaction = 101;
constexpr size_t kDeadMarksBeforePurge = 10;

// The thread exclusion in force, if any.
std::optional<int> AskExclusion() {
  int exclusion = QK_THREAD_exclusion_none;
  QK_LOGICAL_t in_force = QK_LOGICAL_false;
  QK_THREAD_ask_exclusion(&exclusion, &in_force);
  if (exclusion == QK_THREAD_exclusion_none || !in_force) return std::nullopt;
  return exclusion;
}

bool IsMark(QK_PMARK_t mark) { return Holds(QK_PMARK_is, mark); }

QK_PMARK_t CurrentMark(QK_PARTITION_t partition) {
  QK_PMARK_t mark = kNoMark;
  QK_LOGICAL_t at_mark = QK_LOGICAL_false;
  QK_PARTITION_ask_pmark(partition, &mark, &at_mark);
  return mark;
}

int DeleteKernelMarks(std::span<const QK_PMARK_t> marks) {
  // An empty span succeeds without a kernel call, so callers need not test for it.
  if (marks.empty()) return QK_ERROR_none;
  KernelArray<QK_PMARK_t> kept;
  return QK_PMARK_delete(Count(marks), marks.data(), kept.count_out(), kept.out());
}

int DeletePartition(QK_PARTITION_t partition) {
  QK_PARTITION_delete_o_t options = QK_PARTITION_delete_o_default();
  // The partition goes together with whatever it holds, so callers have either just created it or
  // asked for its bodies first.
  options.delete_non_empty = QK_LOGICAL_true;
  return QK_PARTITION_delete(partition, &options);
}

}  // namespace

// ---- Starting ----

void QIM_RollbackHandler::Start(QIM_API& owner, bool use_partition_rollback,
                                QK_PMARK_t caller_mark) {
  bool rollback_on = false;
  RefuseIfError(AskFlag(rollback_on, QK_SESSION_is_rollback_on));
  if (!rollback_on) throw CQDMildErrorException(QMR_ERROR_rollback_not_started);

  RefuseIfError(QK_BB_ask_status(QK_BB_session, &saved_board_status_));
  if (saved_board_status_ != QK_BB_status_off)
    RefuseIfError(QK_BB_set_status(QK_BB_session, QK_BB_status_off));

  RefuseIfError(QK_SESSION_ask_curr_partition(&starting_partition_));
  const Tag target = owner.TargetEntity();
  // No target, a failed query and a zero partition all fall back to the session's current
  // partition.
  if (target == kNullTag || QK_ENTITY_ask_partition(target, &target_partition_) ||
      !target_partition_) {
    target_partition_ = starting_partition_;
  }
  // Read before UseTargetPartition can turn the partition into a scratch one, since
  // LeaveTargetPartition puts this type back.
  QK_PARTITION_ask_type(target_partition_, &target_partition_type_);
  // Set ahead of the freshness test below, which leaves this mark out of its count.
  caller_mark_ = caller_mark;

  const bool wants_work_partition = use_partition_rollback && !AnyWorkPartitionAbandoned() &&
                                    !IsFreshPartition(target_partition_);
  if (!wants_work_partition || !OpenWorkPartition()) {
    if (target_partition_ != starting_partition_) QK_PARTITION_set_current(target_partition_);
    UseTargetPartition();
  }
  // A body that cannot be moved makes the handler give up the work partition and change
  // partition_. The caller's mark and the entry mark therefore come after the move, when the
  // partition is settled.
  owner.MoveBodiesToWorkPartition();
  AdoptCallerMark(caller_mark);
  if (!owner.IsNested()) RefuseIfError(QK_PARTITION_make_pmark(partition_, &entry_mark_));
}

// A fresh partition has no marks but its initial one and the caller's.
bool QIM_RollbackHandler::IsFreshPartition(QK_PARTITION_t partition) const {
  KernelArray<QK_PMARK_t> marks;
  // A partition whose marks cannot be read counts as having a history.
  if (QK_PARTITION_ask_pmarks(partition, marks.count_out(), marks.out())) return false;
  const auto is_history = [&](QK_PMARK_t mark) {
    for (const QIM_RollbackHandler* handler = this; handler; handler = handler->enclosing_) {
      if (mark == handler->entry_mark_) return false;
    }
    return mark != caller_mark_;
  };
  // The one mark allowed is the initial one. An initial mark plus the caller's counts as 1 and is
  // fresh; one more mark from the application makes 2, which is a history.
  return std::ranges::count_if(marks, is_history) <= 1;
}

bool QIM_RollbackHandler::OpenWorkPartition() {
  if (QK_PARTITION_create_empty(&work_partition_)) return false;
  partition_ = work_partition_;
  QK_PARTITION_set_type(work_partition_, QK_PARTITION_type_scratch);
  if (QK_PARTITION_set_current(work_partition_) == QK_ERROR_none) return true;
  // partition_ still names the deleted partition here; Start calls UseTargetPartition on false,
  // which corrects it.
  DeletePartition(std::exchange(work_partition_, 0));
  return false;
}

void QIM_RollbackHandler::UseTargetPartition() {
  partition_ = target_partition_;
  // The type is changed only without a history; the saved type tells LeaveTargetPartition what to
  // restore.
  if (target_partition_type_ != QK_PARTITION_type_scratch && IsFreshPartition(target_partition_)) {
    QK_PARTITION_set_type(target_partition_, QK_PARTITION_type_scratch);
  }
}

bool QIM_RollbackHandler::MoveBodiesToWorkPartition(std::span<const Tag> bodies) {
  if (partition_ == target_partition_) {
    abandoned_ = false;
    return true;
  }
  if (AnyWorkPartitionAbandoned()) return AbandonWorkPartition();

  // The search does the moving and stops at the first body refused. With bodies a, b, c and c
  // refused, a and b have moved and are the ones that go back below.
  const auto stuck = std::ranges::find_if(bodies, [&](Tag body) {
    return QK_BODY_change_partition(body, partition_) != QK_ERROR_none;
  });
  if (stuck == bodies.end()) return true;
  for (Tag body : std::span(bodies.begin(), stuck))
    QK_BODY_change_partition(body, target_partition_);
  return AbandonWorkPartition();
}

bool QIM_RollbackHandler::AbandonWorkPartition() {
  abandoned_ = true;
  // On this failure partition_ still names the work partition, so the operation goes on there and
  // Finish clears it up.
  if (QK_PARTITION_set_current(target_partition_)) return false;
  QK_PARTITION_t current = 0;
  // The switch is checked against what the session reports, and tried again only if the work
  // partition is still the current one.
  const bool has_left = QK_SESSION_ask_curr_partition(&current) != QK_ERROR_none ||
                        current != work_partition_ ||
                        QK_PARTITION_set_current(target_partition_) == QK_ERROR_none;
  // A body that could not be moved back keeps the work partition, which would take it along if it
  // were deleted; the end of the operation brings it home.
  std::vector<Tag> stuck;
  if (has_left && AskList(stuck, QK_PARTITION_ask_bodies, work_partition_) == QK_ERROR_none &&
      stuck.empty()) {
    DeletePartition(work_partition_);
    // Zero tells Finish that there is nothing left to empty. A value that stays while partition_
    // is the target's makes it call LeaveWorkPartition as well.
    work_partition_ = 0;
  }
  UseTargetPartition();
  return true;
}

bool QIM_RollbackHandler::InWorkPartition() const {
  int type = QK_PARTITION_type_standard;
  // This can also hold for the target's own partition, once UseTargetPartition has made it
  // scratch.
  return IsFreshPartition(partition_) &&
         QK_PARTITION_ask_type(partition_, &type) == QK_ERROR_none &&
         type == QK_PARTITION_type_scratch;
}

bool QIM_RollbackHandler::AnyWorkPartitionAbandoned() const {
  return abandoned_ || (enclosing_ && enclosing_->AnyWorkPartitionAbandoned());
}

// A nested operation shares the caller's mark for as long as the enclosing one has no other.
void QIM_RollbackHandler::AdoptCallerMark(QK_PMARK_t mark) {
  if (mark == kNoMark) {
    const bool shareable = enclosing_ && enclosing_->caller_mark_adopted_ &&
                           enclosing_->marks_.size() == 1 && !enclosing_->keep_last_mark_;
    if (!shareable || WorksInOwnWorkPartition()) return;
    mark = enclosing_->marks_.front();
  }
  // A mark that cannot be shared, such as one left behind in the target's partition when the work
  // is done in a work partition, is no longer the operation's to advance at the end.
  caller_mark_ = kNoMark;
  QK_PARTITION_t partition = 0;
  // An adopted mark becomes the first entry of marks_, and FirstOwnMark relies on that, so nothing
  // may be stacked before it.
  if (!IsMark(mark) || initial_mark_ != kNoMark || !marks_.empty() ||
      QK_PMARK_ask_partition(mark, &partition) || partition != partition_)
    return;
  caller_mark_ = mark;
  marks_.push_back(mark);
  caller_mark_adopted_ = true;
  // The mark has no entry in live_marks_ either, so the first mark asked for may advance it
  // instead of adding one.
  keep_last_mark_ = false;
  RecordMarkExclusion(mark);
}

// ---- Marks ----

bool QIM_RollbackHandler::MakeRollbackMark(QK_PMARK_t& mark, bool keep) {
  // Advancing adds no entry to marks_. Steps that mark and release in turn thus reuse one mark,
  // and the stack grows only when the newest one is still needed or is not current.
  mark = AdvanceNewestMark();
  if (mark == kNoMark) mark = PushNewMark();
  // A refused mark still counts as asked for, and says what the next one may do.
  keep_last_mark_ = keep;
  ++marks_made_;
  if (mark == kNoMark) return false;
  RecordMarkExclusion(mark);
  live_marks_[mark] = keep;
  return true;
}

// The kernel advances whichever mark is current, so that must be ours, and one that no step still
// counts on.
QK_PMARK_t QIM_RollbackHandler::AdvanceNewestMark() {
  if (keep_last_mark_ || marks_.empty()) return kNoMark;
  const auto live = live_marks_.find(marks_.back());
  if ((live != live_marks_.end() && live->second) || CurrentMark(partition_) != marks_.back())
    return kNoMark;
  QK_PMARK_t mark = kNoMark;
  // If the kernel gives no mark back, MakeRollbackMark sees kNoMark and pushes a new one instead.
  QK_PARTITION_advance_pmark(partition_, &mark);
  return mark;
}

QK_PMARK_t QIM_RollbackHandler::PushNewMark() {
  // The initial mark is made just before the operation's first own mark. An adopted caller's mark
  // already fills marks_ and takes its place, so the two never exist together.
  if (marks_.empty() && initial_mark_ == kNoMark && !WorksInOwnWorkPartition() &&
      !InWorkPartition()) {
    QK_PARTITION_make_pmark(partition_, &initial_mark_);
    RecordMarkExclusion(initial_mark_);
  }
  // A mark the kernel refused is not stacked: every entry must be one that can be gone back to.
  QK_PMARK_t mark = kNoMark;
  if (QK_PARTITION_make_pmark(partition_, &mark) == QK_ERROR_none) marks_.push_back(mark);
  return mark;
}

bool QIM_RollbackHandler::RollbackToMark(QK_PMARK_t mark) {
  // Once the goto has worked this stays true, so an exception swallowed in the tidying of marks_
  // does not hide that the model is back.
  bool is_back = false;
  try {
    if (!IsMark(mark)) return false;
    ResetBulletinBoard();
    if (QK_PMARK_goto(mark)) return false;
    is_back = true;
    if (!marks_.empty() && mark == marks_.back()) return true;

    const auto found = std::ranges::find(marks_, mark);
    // With marks_ {a, b, c} and a as the goal, DeleteMarks(1, 3) drops b and c and leaves a as the
    // newest.
    if (found != marks_.end()) DeleteMarks(found - marks_.begin() + 1, marks_.size());
    // The next mark must be a new one, or it would move on the mark just returned to.
    keep_last_mark_ = true;
  } catch (const CQDErrorException&) {
    throw;
  } catch (...) {
    RethrowIfJumpOrClientException();
    QK_THREAD_tidy();
  }
  return is_back;
}

bool QIM_RollbackHandler::ReleaseRollbackMarks(QK_PMARK_t mark, bool clear_exclusion) {
  if (mark == kNoMark) return false;
  keep_last_mark_ = false;
  live_marks_.erase(mark);
  if (clear_exclusion) ClearExclusionSince(mark);

  // Releasing the oldest mark is taken as the end of the outermost step, so marks stacked after it
  // are given up too, even if not released.
  const bool is_oldest = !marks_.empty() && marks_.front() == mark;
  if (is_oldest && initial_mark_ != kNoMark && marks_made_ >= kMarksBeforeCompaction) {
    Compact();
  } else if (is_oldest && marks_.size() >= 2) {
    live_marks_.clear();
    // The caller's mark has to survive; without one, the newest is kept for AdvanceNewestMark to
    // reuse. From {a, b, c} this leaves {a} in the first case and {c} in the second.
    caller_mark_adopted_ ? DeleteMarks(1, marks_.size()) : DeleteMarks(0, marks_.size() - 1);
  } else if (marks_.size() >= kDeadMarksBeforePurge && marks_.back() != mark) {
    PurgeDeadMarks();
  }
  return true;
}

// The newest mark becomes the initial one, and all others go.
void QIM_RollbackHandler::Compact() {
  // The swap puts the old initial mark into marks_, so the deletion below takes it along: initial
  // i with {a, b, c} becomes initial c, and a, b and i go.
  std::swap(initial_mark_, marks_.back());
  marks_made_ = 0;
  keep_last_mark_ = true;
  live_marks_.clear();
  DeleteMarks(0, marks_.size());
}

// Deletes the run of released marks that lies between the last live one and the newest.
void QIM_RollbackHandler::PurgeDeadMarks() {
  if (live_marks_.size() + kDeadMarksBeforePurge >= marks_.size()) return;
  size_t first = marks_.size();
  // An adopted caller's mark is never ours to delete, released or not.
  while (first > FirstOwnMark() && !live_marks_.contains(marks_[first - 1])) --first;
  // With 15 marks of which the first two are live, first is 2 and 2 + 10 < 15, so the twelve at 2
  // to 13 go. The newest, at 14, stays because it may still be advanced.
  if (first + kDeadMarksBeforePurge < marks_.size()) DeleteMarks(first, marks_.size() - 1);
}

void QIM_RollbackHandler::DeleteMarks(size_t first, size_t last) {
  // This views marks_ itself, so the entries may be erased from the vector only after the last use
  // of the span.
  const std::span doomed(marks_.begin() + first, marks_.begin() + last);
  DeleteKernelMarks(doomed);
  for (QK_PMARK_t mark : doomed) {
    live_marks_.erase(mark);
    mark_exclusions_.erase(mark);
  }
  marks_.erase(marks_.begin() + first, marks_.begin() + last);
}

bool QIM_RollbackHandler::UndoOperation() noexcept {
  if (entry_mark_ == kNoMark) return false;
  // Taken before the kernel calls of the undo and set again after them, so that the reason for the
  // failure is what gets reported.
  const LastErrorRecord reason = PeekLastError();
  const bool undone = Insist([&] {
    QK_THREAD_tidy();
    return QK_PMARK_goto(entry_mark_);
  });
  keep_last_mark_ = true;
  SetLastErrorFromKernel(reason);
  return undone;
}

bool QIM_RollbackHandler::WorkLeftNewFaults() const {
  return entry_mark_ != kNoMark && LeftNewFaults(entry_mark_);
}

// ---- Thread exclusions and the bulletin board ----

void QIM_RollbackHandler::RecordMarkExclusion(QK_PMARK_t mark) {
  // An advanced mark can carry a record from its earlier position, which no longer applies.
  mark_exclusions_.erase(mark);
  if (const std::optional<int> exclusion = AskExclusion()) mark_exclusions_[mark] = *exclusion;
}

std::optional<int> QIM_RollbackHandler::NewExclusionSince(QK_PMARK_t mark) const {
  // A recorded mark was made with an exclusion already in force, so nothing is new since then.
  return mark_exclusions_.contains(mark) ? std::nullopt : AskExclusion();
}

void QIM_RollbackHandler::ClearExclusionSince(QK_PMARK_t mark) {
  const std::optional<int> exclusion = NewExclusionSince(mark);
  if (exclusion == QK_THREAD_exclusion_clearable) {
    QK_THREAD_clear_exclusion(*exclusion, QK_LOGICAL_true);
    RecordMarkExclusion(mark);
  } else if (exclusion) {
    // Other exclusions are not lifted here; Finish reports one that is still in force as fatal.
    QK_THREAD_tidy();
  }
}

void QIM_RollbackHandler::ResetBulletinBoard() {
  int status = QK_BB_status_off;
  QK_BB_ask_status(QK_BB_session, &status);
  if (status != QK_BB_status_off) QK_BB_set_status(QK_BB_session, QK_BB_status_off);
}

// ---- Finishing ----

QIM_RollbackHandler::~QIM_RollbackHandler() {
  if (partition_) Finish();
  // Also when the start failed after switching the bulletin board off: the application's setting
  // must not outlive a call that was refused.
  if (saved_board_status_ != QK_BB_status_off) {
    Insist([&] { return QK_BB_set_status(QK_BB_session, saved_board_status_); });
  }
}

void QIM_RollbackHandler::Finish() noexcept {
  std::optional<int> exclusion;
  // Measured against the oldest mark, and before the clean-up, so that an exclusion older than the
  // operation's marks is not blamed on it.
  if (!marks_.empty()) DropExceptions([&] { exclusion = NewExclusionSince(marks_.front()); });

  DeleteOwnMarks();
  if (WorksInOwnWorkPartition()) {
    LeaveWorkPartition();
  } else {
    LeaveTargetPartition();
    if (work_partition_ != 0) LeaveWorkPartition();  // Given up, but still holding a body.
  }

  if (exclusion) {
    const int severity =
        *exclusion == QK_THREAD_exclusion_clearable ? QMR_ERROR_serious : QMR_ERROR_fatal;
    // Raises a milder error to this severity but leaves an equal or worse one with its own code.
    if (PeekLastError().severity < severity) SetLastError(QMR_ERROR_internal_error, severity);
  } else if (caller_mark_ != kNoMark) {
    DropExceptions([&] { AdvanceCallerMark(); });
  }
}

void QIM_RollbackHandler::DeleteOwnMarks() noexcept {
  if (marks_.empty()) DebugTrace(0, "No pmarks needed for API\n");
  if (marks_.size() == 1 && caller_mark_adopted_)
    DebugTrace(0, "No pmarks has been created by the API\n");
  // Starts after an adopted caller's mark, which belongs to the application: {c, a, b} with c
  // adopted deletes a and b.
  Insist([&] { return DeleteKernelMarks(std::span(marks_).subspan(FirstOwnMark())); });
  for (QK_PMARK_t mark : {initial_mark_, entry_mark_}) {
    if (mark != kNoMark) Insist([&] { return DeleteKernelMarks({&mark, 1}); });
  }
}

void QIM_RollbackHandler::LeaveTargetPartition() noexcept {
  if (target_partition_type_ != QK_PARTITION_type_scratch) {
    // Only a type that this operation may have given is put back; one that cannot be asked may be.
    bool given = true;
    DropExceptions([&] {
      int type = QK_PARTITION_type_standard;
      given = QK_PARTITION_ask_type(target_partition_, &type) || type == QK_PARTITION_type_scratch;
    });
    if (given)
      Insist([&] { return QK_PARTITION_set_type(target_partition_, target_partition_type_); });
  }
  if (partition_ != starting_partition_) {
    Insist([&] { return QK_PARTITION_set_current(starting_partition_); });
  }
}

// The work partition is deleted only once it is known to hold no body.
void QIM_RollbackHandler::LeaveWorkPartition() noexcept {
  std::vector<Tag> bodies;
  // A list that could not be read counts as not empty, which keeps the partition from being
  // deleted with bodies in it.
  bool is_empty = Insist([&] { return AskList(bodies, QK_PARTITION_ask_bodies, work_partition_); });
  for (Tag body : bodies) {
    if (Insist([&] { return QK_BODY_change_partition(body, target_partition_); })) continue;
    DebugTrace(0, "Serious Error - Can't shift parts to original partition\n");
    is_empty = false;
  }
  const bool has_left = Insist([&] { return QK_PARTITION_set_current(starting_partition_); });
  if (has_left && is_empty && Insist([&] { return DeletePartition(work_partition_); })) return;
  // Keeps the code of an earlier error if there is one, but makes it serious.
  SetLastError(LastErrorCode() ? LastErrorCode() : QMR_ERROR_kernel_serious, QMR_ERROR_serious);
  DebugTrace(0, "Error in killing work partition\n");
}

void QIM_RollbackHandler::AdvanceCallerMark() const {
  QK_PMARK_t current = kNoMark;
  QK_LOGICAL_t at_mark = QK_LOGICAL_true;
  if (QK_PARTITION_ask_pmark(target_partition_, &current, &at_mark)) return;
  // Moves the caller's mark on to the operation's result, unless nothing has changed since it or
  // another mark is current. The operation's own marks must be deleted before this.
  if (current == caller_mark_ && !at_mark) QK_PARTITION_advance_pmark(target_partition_, &current);
}

// ---- ScopedMark ----

ScopedMark::ScopedMark(Options options) : clear_exclusion_(options.clear_exclusion) {
  // A guard that is not wanted returns before asking for the handler, so it also works where no
  // operation is running.
  if (!options.wanted) return;
  handler_ = &CurrentRollbackHandler();
  handler_->MakeRollbackMark(mark_, options.keep);
}

ScopedMark::~ScopedMark() {
  // Rolling back comes first because it needs the mark. The two steps drop exceptions separately,
  // so a failed rollback does not prevent the release.
  if (!kept_) DropExceptions([&] { RollBack(); });
  DropExceptions([&] { Release(); });
}

bool ScopedMark::RollBack() { return made() && handler_->RollbackToMark(mark_); }

void ScopedMark::Release() {
  // The mark is cleared as it is handed over, so after an early Release the destructor neither
  // rolls back nor releases again.
  if (made()) handler_->ReleaseRollbackMarks(std::exchange(mark_, kNoMark), clear_exclusion_);
}

}  // namespace qmr
