/*
 * Keeps three pieces of process-wide state: the name of the exported call, the exception flag and
 * the last-error record. A failure is stamped with the call's name at the moment it is recorded,
 * so the name has to be set before any work that can fail. Own errors get their token from a table
 * here, while kernel errors arrive with one already filled in. The record then stays until the
 * next fill replaces it or TakeLastError hands it out and clears it.
 */
#include "core/frame/errors.h"

#include <algorithm>
#include <utility>

namespace qmr {
namespace {

struct NamedCode {
  int code;
  const char* token;
};

// The # operator takes the argument as spelled, so the token stays the name even where the code is
// itself a macro.
#define NAMED(code) \
  { code, #code }
constexpr NamedCode kErrorCodes[] = {
    NAMED(QMR_ERROR_no_errors),
    NAMED(QMR_ERROR_has_parent),
    NAMED(QMR_ERROR_unsuitable_entity),
    NAMED(QMR_ERROR_not_on_surface),
    NAMED(QMR_ERROR_bad_sharing),
    NAMED(QK_ERROR_aborted),
    NAMED(QMR_ERROR_bad_tolerance),
    NAMED(QMR_ERROR_wrong_entity),
    NAMED(QMR_ERROR_rollback_not_started),
    NAMED(QMR_ERROR_kernel_rte),
    NAMED(QMR_ERROR_kernel_mild),
    NAMED(QMR_ERROR_kernel_serious),
    NAMED(QMR_ERROR_kernel_fatal),
    NAMED(QMR_ERROR_run_time_error),
    NAMED(QMR_ERROR_fatal_error),
    NAMED(QMR_ERROR_not_implemented),
    NAMED(QMR_ERROR_insufficient_memory),
    NAMED(QMR_ERROR_bad_value),
    NAMED(QMR_ERROR_compound_body),
    NAMED(QMR_ERROR_cant_remove_discontinuity),
    NAMED(QMR_ERROR_cant_remove_selfintersection),
    NAMED(QMR_ERROR_geom_heal_failure),
    NAMED(QMR_ERROR_valid_geom),
    NAMED(QMR_ERROR_cant_simplify),
    NAMED(QMR_ERROR_cant_clean_body),
    NAMED(QMR_ERROR_internal_error),
    NAMED(QMR_ERROR_bad_filename),
    NAMED(QMR_ERROR_cant_open_file),
    NAMED(QMR_ERROR_dbg_rprt_not_started),
    NAMED(QMR_ERROR_dbg_rprt_not_stopped),
    NAMED(QMR_ERROR_cant_create_report),
    NAMED(QMR_ERROR_invalid_version),
    NAMED(QMR_ERROR_unsupported_version),
    NAMED(QMR_ERROR_find_gashes_failure),
    NAMED(QMR_ERROR_remove_gashes_failure),
    NAMED(QMR_ERROR_incompatible_bdry_conds),
    NAMED(QMR_ERROR_bad_derivative),
    NAMED(QMR_ERROR_bad_bdry_cond),
    NAMED(QMR_ERROR_insufficient_points),
    NAMED(QMR_ERROR_coincident_points),
    NAMED(QMR_ERROR_bad_position),
    NAMED(QMR_ERROR_repeated_knots),
    NAMED(QMR_ERROR_bad_knots),
    NAMED(QMR_ERROR_unsuitable_pmark),
    NAMED(QMR_ERROR_not_in_same_partition),
    NAMED(QMR_ERROR_failed_to_facet),
    NAMED(QMR_ERROR_cant_generate_test_points),
};
#undef NAMED

constexpr size_t kApiNameSize = 65;

char current_api_name[kApiNameSize];
bool swallow_exceptions = false;
LastErrorRecord last_error;

// Copies at most kSize - 1 characters and fills the rest with zeros, since string_view::copy
// writes no terminator. For a field of 65, "abc" gives 3 characters and 62 zeros, and a text of 70
// is cut to 64 and one zero.
template <size_t kSize>
void CopyCut(std::string_view text, char (&field)[kSize]) {
  std::fill(field + text.copy(field, kSize - 1), field + kSize, '\0');
}

}  // namespace

// Never returns null, which lets SetLastErrorIn pass the result straight on as a string_view.
const char* ErrorCodeName(int code) {
  const auto* found = std::ranges::find(kErrorCodes, code, &NamedCode::code);
  return found == std::end(kErrorCodes) ? "" : found->token;
}

const char* CurrentApiName() { return current_api_name; }

void SetCurrentApiName(std::string_view name) { CopyCut(name, current_api_name); }

void CopyName(std::string_view text, char (&field)[QK_NAME_SIZE]) { CopyCut(text, field); }

bool ExceptionPolicyFlag() { return swallow_exceptions; }

bool SetExceptionPolicyFlag(bool swallow) { return std::exchange(swallow_exceptions, swallow); }

void SetLastError(int code, int severity) { SetLastErrorIn(code, severity, current_api_name); }

// The record is cleared before the name is copied, so `function` must not point into the
// last-error record itself.
void SetLastErrorIn(int code, int severity, std::string_view function) {
  last_error = {};
  CopyName(function, last_error.function);
  CopyName(ErrorCodeName(code), last_error.code_token);
  last_error.code = code;
  last_error.severity = severity;
  DebugTrace(0, "***setapi-errorcode %d\n", code);
}

// Copying the whole record keeps tokens that kErrorCodes does not list; only the function name is
// then overwritten.
void SetLastErrorFromKernel(const QK_ERROR_sf_t& error) {
  last_error = error;
  CopyName(current_api_name, last_error.function);
}

LastErrorRecord TakeLastError() { return std::exchange(last_error, {}); }

const LastErrorRecord& PeekLastError() { return last_error; }

}  // namespace qmr
