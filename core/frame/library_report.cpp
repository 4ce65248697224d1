/*
 * Finds or creates the one kernel report with a fixed name, adds records to it and closes it.
 * Records are built by MakeRecord, which stamps them with the current function's name and keeps
 * only a pointer to their data. ReportBeforeWork copies out the records at construction; when the
 * work is undone, it clears the report and puts them back, followed by one record that tells of
 * the undoing.
 */
#include "core/frame/library_report.h"

#include <vector>

#include "core/frame/errors.h"
#include "core/kernel/conventions.h"
#include "qmr/report.h"

namespace qmr {
namespace {

constexpr const char* kLibraryReportName = "NRV/QMRREPORT";

QKReportRecord MakeRecord(int type, const void* data) {
  QKReportRecord record{.function = {}, .type = type, .data = data};
  CopyName(CurrentApiName(), record.function);
  return record;
}

}  // namespace

void OpenLibraryReport(QK_REPORT_t& handle) {
  QK_REPORT_find(kLibraryReportName, &handle);
  // Return codes are not looked at: a null handle is the sign that no such report exists yet, and
  // after the create, that it failed.
  if (handle == QK_REPORT_null) QK_REPORT_create(kLibraryReportName, &handle);
  if (handle == QK_REPORT_null) throw CQDSeriousErrorException(QMR_ERROR_cant_create_report);
}

void CloseLibraryReport(QK_REPORT_t handle) {
  QK_LOGICAL_t is_open = QK_LOGICAL_false;
  if (handle != QK_REPORT_null) QK_REPORT_is_open(handle, &is_open);
  if (!IsTrue(is_open)) return;
  QK_REPORT_set_function(handle, CurrentApiName());
  QK_REPORT_close(handle);
}

void AddTrackRecordsToReport(QK_REPORT_t handle, std::span<const QKTrackRecord> tracks) {
  if (tracks.empty()) return;
  std::vector<QKReportRecord> records;
  // By reference, since each record keeps the address of its track: a loop copy would be gone
  // before the add.
  for (const QKTrackRecord& track : tracks)
    records.push_back(MakeRecord(QK_REPORT_record_track, &track));
  QK_REPORT_add_records(handle, Count(records), records.data());
}

ReportBeforeWork::ReportBeforeWork(QK_REPORT_t handle) : handle_(handle) {
  QK_LOGICAL_t is_open = QK_LOGICAL_false;
  // On this return records_ stays empty, so WorkUndone adds only its own record and the destructor
  // frees nothing.
  if (handle_ == QK_REPORT_null || QK_REPORT_is_open(handle_, &is_open) || !IsTrue(is_open)) return;
  if (QK_REPORT_ask(handle_, &records_)) records_ = {};
}

ReportBeforeWork::~ReportBeforeWork() {
  if (records_.n_records > 0) QK_REPORT_r_f(&records_);
}

void ReportBeforeWork::WorkUndone(int code) const {
  // Without a successful clear the old records would be added a second time.
  if (handle_ == QK_REPORT_null || QK_REPORT_clear(handle_)) return;
  if (records_.n_records > 0) QK_REPORT_add_records(handle_, records_.n_records, records_.records);
  const QK_REPORT_ints_t codes{&code, 1};
  QK_REPORT_general_t data;
  InitGeneralRecordData(data);
  data.kind = QMR_report_work_undone;
  data.n_int_lists = 1;
  data.int_lists = &codes;
  const QKReportRecord record = MakeGeneralReportRecord(data);
  QK_REPORT_add_records(handle_, 1, &record);
}

void InitGeneralRecordData(QK_REPORT_general_t& data) {
  data = {};
  data.kind = QMR_report_unset;
}

QKReportRecord MakeGeneralReportRecord(const QK_REPORT_general_t& data) {
  return MakeRecord(QK_REPORT_record_general, &data);
}

QKReportRecord MakeTagListReportRecord(const QK_REPORT_tag_lists_t& data) {
  return MakeRecord(QK_REPORT_record_tag_lists, &data);
}

}  // namespace qmr
