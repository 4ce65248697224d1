/*
 * Runs the debug report from start to stop through a single object that the exported functions
 * create, drive and delete. Starting checks and stores the arguments, opens the file, then writes
 * the root, the versions and an entry for the start call itself. While the report is active, other
 * calls add their entries through WriteHead and WriteResults. Stopping writes its own entry,
 * closes root and file and deletes the object; an exception can end the report by the same closing
 * steps. Whether a writer exists is what decides if the report is active.
 */
#include "core/report/debug_report.h"

#include <algorithm>
#include <utility>

#include "core/frame/exported_call.h"
#include "core/frame/option_layouts.h"
#include "core/report/argument_list.h"
#include "core/report/call_record.h"

namespace qmr {
namespace {

// Not deleted at exit, when the kernel may be gone.
QIM_DebugReport* the_report = nullptr;

// Accepts 1 to 255 printable ASCII characters, the first not a space. A tab or any byte of a UTF-8
// multibyte character is refused, whether char is signed or not.
bool IsValidFileName(const std::string& name) {
  constexpr size_t kMaxLength = 255;
  const auto is_printable = [](char c) { return ' ' <= c && c <= '~'; };
  return !name.empty() && name.size() <= kMaxLength && name[0] != ' ' &&
         std::ranges::all_of(name, is_printable);
}

// Uses the plain call record, so no session settings come before it. Head and results are written
// at once, without touching call_is_open_.
void WriteOwnCall(XmlReportWriter& writer, std::string_view name, ArgumentList& arguments) {
  serial_kernel_call call(name, /*light_weight=*/false);
  call.received = arguments.TakeElements();
  call.Write(writer);
}

}  // namespace

QIM_DebugReport& QIM_DebugReport::Instance() {
  if (!the_report) the_report = new QIM_DebugReport;
  return *the_report;
}

void QIM_DebugReport::DeleteInstance() {
  ResetPartRegistry();
  // The pointer is already null while the destructor runs, and a second call deletes nothing.
  delete std::exchange(the_report, nullptr);
}

int QIM_DebugReport::SetStartArguments(const std::string& file_name,
                                       const QMR_DEBUG_report_start_o_t* options) {
  if (!IsValidFileName(file_name)) throw CQDMildErrorException(QMR_ERROR_bad_filename);
  // Null options are refused as an unknown layout is, rather than read.
  const auto upgraded = UpgradeOptions(options);
  if (!upgraded) return QMR_ERROR_bad_value;
  // Stored only after both name and options have passed, so a refusal up to here leaves the
  // earlier values in place.
  start_options_ = *upgraded;
  file_name_ = file_name;
  return ApplyRequestedVersion(start_options_.qmr_version);
}

int QIM_DebugReport::SetStopArguments(const QMR_DEBUG_report_stop_o_t* options) {
  // Null options are refused as an unknown layout is, rather than read.
  const auto upgraded = UpgradeOptions(options);
  if (!upgraded) return QMR_ERROR_bad_value;
  stop_options_ = *upgraded;
  return ApplyRequestedVersion(stop_options_.qmr_version);
}

int QIM_DebugReport::RunStart() {
  if (!stream_.emplace().Open(QK_FILE_kind_debug_report, QK_FILE_format_text, file_name_,
                              DebugFileStream::Mode::kWrite)) {
    stream_.reset();
    return QMR_ERROR_cant_open_file;
  }
  // From here active() is true. The stream has to be open first, since the writer works on it; a
  // failed open therefore leaves the report inactive.
  writer_.emplace(*stream_);
  writer_->OpenRoot();
  writer_->WriteDescription();
  serial_version_info().Write(*writer_);

  ArgumentList arguments, options;
  options.Value("output_binary_parts", start_options_.output_binary_parts)
      .Value("qmr_version", start_options_.qmr_version);
  WriteOwnCall(*writer_, "QMR_DEBUG_report_start",
               arguments.Text("key", file_name_).PlainOptions(start_options_.o_t_version, options));
  return QMR_ERROR_no_errors;
}

int QIM_DebugReport::RunStop() {
  ArgumentList arguments, options;
  options.Value("qmr_version", stop_options_.qmr_version);
  // Must come before Close, which ends the root element that this entry belongs in.
  WriteOwnCall(*writer_, "QMR_DEBUG_report_stop",
               arguments.PlainOptions(stop_options_.o_t_version, options));
  Close();
  return QMR_ERROR_no_errors;
}

void QIM_DebugReport::WriteHead(const serial_kernel_call& call) {
  call.WriteHead(*writer_);
  call_is_open_ = true;
}

void QIM_DebugReport::WriteResults(const serial_kernel_call& call) {
  // The flag is cleared before writing, so if the write throws, a later attempt does not write the
  // same tail twice.
  if (std::exchange(call_is_open_, false)) call.WriteResults(*writer_);
}

// Needs an active report. The writer goes before the file is closed, because it refers to the
// stream.
void QIM_DebugReport::Close() {
  writer_->CloseRoot();
  writer_.reset();
  stream_->Close(QK_FILE_close_normal);
}

bool IsDebugReportActive() { return the_report && the_report->active(); }

bool IsBinaryPartsRequested() { return the_report && the_report->wants_binary_parts(); }

void DebugReportWriteError(int code, int severity) {
  DropExceptions([&] {
    // Only the tail of the open entry is written from this record, so its name and weight never
    // reach the file.
    serial_kernel_call tail("", /*light_weight=*/true);
    tail.error.emplace(code, severity);
    the_report->WriteResults(tail);
  });
}

void DebugReportWriteErrorAndClose(int code, int severity) {
  DebugReportWriteError(code, severity);
  // Guarded apart from the error entry, so that trouble there does not keep the file from being
  // closed.
  DropExceptions([] { the_report->Close(); });
  QIM_DebugReport::DeleteInstance();
}

}  // namespace qmr

using qmr::QIM_DebugReport;

QMR_ERROR_code_t QMR_DEBUG_report_start(const char* file_name,
                                        const QMR_DEBUG_report_start_o_t* options) {
  return qmr::ExportedCall(__func__, [&] {
    if (!file_name || !*file_name) return QMR_ERROR_bad_filename;
    // Checked before the arguments are stored, so a second start cannot overwrite the options of
    // the running report.
    if (qmr::IsDebugReportActive()) return QMR_ERROR_dbg_rprt_not_stopped;
    if (int code = QIM_DebugReport::Instance().SetStartArguments(file_name, options)) return code;
    return QIM_DebugReport::Instance().Run();
  });
}

QMR_ERROR_code_t QMR_DEBUG_report_stop(const QMR_DEBUG_report_stop_o_t* options) {
  return qmr::ExportedCall(__func__, [&] {
    if (!qmr::IsDebugReportActive()) return QMR_ERROR_dbg_rprt_not_started;
    // Refused arguments return before Run, so the report stays active and can still be stopped by
    // a later call.
    if (int code = QIM_DebugReport::Instance().SetStopArguments(options)) return code;
    const int code = QIM_DebugReport::Instance().Run();
    QIM_DebugReport::DeleteInstance();
    return code;
  });
}
