// Reports, and the kernel's own repair report. Nothing here is undone with a failing call.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qdkernel/store/tracking.h"
#include "qk/report.h"

namespace qk {

// Adds a track record to the repair report, such as QK_track_unsolved_faces with the faces.
void ReportTrack(int track_type, const Entities& originals, const Entities& products = {});

// Adds a fault record, such as QK_REPORT_fault_blockers, whose one tag list is `entities`.
void ReportFault(int fault_kind, const Entities& entities);

// A record that owns all that its public form points at.
class ReportRecord {
 public:
  // Copies the record with its lists. Refuses an unknown type, a negative count or a missing array.
  explicit ReportRecord(const QK_REPORT_record_t& record);

  const QK_REPORT_record_t& form() const { return form_; }

 private:
  template <class T>
  T* Keep(const T* items, int count);
  template <class List>
  const List* KeepLists(const List* lists, int count);

  template <class Data>
  Data CopyLists(const Data& data);
  QK_TOPOL_track_record_r_t Copy(const QK_TOPOL_track_record_r_t& data);
  QK_REPORT_tag_lists_t Copy(const QK_REPORT_tag_lists_t& data);
  QK_REPORT_general_t Copy(const QK_REPORT_general_t& data);
  QK_REPORT_fault_t Copy(const QK_REPORT_fault_t& data);
  template <class Data>
  const void* KeepData(const void* data);

  QK_REPORT_record_t form_;
  std::vector<std::shared_ptr<void>> arrays_;
};

struct Report {
  static QK_REPORT_t Create(std::string_view name);
  static QK_REPORT_t Find(std::string_view name);
  // Refuses an unknown handle.
  static Report& Get(QK_REPORT_t handle);
  static void DropAll();

  // Opens the report first if it is closed, which drops its old records.
  void Add(const std::vector<ReportRecord>& more);

  std::string name;
  std::string function;
  bool open = false;
  std::vector<ReportRecord> records;
};

}  // namespace qk
