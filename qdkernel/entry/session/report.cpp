#include "qk/report.h"

#include "qdkernel/entry/entry.h"
#include "qdkernel/store/call.h"
#include "qdkernel/store/report.h"

using namespace qk;

QK_ERROR_code_t QK_REPORT_create(const char* name, QK_REPORT_t* report) {
  return Entry(__func__, [&] {
    RequirePointers(name, report);
    *report = Report::Create(name);
  });
}

QK_ERROR_code_t QK_REPORT_find(const char* name, QK_REPORT_t* report) {
  return Entry(__func__, [&] {
    RequirePointers(name, report);
    *report = Report::Find(name);
  });
}

QK_ERROR_code_t QK_REPORT_add_records(QK_REPORT_t report, int n_records,
                                      const QK_REPORT_record_t* records) {
  return Entry(__func__, [&] {
    const std::span<const QK_REPORT_record_t> given = ArrayArg(n_records, records);
    Report::Get(report).Add(std::vector<ReportRecord>(given.begin(), given.end()));
  });
}

QK_ERROR_code_t QK_REPORT_is_open(QK_REPORT_t report, QK_LOGICAL_t* is_open) {
  return Entry(__func__, [&] { HandBack(Report::Get(report).open, is_open); });
}

QK_ERROR_code_t QK_REPORT_set_function(QK_REPORT_t report, const char* function) {
  return Entry(__func__, [&] {
    RequirePointers(function);
    Report::Get(report).function = function;
  });
}

QK_ERROR_code_t QK_REPORT_close(QK_REPORT_t report) {
  return Entry(__func__, [&] { Report::Get(report).open = false; });
}

QK_ERROR_code_t QK_REPORT_clear(QK_REPORT_t report) {
  return Entry(__func__, [&] { Report::Get(report).records.clear(); });
}

QK_ERROR_code_t QK_REPORT_ask(QK_REPORT_t report, QK_REPORT_r_t* result) {
  return Entry(__func__, [&] {
    const Report& source = Report::Get(report);
    RequirePointers(result);
    const auto kept = std::make_shared<const std::vector<ReportRecord>>(source.records);
    HandBack(std::views::transform(*kept, &ReportRecord::form), &result->n_records,
             &result->records);
    if (result->records) KeepWithBlock(result->records, kept);
    CopyName(source.function, result->function);
  });
}

QK_ERROR_code_t QK_REPORT_r_f(QK_REPORT_r_t* result) {
  return SessionlessEntry(__func__, [&] {
    Release(Pointee(result).records);
    result->n_records = 0;
  });
}
