#include "core/frame/repair_report.h"

#include "core/kernel/memory.h"

namespace qmr {
namespace {

// Calls `visit` with the data of each record of one type.
template <class Data>
bool VisitRecords(QK_REPORT_t handle, int type, const auto& visit) {
  KernelResult<QK_REPORT_r_t, QK_REPORT_r_f> result;
  const bool read = QK_REPORT_ask(handle, &result) == QK_ERROR_none;
  if (!read || result.n_records == 0) result.Release();  // Nothing was handed over to give back.
  if (!read) return false;
  for (const QKReportRecord& record : ArrayOf(result.n_records, result.records)) {
    if (record.type == type) visit(*static_cast<const Data*>(record.data));
  }
  return true;
}

template <class Value, class List>
std::vector<std::vector<Value>> CopyLists(int count, const List* lists) {
  std::vector<std::vector<Value>> copies;
  for (const List& list : ArrayOf(count, lists)) {
    const std::span values = ArrayOf(list.count, list.values);
    copies.emplace_back(values.begin(), values.end());
  }
  return copies;
}

}  // namespace

void FindKernelRepairReport(QK_REPORT_t& handle) {
  if (QK_REPORT_find(QK_REPORT_repair_name, &handle)) handle = QK_REPORT_null;
}

bool ClearReport(QK_REPORT_t handle) { return QK_REPORT_clear(handle) == QK_ERROR_none; }

bool ReadRepairReportRecords(QK_REPORT_t handle, const std::set<int>& track_types,
                             FeatureGroupRecords& records) {
  records.clear();
  return VisitRecords<QKTrackRecord>(
      handle, QK_REPORT_record_track, [&](const QKTrackRecord& track) {
        if (track_types.contains(track.track))
          records.emplace_back(FeatureGroupRecord::FromTrackRecord(track)).kind = track.track;
      });
}

bool ReadRepairReportRecordsOfType(QK_REPORT_t handle, int track_type,
                                   FeatureGroupRecords& records) {
  return ReadRepairReportRecords(handle, {track_type}, records);
}

bool ReadRepairReportFaultRecords(QK_REPORT_t handle, int kind,
                                  std::vector<RepairFaultRecord>& records) {
  records.clear();
  return VisitRecords<QK_REPORT_fault_t>(
      handle, QK_REPORT_record_fault, [&](const QK_REPORT_fault_t& fault) {
        if (fault.kind != kind) return;
        records.push_back({.kind = kind,
                           .int_lists = CopyLists<int>(fault.n_int_lists, fault.int_lists),
                           .real_lists = CopyLists<double>(fault.n_real_lists, fault.real_lists),
                           // Each list of a pair is read by its own count: the second may be
                           // shorter than the first, and reading it by the first would run off.
                           .pair_firsts = CopyLists<int>(fault.n_pair_lists, fault.pair_firsts),
                           .pair_seconds = CopyLists<int>(fault.n_pair_lists, fault.pair_seconds),
                           .tag_lists = CopyLists<Tag>(fault.n_tag_lists, fault.tag_lists)});
      });
}

}  // namespace qmr
