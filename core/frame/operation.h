// The base of every operation. docs/architecture.md shows how one is written.
#pragma once

#include <optional>

#include "core/frame/errors.h"
#include "core/frame/protected_frame.h"
#include "core/math/tag.h"
#include "qk/types.h"

namespace qmr {

class ArgumentList;
class QIM_RollbackHandler;
struct OperationContext;

// What a top-level call returns when its work would leave a body with a kernel-check fault that the
// body did not have: the work is undone. No code of the table says this; the library's own failure
// is the nearest.
inline constexpr int kWorkLeftNewFaults = QMR_ERROR_internal_error;

// For as long as an operation object lives it is the current operation, failures are contained,
// and whatever it changes in the session is put back when it ends. Objects nest strictly.
//
// A derived class adds `int SetArguments(...)`, which upgrades the options, journals the call,
// checks the entities and applies the version, and `ReturnResults(...)`. Its user calls
// SetArguments, on success Execute, and on success ReturnResults.
class QIM_API {
 public:
  // A nested operation runs inside another: it is not journalled, and it behaves as the outermost
  // one's version. With `use_partition_rollback` the work is done in a partition of its own.
  QIM_API(bool nested, bool use_partition_rollback);
  QIM_API(const QIM_API&) = delete;
  QIM_API& operator=(const QIM_API&) = delete;
  virtual ~QIM_API();

  // The work. Returns 0 or an error code.
  virtual int Run() = 0;
  // Hands the bodies to be changed to the rollback handler's function of the same name.
  virtual bool MoveBodiesToWorkPartition() { return true; }
  // The entity in whose partition the work is done; null for the current partition.
  virtual Tag TargetEntity() const { return kNullTag; }
  // The `shared_pmark` of the options.
  virtual QK_PMARK_t CallerMark() const { return 0; }

  // Starts rollback and calls Run in a protected frame. A code that Run returns, a library error
  // that it throws, or the reason of a jump is the result and the last error. In the last two
  // cases a top-level operation is undone; after a jump a nested one ends its caller too. A
  // top-level Run that succeeds but leaves a body with a kernel-check fault that the body did not
  // have is undone too, and the result is kWorkLeftNewFaults.
  int Execute();

  // Runs the steps of a top-level call. If they throw, the operation is undone; if they return
  // with the call's journal entry still open, it is closed with their code.
  int Conclude(CallableRef<int> steps);

  bool IsNested() const;
  bool InWorkPartition() const;
  QIM_RollbackHandler& GetRollbackHandler();

  // Closes the call's journal entry with an error. QMR_ERROR_dbg_rprt_not_started when it has none
  // that is open.
  int ReportError(int code, int severity);
  // Attaches an error to the call's journal entry and leaves it open, so that the results are
  // journalled with it: for a run that stops early but still hands results back. The same answer.
  int NoteError(int code, int severity);

 protected:
  struct AsDebugReport {};
  // The debug report lives between calls, at the bottom of the stack of running operations. While
  // it is active it is the outermost operation: every version gate follows the version that its
  // start asked for, not the call's own, and the calls leave the kernel session as the report set
  // it. They still run in their own partitions with their own marks, and each is journalled.
  explicit QIM_API(AsDebugReport);

  // Returns 0, QMR_ERROR_invalid_version or QMR_ERROR_unsupported_version, for SetArguments to
  // return. BehaviourVersion() is then the version to work by.
  int ApplyRequestedVersion(int requested);

  // While a debug report is active and the operation is not nested, these call `add` with the list
  // to fill (core/report/argument_list.h), and write it. Each writes at most once.
  template <class Add>
  void JournalArguments(const Add& add) {
    if (ArgumentList* list = BeginJournalEntry()) add(*list), WriteJournalHead();
  }
  template <class Add>
  void JournalResults(const Add& add) {
    if (ArgumentList* list = BeginJournalResults()) add(*list), WriteJournalResults();
  }

  // Opens the library report, checks the caller's mark and starts rollback.
  int CheckRollbackMark();

  // Called when the model has been taken back to where the work began. What the operation holds
  // of the model (a body that it made, one that it means to hand back) must then be what it was.
  virtual void WorkUndone() {}

 private:
  void UndoWork();

  ArgumentList* BeginJournalEntry();
  void WriteJournalHead();
  ArgumentList* BeginJournalResults();
  void WriteJournalResults();

  // It is on the heap, so that it can be put right after a signal has jumped over this object.
  OperationContext* context_;
  std::optional<Cleanup> end_context_;  // The debug report is on no stack, and needs none.
};

}  // namespace qmr
