#include "core/frame/operation.h"

#include <optional>

#include "core/frame/error_guard.h"
#include "core/frame/feature_groups.h"
#include "core/frame/library_report.h"
#include "core/frame/rollback.h"
#include "core/frame/session_state.h"
#include "core/kernel/conventions.h"
#include "core/report/argument_list.h"
#include "core/report/call_record.h"
#include "core/report/debug_report.h"
#include "qk/entity.h"

namespace qmr {
namespace {

OperationContext* current_operation = nullptr;

// An operation's place on the stack of running operations.
class StackEntry {
 public:
  explicit StackEntry(OperationContext* context)
      : previous_(std::exchange(current_operation, context)) {}
  ~StackEntry() { current_operation = previous_; }

  const OperationContext* previous() const { return previous_; }

 private:
  OperationContext* previous_;
};

// Restores one of the session's switches.
class SavedSwitch {
 public:
  explicit SavedSwitch(const SessionSwitch& which)
      : which_(which), known_(which.ask(&value_) == QK_ERROR_none) {}
  ~SavedSwitch() {
    if (known_) Insist([&] { return which_.set(value_); });
  }

 private:
  const SessionSwitch& which_;
  QK_LOGICAL_t value_ = QK_LOGICAL_false;
  bool known_;
};

}  // namespace

// What an operation holds of the session. The members are given up in the reverse order.
struct OperationContext {
  OperationContext(bool nested, bool wants_work_partition, bool is_debug_report)
      : nested(nested),
        is_debug_report(is_debug_report),
        use_partition_rollback(
            wants_work_partition &&
            !(nested && enclosing && enclosing->rollback.WorksInOwnWorkPartition())) {
    QK_SESSION_set_check_arguments(QK_LOGICAL_true);
    QK_LOGICAL_t was_error = QK_LOGICAL_false;
    QK_THREAD_clear_last_error(&was_error);
  }

  // The operation that this one runs inside. A debug report is below every call on the stack, but
  // runs none of them: its marks, its partition and its journal are not a call's.
  static OperationContext* EnclosingCall() {
    return current_operation && !current_operation->is_debug_report ? current_operation : nullptr;
  }

  // The bottom of the stack of running operations, whose version every gate follows and which
  // alone sets the kernel session to it: while a debug report is active, the report. One whose
  // start was refused writes nothing and stands for no version, so it is passed over.
  static const OperationContext* Outermost() {
    const OperationContext* outermost = nullptr;
    for (const OperationContext* operation = current_operation; operation;
         operation = operation->stack_entry.previous()) {
      if (!operation->is_debug_report || IsDebugReportActive()) outermost = operation;
    }
    return outermost;
  }

  OperationContext* const enclosing = EnclosingCall();
  const bool nested;
  const bool is_debug_report;
  const bool use_partition_rollback;

  CQDOutwardError error_guard;
  QK_REPORT_t report = QK_REPORT_null;
  QIM_RollbackHandler rollback{enclosing ? &enclosing->rollback : nullptr};
  FeatureGroupCollector feature_groups;
  ApiSessionState session_state{Outermost() == nullptr};  // Made before this joins the stack.
  KernelThreadChain thread_chain;
  StackEntry stack_entry{this};

  std::optional<serial_api_call> journal_record;  // While the call's entry is open.
  std::optional<ArgumentList> journal_list;       // While it is being filled.

