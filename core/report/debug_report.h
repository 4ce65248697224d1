// The debug report: the XML journal of the exported calls made between a start and a stop.
#pragma once

#include <optional>
#include <string>

#include "core/frame/operation.h"
#include "core/report/file_stream.h"
#include "core/report/xml_writer.h"
#include "qmr/debug.h"

namespace qmr {

class serial_kernel_call;

// There is one at most. It is an operation object from the first start until the report ends, so
// the library's handlers stay installed between calls.
class QIM_DebugReport : public QIM_API {
 public:
  static QIM_DebugReport& Instance();  // Made on first use.
  static void DeleteInstance();

  int SetStartArguments(const std::string& file_name, const QMR_DEBUG_report_start_o_t* options);
  int SetStopArguments(const QMR_DEBUG_report_stop_o_t* options);

  // Stops the report if it is active, and else starts it.
  int Run() override { return active() ? RunStop() : RunStart(); }

  bool active() const { return writer_.has_value(); }
  bool wants_binary_parts() const { return start_options_.output_binary_parts == QK_LOGICAL_true; }

  // Open and close the Function element of a call. The second does nothing when none is open: a
  // call that fails before its head is written would otherwise leave an end tag that matches no
  // start tag, and the rest of the report could not be read.
  void WriteHead(const serial_kernel_call& call);
  void WriteResults(const serial_kernel_call& call);

  // Closes the root element and the file.
  void Close();

 private:
  QIM_DebugReport() : QIM_API(AsDebugReport{}) {}

  int RunStart();
  int RunStop();

  std::string file_name_;
  QMR_DEBUG_report_start_o_t start_options_ = QMR_DEBUG_report_start_o_default();
  QMR_DEBUG_report_stop_o_t stop_options_ = QMR_DEBUG_report_stop_o_default();
  std::optional<DebugFileStream> stream_;
  std::optional<XmlReportWriter> writer_;
  bool call_is_open_ = false;
};

bool IsDebugReportActive();
bool IsBinaryPartsRequested();

// For an exception that left an operation while the report is active: closes the call's entry, if
// it is open, with the error. The second then ends the report. Neither throws.
void DebugReportWriteError(int code, int severity);
void DebugReportWriteErrorAndClose(int code, int severity);

}  // namespace qmr
