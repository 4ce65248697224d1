// Error codes, the last-error record, and the exceptions by which failures travel in the library.
// All of this state is process-wide: one exported call runs at a time.
#pragma once

#include <exception>
#include <string_view>

#include "qk/errors.h"
#include "qk/thread.h"
#include "qmr/error.h"

namespace qmr {

// The code of a step that failed for no reason that has a name.
inline constexpr int kFailed = -1;

// Returned for a body of facets, or one partly of facets, which the library's error table does not
// name.
inline constexpr int kRestrictedGeometry = QK_ERROR_not_for_meshes;

// The token of a code, such as "QMR_ERROR_bad_value"; empty when it has none.
const char* ErrorCodeName(int code);

// The exported function being run, or the last that was.
const char* CurrentApiName();
void SetCurrentApiName(std::string_view name);

// Fills a name field of a kernel record, cutting the text to fit.
void CopyName(std::string_view text, char (&field)[QK_NAME_SIZE]);

// Set: an exception that comes back out of the kernel's error-raise call is swallowed.
bool ExceptionPolicyFlag();
bool SetExceptionPolicyFlag(bool swallow);  // Returns what it was.
inline bool ExceptionPolicyRethrows() { return !ExceptionPolicyFlag(); }

// The failure of the current exported call, which its exit raises to the application. Each fill
// replaces the whole record; all zero means no error.
using LastErrorRecord = QK_ERROR_sf_t;

void SetLastError(int code, int severity);
void SetLastErrorIn(int code, int severity, std::string_view function);
// Keeps the kernel's token and details, under the current function's name.
void SetLastErrorFromKernel(const QK_ERROR_sf_t& error);
LastErrorRecord TakeLastError();  // Leaves the record empty.
const LastErrorRecord& PeekLastError();
inline int LastErrorCode() { return PeekLastError().code; }

class CQDException : public std::exception {
 public:
  CQDException(int code, int severity) : code_(code), severity_(severity) {}

  const char* what() const noexcept override { return ErrorCodeName(code_); }
  int Code() const { return code_; }
  int Severity() const { return severity_; }

 private:
  int code_;
  int severity_;
};

// A failure of the library's own. Constructing one records it as the last error.
class CQDErrorException : public CQDException {
 public:
  CQDErrorException(int code, int severity) : CQDException(code, severity) {
    SetLastError(code, severity);
  }
};

class CQDMildErrorException : public CQDErrorException {
 public:
  explicit CQDMildErrorException(int code) : CQDErrorException(code, QMR_ERROR_mild) {}
};

class CQDSeriousErrorException : public CQDErrorException {
 public:
  explicit CQDSeriousErrorException(int code) : CQDErrorException(code, QMR_ERROR_serious) {}
};

// Turns the code of a failed argument check into a mild error.
inline void RefuseIfError(int code) {
  if (code != QMR_ERROR_no_errors) throw CQDMildErrorException(code);
}

// What the throwing kernel wrappers throw. It is no std::exception.
struct qmr_unexpected {
  int code = 0;
};

// Where diagnostic messages go, which is nowhere. The format is that of printf.
inline void DebugTrace(short /*level*/, const char* /*format*/, const auto&... /*arguments*/) {}

}  // namespace qmr
