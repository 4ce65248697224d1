#include "core/frame/error_guard.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <utility>

#include "core/frame/errors.h"

namespace qmr {
namespace {

constexpr std::string_view kRepairFunctions[] = {
    "QK_EDGE_repair", "QK_EDGE_set_precision",    "QK_EDGE_set_precision_2",
    "QK_FACE_repair", "QK_FACE_fix_mesh_defects", "QK_FACE_attach_surf_fitting",
    "QMR_Function",   "QK_BODY_sew_bodies",       "QK_BODY_fill_hole"};

// Given up when memory runs out, so that the kernel has room to tidy and the library to report.
// One reserve serves every call of the process, and is set aside again only after it was spent.
// Nothing writes to it: what runs out is room in the address space or in what the system will
// commit, and an untouched block holds that as well as a written one, at no cost to each call.
// So it comes from the runtime: the kernel's allocator clears every block that it hands out.
constexpr size_t kReserveBytes = 1 << 20;
char* memory_reserve = nullptr;

// The guard that holds the application's own callbacks.
const CQDOutwardError* outermost_guard = nullptr;

// Failing to set it aside is no error: the call then runs without one.
void SetReserveAside() {
  if (!memory_reserve) memory_reserve = new (std::nothrow) char[kReserveBytes];
}

void FreeReserve() { delete[] std::exchange(memory_reserve, nullptr); }

int RegisterAbortEntry(QK_SESSION_abort_f_t entry) {
  QK_SESSION_fru_2_o_t callbacks = QK_SESSION_fru_2_o_default();
  callbacks.abort_entry = &entry;
  return QK_SESSION_register_fru_2(&callbacks);
}

int AskAbortEntry(QK_SESSION_abort_f_t& entry) {
  QK_SESSION_fru_2_o_t callbacks = QK_SESSION_fru_2_o_default();
  callbacks.abort_entry = &entry;
  return QK_SESSION_ask_fru_2(&callbacks);
}

bool KernelErrorIsPending() {
  QK_LOGICAL_t pending = QK_LOGICAL_false;
  QK_ERROR_sf_t error{};
  QK_THREAD_ask_last_error(&pending, &error);
  return pending;
}

[[noreturn]] void TidyAndJump(const QK_ERROR_sf_t& error,
                              JumpTarget target = JumpTarget::kInnermostFrame) {
  QK_THREAD_tidy();
  SetLastErrorFromKernel(error);
  JumpToProtectedFrame(target);
}

}  // namespace

CQDOutwardError::CQDOutwardError() {
  if (!outermost_guard) outermost_guard = this;
  try {
    if (InstallErrorHandlers()) {
      SetReserveAside();
    } else if (KernelErrorIsPending()) {
      throw qmr_unexpected{};
    }
  } catch (...) {
    RestoreErrorHandlers();
    throw;
  }
}

CQDOutwardError::~CQDOutwardError() { RestoreErrorHandlers(); }

bool CQDOutwardError::InstallErrorHandlers() {
  QK_ERROR_handler_t error_handler = nullptr;
  // Ours goes in only once the application's is known: one that cannot be read cannot be put back.
  if (QK_THREAD_ask_error_cbs(&error_handler) || QK_THREAD_register_error_cbs(KernelErrorHandler))
    return false;
  saved_error_handler_ = error_handler;

  QK_SESSION_abort_f_t abort_entry = nullptr;
  if (AskAbortEntry(abort_entry) || RegisterAbortEntry(FrustrumAbortEntry)) return false;
  saved_abort_entry_ = abort_entry;

  signals_.emplace();
  return true;
}

void CQDOutwardError::RestoreErrorHandlers() noexcept {
  signals_.reset();
  if (saved_abort_entry_) Insist([&] { return RegisterAbortEntry(*saved_abort_entry_); });
  // The error callback goes back even when the abort entry would not: left with ours, the
  // application's errors would reach no handler of its own once this guard is gone.
  if (saved_error_handler_)
    Insist([&] { return QK_THREAD_register_error_cbs(*saved_error_handler_); });
  if (outermost_guard == this) outermost_guard = nullptr;
}

QK_ERROR_code_t CQDOutwardError::KernelErrorHandler(QK_ERROR_sf_t* raised) {
  // A debug report keeps a guard alive between calls, when errors are the application's own.
  if (!CanJump()) {
    const QK_ERROR_handler_t handler =
        outermost_guard ? outermost_guard->saved_error_handler_.value_or(nullptr) : nullptr;
    return handler && handler != KernelErrorHandler ? handler(raised) : QK_ERROR_none;
  }

  QK_ERROR_sf_t error = *raised;
  switch (error.code) {
    case QK_ERROR_out_of_memory:
      FreeReserve();
      error.severity = QK_ERROR_serious;
      TidyAndJump(error, JumpTarget::kOutermostFrame);
    case QK_ERROR_run_time:
    case QK_ERROR_needs_tidying:
      TidyAndJump(error);
    case QK_ERROR_unrecoverable:
      SetLastErrorFromKernel(error);
      JumpToProtectedFrame();
  }
  if (error.severity == QK_ERROR_fatal) TidyAndJump(error);
  if (error.severity == QK_ERROR_serious &&
      std::ranges::count(kRepairFunctions, error.function) > 0) {
    QK_THREAD_tidy();
    throw CQDSeriousErrorException(error.code);
  }
  return QK_ERROR_none;
}

void CQDOutwardError::FrustrumAbortEntry() {
  if (!CanJump()) {
    const QK_SESSION_abort_f_t entry =
        outermost_guard ? outermost_guard->saved_abort_entry_.value_or(nullptr) : nullptr;
    if (entry && entry != FrustrumAbortEntry) entry();
    return;
  }
  CancelAbortWatchdog();
  QK_THREAD_tidy();
  SetLastError(QK_ERROR_aborted, QMR_ERROR_serious);
  JumpToProtectedFrame();
}

}  // namespace qmr
