/*
 * Stores reports under handles and fills the kernel's own repair report. ReportTrack and
 * ReportFault build a public record on the stack from local arrays and pass it to
 * AddToRepairReport, which finds or creates the report and adds a ReportRecord. The constructor of
 * ReportRecord picks a Copy by the record's type, and each Copy sends its arrays through Keep, so
 * that nothing in the stored form points at the caller's memory.
 */
#include "qdkernel/store/report.h"

#include <algorithm>
#include <deque>

#include "qdkernel/store/call.h"
#include "qk/errors.h"

namespace qk {
namespace {

// A handle is an index here. Reports are only appended or all dropped together, so handles stay
// valid until DropAll, and a deque that grows at its end leaves references to its elements intact.
std::deque<Report> reports;  // by handle

std::vector<int> TagsOf(const Entities& entities) {
  std::vector<int> tags;
  for (const Entity entity : entities) tags.push_back(entity.tag());
  return tags;
}

int Count(const std::vector<int>& list) { return static_cast<int>(list.size()); }

void AddToRepairReport(int type, const void* data) {
  static long last_writer = 0;
  QK_REPORT_t handle = Report::Find(QK_REPORT_repair_name);
  if (handle == QK_REPORT_null) handle = Report::Create(QK_REPORT_repair_name);
  Report& report = Report::Get(handle);
  // The first record from another call closes the report, so Add drops what the earlier call left.
  // If call 12 adds two records and call 13 one, the report then holds just that one; further
  // records from call 13 join it.
  if (std::exchange(last_writer, calls.serial) != calls.serial) report.open = false;

  QK_REPORT_record_t record{.type = type, .data = data};
  report.function = calls.running ? calls.running : "";
  CopyName(report.function, record.function);
  report.Add({ReportRecord(record)});
}

}  // namespace

void ReportTrack(int track_type, const Entities& originals, const Entities& products) {
  std::vector<int> from = TagsOf(originals), to = TagsOf(products), classes;
  // An original may be gone by now, and LastKind still answers for a dead tag.
  for (const Tag tag : from) classes.push_back(store.LastKind(tag));
  const QK_TOPOL_track_record_r_t data{track_type,     Count(from), from.data(),
                                       classes.data(), Count(to),   to.data()};
  AddToRepairReport(QK_REPORT_record_track, &data);
}

void ReportFault(int fault_kind, const Entities& entities) {
  const std::vector<int> tags = TagsOf(entities);
  const QK_REPORT_ints_t list{tags.data(), Count(tags)};
  const QK_REPORT_fault_t data{.kind = fault_kind, .n_tag_lists = 1, .tag_lists = &list};
  AddToRepairReport(QK_REPORT_record_fault, &data);
}

// Copies an array into memory that `arrays_` holds. Copies of the ReportRecord share these arrays,
// so the pointers in their forms stay good as long as one of them lives.
template <class T>
T* ReportRecord::Keep(const T* items, int count) {
  Require(count >= 0, QK_ERROR_bad_value);
  // Comes before the null check, so an empty list may have a null or any other pointer; it is
  // stored as null.
  if (count == 0) return nullptr;
  Require(items != nullptr, QK_ERROR_null_argument);
  const auto copy = std::make_shared<std::vector<T>>(items, items + count);
  arrays_.push_back(copy);
  return copy->data();
}

template <class List>
const List* ReportRecord::KeepLists(const List* lists, int count) {
  List* const copy = Keep(lists, count);
  // The copied list headers still point at the caller's values until each is given its own copy.
  // Two lists of 3 and 0 values become one array of two headers and one of 3 values, with null for
  // the second.
  for (List& list : std::span(copy, count)) list.values = Keep(list.values, list.count);
  return copy;
}

QK_TOPOL_track_record_r_t ReportRecord::Copy(const QK_TOPOL_track_record_r_t& data) {
  QK_TOPOL_track_record_r_t copy = data;
  copy.original_topols = Keep(data.original_topols, data.n_original_topols);
  copy.original_classes = Keep(data.original_classes, data.n_original_topols);
  copy.product_topols = Keep(data.product_topols, data.n_product_topols);
  return copy;
}

QK_REPORT_tag_lists_t ReportRecord::Copy(const QK_REPORT_tag_lists_t& data) {
  return {.kind = data.kind, .n_lists = data.n_lists, .lists = KeepLists(data.lists, data.n_lists)};
}

// General and fault records have these lists in common.
template <class Data>
Data ReportRecord::CopyLists(const Data& data) {
  return {.kind = data.kind,
          .n_int_lists = data.n_int_lists,
          .int_lists = KeepLists(data.int_lists, data.n_int_lists),
          .n_real_lists = data.n_real_lists,
          .real_lists = KeepLists(data.real_lists, data.n_real_lists),
          .n_tag_lists = data.n_tag_lists,
          .tag_lists = KeepLists(data.tag_lists, data.n_tag_lists)};
}

QK_REPORT_general_t ReportRecord::Copy(const QK_REPORT_general_t& data) { return CopyLists(data); }

QK_REPORT_fault_t ReportRecord::Copy(const QK_REPORT_fault_t& data) {
  QK_REPORT_fault_t copy = CopyLists(data);
  copy.n_pair_lists = data.n_pair_lists;
  // Both arrays of lists share one count, so each must have `n_pair_lists` entries.
  copy.pair_firsts = KeepLists(data.pair_firsts, data.n_pair_lists);
  copy.pair_seconds = KeepLists(data.pair_seconds, data.n_pair_lists);
  return copy;
}

// The cast trusts the record's type to match its data. The struct is itself kept as an array of
// one, so that the form can point at it.
template <class Data>
const void* ReportRecord::KeepData(const void* data) {
  const Data copy = Copy(*static_cast<const Data*>(data));
  return Keep(&copy, 1);
}

ReportRecord::ReportRecord(const QK_REPORT_record_t& record) : form_(record) {
  Require(record.data != nullptr, QK_ERROR_null_argument);
  // The name comes from a caller's fixed array, which may be full to its last character.
  form_.function[QK_NAME_SIZE - 1] = '\0';
  form_.data = [&] {
    switch (record.type) {
      case QK_REPORT_record_track:
        return KeepData<QK_TOPOL_track_record_r_t>(record.data);
      case QK_REPORT_record_tag_lists:
        return KeepData<QK_REPORT_tag_lists_t>(record.data);
      case QK_REPORT_record_general:
        return KeepData<QK_REPORT_general_t>(record.data);
      case QK_REPORT_record_fault:
        return KeepData<QK_REPORT_fault_t>(record.data);
      default:
        Refuse(QK_ERROR_bad_value);
    }
  }();
}

QK_REPORT_t Report::Create(std::string_view name) {
  Require(Find(name) == QK_REPORT_null, QK_ERROR_name_in_use);
  reports.push_back({.name = std::string(name)});
  return static_cast<QK_REPORT_t>(reports.size()) - 1;
}

QK_REPORT_t Report::Find(std::string_view name) {
  const auto found = std::ranges::find(reports, name, &Report::name);
  return found == reports.end() ? QK_REPORT_null
                                : static_cast<QK_REPORT_t>(found - reports.begin());
}

Report& Report::Get(QK_REPORT_t handle) {
  // A negative handle turns into a huge number in the cast, so one comparison refuses both ends.
  Require(static_cast<std::size_t>(handle) < reports.size(), QK_ERROR_not_a_report);
  return reports[handle];
}

void Report::DropAll() { reports.clear(); }

void Report::Add(const std::vector<ReportRecord>& more) {
  // Leaves the report open, so that later records add to these until someone closes it.
  if (!std::exchange(open, true)) records.clear();
  records.insert(records.end(), more.begin(), more.end());
}

}  // namespace qk