  SavedSwitch check_self_int{kCheckSelfInt};
  SavedSwitch check_continuity{kCheckContinuity};
  SavedSwitch check_arguments{kCheckArguments};
};

namespace {

OperationContext& CurrentOperation() {
  if (!current_operation) throw CQDMildErrorException(QMR_ERROR_rollback_not_started);
  return *current_operation;
}

// The caller's mark must be the last word on the target's partition.
int CheckCallerMark(QK_PMARK_t mark, Tag target) {
  if (!Holds(QK_PMARK_is, mark)) return QMR_ERROR_wrong_entity;

  QK_PARTITION_t partition = 0;
  QK_PMARK_t initial = kNoMark, current = kNoMark;
  QK_LOGICAL_t at_mark = QK_LOGICAL_false;
  KernelArray<QK_PMARK_t> following;
  const bool is_last = !QK_PMARK_ask_partition(mark, &partition) && partition != 0 &&
                       !QK_PARTITION_ask_initial_pmark(partition, &initial) && initial != mark &&
                       !QK_PARTITION_ask_pmark(partition, &current, &at_mark) && current == mark &&
                       !QK_PMARK_ask_following(mark, following.count_out(), following.out()) &&
                       following.empty();
  if (!is_last) return QMR_ERROR_unsuitable_pmark;

  QK_PARTITION_t target_partition = 0;
  if (QK_ENTITY_ask_partition(target, &target_partition) || target_partition == 0)
    return QMR_ERROR_unsuitable_entity;
  return target_partition == partition ? QMR_ERROR_no_errors : QMR_ERROR_unsuitable_pmark;
}

}  // namespace

QIM_RollbackHandler& CurrentRollbackHandler() { return CurrentOperation().rollback; }

QK_REPORT_t CurrentReportHandle() { return CurrentOperation().report; }

FeatureGroupCollector& CurrentFeatureGroupCollector() { return CurrentOperation().feature_groups; }

const ApiSessionState* OutermostSessionState() {
  const OperationContext* outermost = OperationContext::Outermost();
  return outermost ? &outermost->session_state : nullptr;
}

QIM_API::QIM_API(bool nested, bool use_partition_rollback)
    : context_(new OperationContext(nested, use_partition_rollback, false)) {
  end_context_.emplace([context = context_] { delete context; });
}

QIM_API::QIM_API(AsDebugReport) : context_(new OperationContext(false, false, true)) {}

QIM_API::~QIM_API() {
  if (!end_context_) delete context_;
}

bool QIM_API::IsNested() const { return context_->nested; }

bool QIM_API::InWorkPartition() const { return context_->rollback.InWorkPartition(); }

QIM_RollbackHandler& QIM_API::GetRollbackHandler() { return context_->rollback; }

int QIM_API::ApplyRequestedVersion(int requested) {
  return context_->session_state.ApplyRequestedVersion(requested);
}

int QIM_API::CheckRollbackMark() {
  OpenLibraryReport(context_->report);
  const QK_PMARK_t mark = CallerMark();
  if (mark != kNoMark) {
    if (int code = CheckCallerMark(mark, TargetEntity())) return code;
  }
  context_->rollback.Start(*this, context_->use_partition_rollback, mark);
  return QMR_ERROR_no_errors;
}

int QIM_API::Execute() {
  int result = QMR_ERROR_no_errors;
  const bool returned = RunInProtectedFrame([&] {
    try {
      const int refusal = CheckRollbackMark();
      // What the report said before the work, for a refusal to go back to.
      std::optional<ReportBeforeWork> report;
      if (!refusal && !context_->nested) report.emplace(context_->report);
      result = refusal ? refusal : Run();
      if (result == QMR_ERROR_no_errors && context_->rollback.WorkLeftNewFaults()) {
        UndoWork();
        result = kWorkLeftNewFaults;
        if (report) report->WorkUndone(result);
      }
      // A failure that is on record already keeps its severity; a success wipes out what was
      // caught.
      if (refusal || result != LastErrorCode()) SetLastError(result, QMR_ERROR_mild);
    } catch (const CQDErrorException& error) {
      result = error.Code();
      // The guards that unwound since may have cleared the record.
      if (result != LastErrorCode()) SetLastError(result, error.Severity());
      UndoWork();
    }
  });
  if (returned) return result;
  if (ProtectedDepth() >= 0) JumpToProtectedFrame();
  UndoWork();
  return LastErrorCode();
}

void QIM_API::UndoWork() {
  if (context_->rollback.UndoOperation()) WorkUndone();
}

int QIM_API::Conclude(CallableRef<int> steps) {
  int code = QMR_ERROR_no_errors;
  try {
    code = steps();
  } catch (...) {
    UndoWork();
    throw;
  }
  if (code != QMR_ERROR_no_errors) {
    ReportError(code, QMR_ERROR_mild);
  } else {
    JournalResults([](ArgumentList&) {});
  }
  return code;
}

ArgumentList* QIM_API::BeginJournalEntry() {
  // One entry per call: a second argument step would open a Function element inside the first.
  if (context_->nested || context_->journal_record || !IsDebugReportActive()) return nullptr;
  context_->journal_record.emplace(CurrentApiName(), false);
  return &context_->journal_list.emplace(Transmit::kYes);
}

void QIM_API::WriteJournalHead() {
  context_->journal_record->received = context_->journal_list->TakeElements();
  QIM_DebugReport::Instance().WriteHead(*context_->journal_record);
  // Only now, with the parts written, may the scratch bodies of the list go.
  context_->journal_list.reset();
}

ArgumentList* QIM_API::BeginJournalResults() {
  if (!context_->journal_record || !IsDebugReportActive()) return nullptr;
  return &context_->journal_list.emplace(Transmit::kNo);
}

void QIM_API::WriteJournalResults() {
  context_->journal_record->returned = context_->journal_list->TakeElements();
  QIM_DebugReport::Instance().WriteResults(*context_->journal_record);
  context_->journal_list.reset();
  context_->journal_record.reset();
}

int QIM_API::ReportError(int code, int severity) {
  if (int refusal = NoteError(code, severity)) return refusal;
  BeginJournalResults();
  WriteJournalResults();
  return QMR_ERROR_no_errors;
}

int QIM_API::NoteError(int code, int severity) {
  if (!context_->journal_record || !IsDebugReportActive()) return QMR_ERROR_dbg_rprt_not_started;
  context_->journal_record->error.emplace(code, severity);
  return QMR_ERROR_no_errors;
}

}  // namespace qmr
