// The entry points that answer questions about the library, set its policy, or release tracking.
#include "core/frame/errors.h"
#include "core/frame/exported_call.h"
#include "core/frame/library_report.h"
#include "core/frame/module_info.h"
#include "core/frame/session_state.h"
#include "core/kernel/general.h"
#include "qmr/report.h"
#include "qmr/session.h"

namespace qmr {
namespace {

// The session and policy functions run outside the protocol, and raise their errors themselves.
// Each refuses a null output or tracking result as a bad value rather than write through it.
int Raise(int code, const char* function) {
  // Success passes through unraised, so a caller can hand over a result without testing it, as
  // QMR_SESSION_ask_update_version does.
  if (code == QMR_ERROR_no_errors) return code;
  SetLastErrorIn(code, QMR_ERROR_mild, function);
  ToQKApi::RaiseError(TakeLastError());
  return code;
}

// Frees the arrays of a tracking result. As a nested operation it gets no entry mark from the
// rollback handler, and freeing memory changes no model that would need one.
class QIM_EntityTrackFree : public QIM_API {
 public:
  QIM_EntityTrackFree() : QIM_API(/*nested=*/true, /*use_partition_rollback=*/false) {}

  int SetArguments(QK_TOPOL_track_r_t* tracking) {
    tracking_ = tracking;
    // Run uses the pointer without testing it and relies on this refusal.
    return tracking ? QMR_ERROR_no_errors : QMR_ERROR_bad_value;
  }

  int Run() override {
    if (tracking_->n_track_records < 1) return QMR_ERROR_no_errors;
    // Cleared before the arrays are freed, so the structure never claims records that are gone,
    // and a second call on it returns at once.
    tracking_->n_track_records = 0;
    if (int code = FreeAndClear(tracking_->track_records)) return code;
    if (int code = FreeAndClear(tracking_->internal_origs)) return code;
    if (int code = FreeAndClear(tracking_->internal_classes)) return code;
    return FreeAndClear(tracking_->internal_prods);
  }

 private:
  QK_TOPOL_track_r_t* tracking_ = nullptr;
};

}  // namespace
}  // namespace qmr

QMR_ERROR_code_t QMR_SESSION_ask_version(QMR_SESSION_version_t* version) {
  if (!version) return qmr::Raise(QMR_ERROR_bad_value, __func__);
  *version = qmr::QIM_ModuleInfo;
  return QMR_ERROR_no_errors;
}

QMR_ERROR_code_t QMR_SESSION_ask_update_version(int requested, int* update_version) {
  if (!update_version) return qmr::Raise(QMR_ERROR_bad_value, __func__);
  // A state that does not govern the session only looks the version up; the kernel's settings stay
  // as they are.
  qmr::ApiSessionState state(/*governs_session=*/false);
  // On an error the state keeps the version it started with, and that is what the output receives
  // before the error is raised.
  const int code = state.ApplyRequestedVersion(requested);
  *update_version = state.AskBehaviourVersion();
  return qmr::Raise(code, __func__);
}

QMR_ERROR_code_t QMR_SESSION_ask_binding(QMR_SESSION_binding_t requested,
                                         QMR_SESSION_binding_t* binding) {
  if (!binding) return qmr::Raise(QMR_ERROR_bad_value, __func__);
  switch (requested) {
    case QMR_binding_default:
    case QMR_binding_c:
      *binding = QMR_binding_c;
      return QMR_ERROR_no_errors;
    case QMR_binding_cpp:
      *binding = QMR_binding_cpp;
      return QMR_ERROR_no_errors;
    // A known binding that is not provided gets a code of its own, apart from unknown values; both
    // leave the output unwritten.
    case QMR_binding_managed:
      return qmr::Raise(QMR_ERROR_not_implemented, __func__);
    default:
      return qmr::Raise(QMR_ERROR_bad_value, __func__);
  }
}

QMR_ERROR_code_t QMR_ERROR_ask_exception_policy(QMR_ERROR_exception_policy_t* policy) {
  if (!policy) return qmr::Raise(QMR_ERROR_bad_value, __func__);
  *policy = qmr::ExceptionPolicyFlag() ? QMR_ERROR_policy_swallow : QMR_ERROR_policy_rethrow;
  return QMR_ERROR_no_errors;
}

QMR_ERROR_code_t QMR_ERROR_set_exception_policy(QMR_ERROR_exception_policy_t policy) {
  // The flag has two states, so without this test an unknown value would pass for rethrow.
  if (policy != QMR_ERROR_policy_swallow && policy != QMR_ERROR_policy_rethrow)
    return qmr::Raise(QMR_ERROR_bad_value, __func__);
  qmr::SetExceptionPolicyFlag(policy == QMR_ERROR_policy_swallow);
  return QMR_ERROR_no_errors;
}

QMR_ERROR_code_t QMR_REPORT_identify(int* report) {
  return qmr::ExportedCall(__func__, [&] {
    if (!report) return QMR_ERROR_bad_value;
    // The local handle keeps the caller's value untouched if opening the report throws.
    QK_REPORT_t handle = QK_REPORT_null;
    qmr::OpenLibraryReport(handle);
    *report = handle;
    return QMR_ERROR_no_errors;
  });
}

QMR_ERROR_code_t QMR_ENTITY_track_r_f(QK_TOPOL_track_r_t* tracking) {
  return qmr::ExportedOperation<qmr::QIM_EntityTrackFree>(__func__, std::tuple(tracking));
}
