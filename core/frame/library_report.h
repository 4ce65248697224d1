// The kernel report through which the library tells the application what an operation did.
#pragma once

#include <span>
#include <vector>

#include "qk/report.h"

namespace qmr {

using QKReportRecord = QK_REPORT_record_t;
using QKTrackRecord = QK_TOPOL_track_record_r_t;
using QKTrackResult = QK_TOPOL_track_r_t;

inline void InitReportHandle(QK_REPORT_t& handle) { handle = QK_REPORT_null; }

// Finds the report, or creates it. Throws QMR_ERROR_cant_create_report.
void OpenLibraryReport(QK_REPORT_t& handle);

// If records were added, names the report after the current exported function and closes it.
void CloseLibraryReport(QK_REPORT_t handle);

// The report of the innermost running operation; null until its execute step.
QK_REPORT_t CurrentReportHandle();

void AddTrackRecordsToReport(QK_REPORT_t handle, std::span<const QKTrackRecord> tracks);

// What the report holds at one moment. When the work after it is undone, the report goes back to
// that, and says that the work was undone and with what code, instead of what the work did.
class ReportBeforeWork {
 public:
  explicit ReportBeforeWork(QK_REPORT_t handle);
  ReportBeforeWork(const ReportBeforeWork&) = delete;
  ReportBeforeWork& operator=(const ReportBeforeWork&) = delete;
  ~ReportBeforeWork();

  void WorkUndone(int code) const;

 private:
  QK_REPORT_t handle_;
  // The records of the call from before its work; none when the report was closed, since those
  // it held were another call's.
  QK_REPORT_r_t records_{};
};

// A record of no kind yet, without lists.
void InitGeneralRecordData(QK_REPORT_general_t& data);

// Records for QK_REPORT_add_records, under the current function's name. They point at `data`.
QKReportRecord MakeGeneralReportRecord(const QK_REPORT_general_t& data);
QKReportRecord MakeTagListReportRecord(const QK_REPORT_tag_lists_t& data);

}  // namespace qmr
