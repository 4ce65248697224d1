#include "core/clean/sheet/clean_sheet_operation.h"
#include "core/frame/exported_call.h"

QMR_ERROR_code_t QMR_BODY_clean_sheet(QK_BODY_t sheet, const QMR_BODY_clean_sheet_o_t* options,
                                      QK_BODY_t* body) {
  return qmr::ExportedOperation<qmr::QIM_BodyCleanSheet>(
      __func__, [&](qmr::QIM_BodyCleanSheet& operation) {
        // The cleaned body is written through this once the work is done: refuse a null one
        // before any work, as for options that cannot be read.
        if (!body) return QMR_ERROR_bad_value;
        if (int code = operation.SetArguments(sheet, options)) return code;
        const int code = operation.Execute();
        operation.ReturnResults(operation.WorkBody());
        // A copy that a failed run leaves is deleted with the operation, and is no result.
        const bool lost_copy = code != 0 && operation.WorkBody() != operation.sheet();
        if (lost_copy) operation.DiscardWorkCopy();
        *body = lost_copy ? qmr::kNullTag : operation.WorkBody();
        if (code == 0) operation.ReportFaults();
        return code;
      });
}
