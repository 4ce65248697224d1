/*
 * Releases a fault list: the count is zeroed first, so a second release finds nothing to free.
 */
#include "core/frame/exported_call.h"
#include "core/kernel/memory.h"
#include "qmr.h"

QMR_ERROR_code_t QMR_BODY_fault_list_r_f(QMR_BODY_fault_list_r_t* faults) {
  return qmr::ExportedRelease(__func__, faults, [](QMR_BODY_fault_list_r_t& record) {
    if (record.n_faults <= 0) return QMR_ERROR_no_errors;
    record.n_faults = 0;
    return qmr::FreeAndClear(record.faults);
  });
}
