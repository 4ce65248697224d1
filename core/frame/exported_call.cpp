#include "core/frame/exported_call.h"

#include <cstdio>

#include "core/frame/library_report.h"
#include "core/frame/protected_frame.h"
#include "core/kernel/general.h"
#include "core/report/debug_report.h"
#include "qk/session.h"

namespace qmr {
namespace {

// Records a failure that ended the work, and journals it. A fatal one ends the debug report.
int Fail(int code, int severity) {
  if (IsDebugReportActive()) {
    severity == QMR_ERROR_fatal ? DebugReportWriteErrorAndClose(code, severity)
                                : DebugReportWriteError(code, severity);
  }
  SetLastError(code, severity);
  return code;
}

int RunAndCatch(const char* name, CallableRef<int> work) {
  int code = QMR_ERROR_no_errors;
  try {
    const bool returned = RunAtBoundary([&] {
      QK_REPORT_t report;
      InitReportHandle(report);
      // Named first, so that a report that cannot be opened is recorded as this call's failure.
      SetCurrentApiName(name);
      OpenLibraryReport(report);
      QK_SESSION_comment(name);
      code = work();
      DropExceptions([&] { CloseLibraryReport(report); });
    });
    if (returned) return code;
    const LastErrorRecord reason = PeekLastError();
    Fail(reason.code, reason.severity);
    SetLastErrorFromKernel(reason);
    return reason.code;
  } catch (const CQDErrorException& error) {
    return Fail(error.Code(), error.Severity());
  } catch (const CClientEndogenousException&) {
    DebugTrace(0, "Client threw an exception through %s\n", name);
    QK_THREAD_tidy();
    // The code held so far is most often 0, which would journal the call as a success; the
    // journal names the application's exception as what ended it instead.
    code = QMR_ERROR_client_exception;
    if (IsDebugReportActive()) DebugReportWriteErrorAndClose(code, QMR_ERROR_serious);
    // The exception leaves in place of a code, so no exit takes this call's record. Left behind,
    // it would be raised by the next call as that call's own failure.
    TakeLastError();
    throw;
  } catch (...) {
    RethrowIfJump();
    DebugTrace(0, "Unexpected exception in %s\n", name);
    QK_THREAD_tidy();
    return Fail(QMR_ERROR_fatal_error, QMR_ERROR_fatal);
  }
}

void CommentOnReturn(const LastErrorRecord& error) {
  char comment[64];
  std::snprintf(comment, sizeof comment, "returned %s",
                error.code ? error.code_token : ErrorCodeName(QMR_ERROR_no_errors));
  QK_SESSION_comment(comment);
}

}  // namespace

int ExportedCall(const char* name, CallableRef<int> work) {
  const int code = RunAndCatch(name, work);
  const LastErrorRecord error = TakeLastError();
  if (error.code != QMR_ERROR_no_errors) ToQKApi::RaiseError(error);
  CommentOnReturn(error);
  return code;
}

}  // namespace qmr
